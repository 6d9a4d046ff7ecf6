#pragma once
// The scroll box of the first parameter page: the mouse wheel moves it by the
// desktop's wheel step in text lines and hands the keyboard focus to a chosen
// field, so a spin box under the pointer does not take the wheel and change a
// parameter.
#include <QPointer>
#include <QScrollArea>

class TParamScrollBox : public QScrollArea {
    Q_OBJECT
public:
    // Where the first parameter page opens (the owner sets it once the page is built).
    static constexpr int initialPosition = 77;

    explicit TParamScrollBox(QWidget* parent = nullptr);

    // Pixels one wheel notch moves: the desktop's lines per notch, one text line each.
    int notchPixels() const;
    void setFocusTarget(QWidget* target) { m_focusTarget = target; }

    // Routes the wheel of every widget now inside `content` to this box, so
    // the page scrolls even with the pointer over a spin box or a list.
    void captureWheel(QWidget* content);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followFont();

    // A fine-grained wheel sends parts of a notch (120); what is below one
    // pixel is kept for the next turn rather than lost.
    int m_pendingWheel = 0;
    QPointer<QWidget> m_focusTarget;
};
