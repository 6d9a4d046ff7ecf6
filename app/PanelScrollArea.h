#pragma once
// Holds the window's panel at its design size. It asks for the whole panel,
// so a window with room shows it all, unscrolled, as it always did; a window
// given less (a docked monitor on a small screen) scrolls the panel rather
// than squeezing it. QScrollArea's own size hint stops at a few hundred
// pixels, which would shrink the window around a part of the panel.
#include <QScrollArea>

class TPanelScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit TPanelScrollArea(QWidget* panel, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
