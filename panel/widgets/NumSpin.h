#pragma once
// A numeric edit with up and down buttons: shows its value by a format
// pattern, steps by Increment within MinValue..MaxValue, and repeats the step
// every Interval ms once a button has been held for StartDelay ms. It holds
// no more decimals than its pattern shows, so what it shows is its value.
#include <QString>
#include <QTimer>
#include <QWidget>

class QLineEdit;
class QToolButton;

class TNumSpin : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double Value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString FormatStr READ formatStr WRITE setFormatStr)
    Q_PROPERTY(double Increment READ increment WRITE setIncrement)
    Q_PROPERTY(double MinValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double MaxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int Interval READ interval WRITE setInterval)
    Q_PROPERTY(int StartDelay READ startDelay WRITE setStartDelay)

public:
    explicit TNumSpin(QWidget* parent = nullptr);
    ~TNumSpin() override;

    double value() const { return m_value; }
    // Clamped to MinValue..MaxValue and rounded to the pattern's decimals.
    void setValue(double value);
    QString formatStr() const { return m_format; }
    void setFormatStr(const QString& pattern);
    double increment() const { return m_increment; }
    void setIncrement(double step);
    double minValue() const { return m_min; }
    // Raising the minimum above the maximum raises the maximum with it.
    void setMinValue(double min);
    double maxValue() const { return m_max; }
    // Lowering the maximum below the minimum lowers the minimum with it.
    void setMaxValue(double max);
    int interval() const { return m_interval; }
    void setInterval(int ms);
    int startDelay() const { return m_startDelay; }
    void setStartDelay(int ms);

    QString text() const;
    void stepUp();
    void stepDown();

    // `value` to `decimals` places, an exact half to the even neighbour. The
    // half is read on the number's shortest decimal text, as a person reads
    // it: 55.25 gives 55.2 and 55.35 gives 55.4, though neither is exact in binary.
    static double roundHalfEven(double value, int decimals);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void valueChanged(double value);
    // Typed text that is no number or lies outside the limits once rounded:
    // the value stays as it was.
    void entryRefused(const QString& typed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stepBy(int direction);
    void startRepeat(int direction);
    void stopRepeat();
    void repeatTick();
    void commitText();
    void showValue();

    double m_value = 0;
    QString m_format = QStringLiteral("#0.0");
    int m_decimals = 1;
    double m_increment = 0.1;
    double m_min = 0;
    double m_max = 100;
    int m_interval = 100;
    int m_startDelay = 500;
    int m_repeatDirection = 0;
    QTimer m_repeat;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};
