#pragma once
// An indicator lamp: lit or dark, optionally flashing between its on and off
// colours while lit. It only shows state; clicking it changes nothing.
#include <QColor>
#include <QTimer>
#include <QWidget>

class TLedIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int lampSize = 14;

    explicit TLedIndicator(QWidget* parent = nullptr);

    QColor colorOn() const { return m_colorOn; }
    void setColorOn(const QColor& color);
    QColor colorOff() const { return m_colorOff; }
    void setColorOff(const QColor& color);

    bool checked() const { return m_checked; }
    void setChecked(bool lit);
    bool flashing() const { return m_flashing; }
    void setFlashing(bool flashing);
    // Full on/off cycles per second while lit and flashing.
    double flashRate() const { return m_flashRate; }
    void setFlashRate(double hertz);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    // What the lamp stands for, for a screen reader: its accessible name is
    // this name and its state ("aceso", "apagado", "piscando"), kept current.
    QString lampName() const { return m_lampName; }
    void setLampName(const QString& name);
    // The state in words: "aceso", "apagado" or "piscando".
    QString stateText() const;

    // The colour the lamp shows right now (the flash phase included).
    QColor shownColor() const;
    bool isFlashTimerActive() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void updateTimer();
    void toggle();
    void updateAccessibleName();

    QColor m_colorOn{0, 255, 0};
    QColor m_colorOff{0, 64, 0};
    bool m_checked = false;
    bool m_flashing = false;
    bool m_phaseOn = true;
    double m_flashRate = 2.0;
    QString m_caption;
    QString m_lampName;
    QTimer m_timer;
};
