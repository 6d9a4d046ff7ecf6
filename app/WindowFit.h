#pragma once
// The main window's size around its panel. Where the screen has room, the
// window is fixed at its natural size (the panel at its design size, with the
// bars and whatever is docked), as it always was. Where it has not (a 1366 x
// 768 screen with the traffic monitor docked under the panel, or a replay's
// bar above it), the window takes the room there is and becomes resizable:
// the panel scrolls in what is left, and the dock's edge can be dragged.
#include <QSize>

class QMainWindow;

class TWindowFit {
public:
    struct TFit {
        QSize size;
        bool fixed = true; // the natural size fits: the window keeps it, not resizable
    };

    // 'natural' on a screen whose free area, less the window's frame, is
    // 'room'. A side that is cut gets a scroll bar across the other side, so
    // that side grows by 'scrollBar' while the room allows.
    static TFit fit(QSize natural, QSize room, int scrollBar);

    // Sizes 'window' by fit(): its size hint, its screen's available area
    // less its frame, its style's scroll bar.
    static void apply(QMainWindow& window);
};
