#pragma once
// The emulated front of the controller ("r47"): the panel picture of the
// active variant with the two display lines, the ten lamps, the ten command
// keys and the arrow cluster laid over it. It only shows state and forwards
// input: key codes and page steps leave as signals for the window to act on.
#include "panel/LedDecode.h"
#include "panel/PanelLayout.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QToolButton;
class TLCD;
class TLedIndicator;

class TFrontPanel : public QWidget {
    Q_OBJECT
public:
    // Lines the display shows while no controller is connected (20 characters each).
    static const QString idleLine1;
    static const QString idleLine2;

    explicit TFrontPanel(QWidget* parent = nullptr);

    // Apply a panel variant: picture, display frame, dot size, lamp and key
    // places, enabled arrow keys. Applying the active variant again changes nothing.
    void R47PMO();
    void R47Solvane();
    void applyVariant(TPanelVariant variant);
    TPanelVariant variant() const { return m_variant; }

    // Sets the lamps in the order the controller's LED word is read.
    void setLeds(const TLedStates& states);
    // Switches every lamp off (flashing states stay as they are).
    void allLedsOff();
    // The panel's values are old (the controller stopped answering): dimmed,
    // still readable; false brings the live look back.
    void setValuesOld(bool old);
    static constexpr double oldValuesOpacity = 0.45;

    // Replaces the panel pictures; a missing or unreadable file leaves a plain
    // panel and the reason in pictureError(). Returns true when both loaded.
    bool loadPictures(const QString& pmoPath, const QString& solvanePath);
    QString pictureError() const { return m_pictureError; }
    // Path of a shipped picture (a Qt resource).
    static QString assetPath(const char* fileName);

    TLCD* lcd1() const { return m_lcd1; }
    TLCD* lcd2() const { return m_lcd2; }
    TLedIndicator* led(TLed which) const { return m_leds[static_cast<int>(which)]; }
    QWidget* transf() const;

signals:
    void keyClicked(quint8 code);
    void nextPageClicked();
    void previousPageClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createPictures();
    void createLeds();
    void createKeys();
    void createArrows();
    void createDisplay();
    void createHiddenItems();
    void showPicture(QLabel* label, const QString& path, const QSize& size);
    void arrowClicked(TArrowRole role);

    TPanelVariant m_variant = TPanelVariant::Pmo;
    QString m_pictureError;
    QLabel* m_image1 = nullptr;
    QLabel* m_image13 = nullptr;
    QFrame* m_panel2 = nullptr;
    TLCD* m_lcd1 = nullptr;
    TLCD* m_lcd2 = nullptr;
    QLabel* m_transf = nullptr;
    std::array<TLedIndicator*, ledCount> m_leds{};
    std::array<QToolButton*, 10> m_keys{};
    struct Arrow {
        const TArrowSpec* spec;
        QLabel* area;
        QLabel* pressed;
    };
    std::array<Arrow, 10> m_arrows{};
    QHash<QObject*, int> m_arrowByArea;
};
