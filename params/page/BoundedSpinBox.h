#pragma once
// The integer spin box of the parameter page. A plain spin box quietly drops
// a typed number outside its limits and puts the old value back; this one
// says so, and it keeps a value the encoding can carry (a CT ratio stored in
// fives), so that the box never shows a value other than the one "Ok" sends.
#include <QSpinBox>

class TBoundedSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit TBoundedSpinBox(QWidget* parent = nullptr);

    // Values are multiples of `grain`, a typed one taken down to the
    // multiple below, as the encoding truncates it. 1: any integer.
    void setGrain(int grain);
    int grain() const { return m_grain; }

signals:
    // The user's text was not taken: not a number, or outside the limits.
    // The box shows the value it kept.
    void entryRefused(const QString& typed);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void stepBy(int steps) override;

private:
    // Runs what ends an entry and reports the text if the box did not take it.
    template <class F>
    void finishEntry(F&& finish);

    int m_grain = 1;
    bool m_edited = false; // typed into since the last entry ended
};
