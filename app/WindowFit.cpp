#include "app/WindowFit.h"

#include <QMainWindow>
#include <QScreen>
#include <QStyle>

#include <algorithm>

TWindowFit::TFit TWindowFit::fit(QSize natural, QSize room, int scrollBar)
{
    TFit f;
    if (natural.width() <= room.width() && natural.height() <= room.height()) {
        f.size = natural;
        return f;
    }
    f.fixed = false;
    QSize size = natural;
    // A cut height brings a vertical scroll bar, which takes width from the
    // panel, which may then bring a horizontal one too.
    const bool cutHeight = natural.height() > room.height();
    const bool cutWidth = natural.width() > room.width();
    if (cutHeight)
        size.rwidth() += scrollBar;
    if (cutWidth || size.width() > room.width())
        size.rheight() += scrollBar;
    f.size = size.boundedTo(room);
    return f;
}

void TWindowFit::apply(QMainWindow& window)
{
    window.setMinimumSize(0, 0);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize natural = window.sizeHint();
    QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QRect available;
    QSize frame;
    if (const QScreen* screen = window.screen()) {
        // The title bar and borders a window manager adds, once the window has them.
        if (window.isVisible())
            frame = window.frameGeometry().size() - window.geometry().size();
        available = screen->availableGeometry();
        room = available.size() - frame;
    }
    const TFit f = fit(natural, room, window.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    if (f.fixed) {
        window.setFixedSize(f.size);
        return;
    }
    window.setMinimumSize(std::min(f.size.width(), 480), std::min(f.size.height(), 360));
    window.setMaximumSize(room);
    window.resize(f.size);
    // Grown to the screen's height, it is moved up so its bottom stays on the screen.
    if (window.isVisible() && available.isValid()) {
        QRect outer(window.frameGeometry().topLeft(), f.size + frame);
        if (outer.bottom() > available.bottom())
            outer.moveBottom(available.bottom());
        if (outer.right() > available.right())
            outer.moveRight(available.right());
        outer.moveTopLeft(QPoint(std::max(outer.left(), available.left()), std::max(outer.top(), available.top())));
        window.move(outer.topLeft());
    }
}
