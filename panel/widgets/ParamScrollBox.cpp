#include "panel/widgets/ParamScrollBox.h"

#include <QScrollBar>
#include <QWheelEvent>

TParamScrollBox::TParamScrollBox(QWidget* parent)
    : QScrollArea(parent)
{
    verticalScrollBar()->setSingleStep(m_increment);
    verticalScrollBar()->setTracking(true);
}

int TParamScrollBox::wheelDownPosition(int position, int increment, int range)
{
    return position <= range - increment ? position + increment : range - increment;
}

int TParamScrollBox::wheelUpPosition(int position, int increment)
{
    return position < increment ? 0 : position - increment;
}

void TParamScrollBox::setIncrement(int pixels)
{
    if (pixels <= 0)
        return;
    m_increment = pixels;
    verticalScrollBar()->setSingleStep(pixels);
}

// The scrolled extent is the scroll bar's whole span: its maximum plus one page.
void TParamScrollBox::wheelDown()
{
    if (m_focusTarget)
        m_focusTarget->setFocus(Qt::MouseFocusReason);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(wheelDownPosition(bar->value(), m_increment, bar->maximum() + bar->pageStep()));
}

void TParamScrollBox::wheelUp()
{
    if (m_focusTarget)
        m_focusTarget->setFocus(Qt::MouseFocusReason);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(wheelUpPosition(bar->value(), m_increment));
}

void TParamScrollBox::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (dy < 0)
        wheelDown();
    else if (dy > 0)
        wheelUp();
    else
        return QScrollArea::wheelEvent(event);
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
