#include "app/PanelScrollArea.h"

TPanelScrollArea::TPanelScrollArea(QWidget* panel, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("contentScroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The panel's keys take the clicks; the arrows and the wheel stay the panel's.
    setFocusPolicy(Qt::NoFocus);
    setWidget(panel);
}

QSize TPanelScrollArea::sizeHint() const
{
    const int frame = 2 * frameWidth();
    return widget() ? widget()->size() + QSize(frame, frame) : QScrollArea::sizeHint();
}

QSize TPanelScrollArea::minimumSizeHint() const
{
    // A docked monitor may take most of the height; a strip of panel is left.
    return {120, 80};
}
