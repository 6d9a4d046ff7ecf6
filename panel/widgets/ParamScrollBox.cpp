#include "panel/widgets/ParamScrollBox.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace {
constexpr int notchAngle = 120; // eighths of a degree in one wheel notch
}

TParamScrollBox::TParamScrollBox(QWidget* parent)
    : QScrollArea(parent)
{
    verticalScrollBar()->setTracking(true);
    followFont();
}

// One line step is a line of the page's text, so a notch moves the page as
// far as it moves a text view on the same desktop.
void TParamScrollBox::followFont()
{
    verticalScrollBar()->setSingleStep(fontMetrics().lineSpacing());
}

int TParamScrollBox::notchPixels() const
{
    return QApplication::wheelScrollLines() * verticalScrollBar()->singleStep();
}

void TParamScrollBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        followFont();
    QScrollArea::changeEvent(event);
}

void TParamScrollBox::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (dy == 0)
        return QScrollArea::wheelEvent(event);
    if (m_focusTarget)
        m_focusTarget->setFocus(Qt::MouseFocusReason);
    m_pendingWheel += dy * notchPixels();
    const int pixels = m_pendingWheel / notchAngle;
    m_pendingWheel -= pixels * notchAngle;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() - pixels);
    event->accept();
}

void TParamScrollBox::captureWheel(QWidget* content)
{
    if (!content)
        return;
    content->installEventFilter(this);
    for (QWidget* w : content->findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool TParamScrollBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched != this) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return event->isAccepted();
    }
    return QScrollArea::eventFilter(watched, event);
}
