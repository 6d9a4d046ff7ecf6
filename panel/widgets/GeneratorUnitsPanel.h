#pragma once
// The generating-unit chooser ("Panel5"): 100 unit buttons in a 4 x 25 grid.
// It is created hidden. Without registered units it keeps its first form:
// choosing a unit only changes the highlighting and the selected number. Given
// the registry's names, one button per unit carries its name (the others are
// hidden) and every one of them selects its unit.
#include <QFrame>
#include <QStringList>

#include <array>

class QPushButton;
class QRadioButton;

class TGeneratorUnitsPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int unitCount = 100;

    explicit TGeneratorUnitsPanel(QWidget* parent = nullptr);

    // Unit number 1..100.
    QRadioButton* unit(int number) const { return m_units[number - 1]; }
    quint8 selectedUnit() const { return m_selectedUnit; }
    // Paints the captions of units 1 to 39 black.
    void ug_preto();
    // One button per name, in order (at most unitCount); none: the first captions again.
    void setUnitNames(const QStringList& names);
    int namedUnits() const { return static_cast<int>(m_names.size()); }

    static QRect unitGeometry(int number);
    static QString unitCaption(int number);

signals:
    // Button2 "Conectar": the window connects or disconnects as from its menu.
    void connectClicked();
    // Button6 "Cadastrar Unidade", once units are registered: the registry page.
    void registerClicked();

private:
    void unitClicked(int number);
    static void paintCaption(QRadioButton* button, const QColor& colour);

    std::array<QRadioButton*, unitCount> m_units{};
    QStringList m_names;
    quint8 m_selectedUnit = 0;
};
