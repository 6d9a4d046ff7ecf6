#pragma once
// The scroll box of the first parameter page: the mouse wheel moves it by a
// fixed increment and hands the keyboard focus to a chosen field, so a spin
// box under the pointer does not take the wheel and change a parameter.
#include <QPointer>
#include <QScrollArea>

class TParamScrollBox : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int defaultIncrement = 2;
    // Where the first parameter page opens (the owner sets it once the page is built).
    static constexpr int initialPosition = 77;

    explicit TParamScrollBox(QWidget* parent = nullptr);

    // Position after one wheel step down: p + i while p <= r - i, else r - i
    // (r is the scrolled extent); the scroll bar keeps it within its span.
    static int wheelDownPosition(int position, int increment, int range);
    // Position after one wheel step up: p - i, or 0 when p < i.
    static int wheelUpPosition(int position, int increment);

    int increment() const { return m_increment; }
    void setIncrement(int pixels);
    void setFocusTarget(QWidget* target) { m_focusTarget = target; }

    void wheelDown();
    void wheelUp();

    // Routes the wheel of every widget now inside `content` to this box, so
    // the page scrolls even with the pointer over a spin box or a list.
    void captureWheel(QWidget* content);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_increment = defaultIncrement;
    QPointer<QWidget> m_focusTarget;
};
