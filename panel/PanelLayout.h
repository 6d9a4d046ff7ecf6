#pragma once
// Geometry of the two front-panel variants: where the display frame, the
// lamps, the command keys and the arrow cluster sit on each panel picture.
// The picture drawing tool and the panel widget both read these tables, so a
// picture and the controls laid over it cannot drift apart.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>

enum class TPanelVariant { Pmo, Solvane };

// The ten lamps, in the order the link-close handling switches them off.
enum class TLed : int { gac, gok, mot, rac, rok, red, yel, dsl, man, autoMode };
inline constexpr int ledCount = 10;

// Arrow keys of the cluster, by their place in it.
enum class TArrowRole { top, right, bottom, left, centre };

struct TLedSpec {
    const char* name;
    std::uint8_t onR, onG, onB;
    std::uint8_t offR, offG, offB;
    bool alwaysFlashing; // the lamp flashes whenever it is lit
    const char* label;   // what the lamp stands for, in words (UTF-8)
};

struct TKeySpec {
    const char* name;  // SpeedButtonN
    std::uint8_t code; // key code written to the controller
    const char* label; // the legend printed on the key (UTF-8)
};

struct TArrowSpec {
    const char* clickArea;    // transparent click area
    const char* pressedImage; // picture shown while the button is held
    const char* pictureFile;  // file name of the pressed picture in the assets
    TPanelVariant variant;
    TArrowRole role;
    QRect area;
    QRect pressed;
    const char* label; // the arrow's sign, for a screen reader (UTF-8)
};

struct TPanelGeometry {
    TPanelVariant variant;
    const char* brand;       // the name printed on the panel
    const char* pictureFile; // file name of the panel picture in the assets
    QSize pictureSize;
    QRect displayFrame;      // Panel2
    int dotSize;             // TamDOT of LCD1 and LCD2
    int lcd1Top;
    int lcd2Top;
    std::array<QPoint, ledCount> leds;   // top left of each 14 x 14 lamp, indexed by TLed
    std::array<QRect, 10> keys;          // indexed like TPanelLayout::keys()
};

class TPanelLayout {
public:
    static constexpr int width = 950;
    static constexpr int height = 690;
    static constexpr int lampSize = 14;
    static constexpr int lcdLeft = 6;

    static const TPanelGeometry& geometry(TPanelVariant variant);
    static const std::array<TLedSpec, ledCount>& leds();
    static const TLedSpec& led(TLed which);
    // SpeedButton1..4 (right-hand column), then SpeedButton6..11 (bottom row).
    static const std::array<TKeySpec, 10>& keys();
    static const std::array<TArrowSpec, 10>& arrows();
    // Rectangle of a lamp (14 x 14) in the given variant.
    static QRect ledRect(TPanelVariant variant, TLed which);
};
