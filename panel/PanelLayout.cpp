/*
 * Holds the panel's fixed layout data: a spec for each LED, ten key specs, ten arrow specs, and
 * the pixel geometry of two panel variants. The geometries are built once on the first call to
 * geometry() and kept as function-local statics, so every reference handed out stays valid for the
 * program's life. LED positions in a geometry are stored by the integer value of TLed, and
 * ledRect() turns one into a square of lampSize.
 */
#include "panel/PanelLayout.h"

namespace {

// Index order of TLed: gac, gok, mot, rac, rok, red, yel, dsl, man, auto.
const std::array<TLedSpec, ledCount> ledSpecs{{
    {"gac", 0, 255, 0, 0, 64, 0, false, "Chave do grupo"},
    {"gok", 0, 255, 0, 0, 64, 0, false, "Grupo"},
    {"mot", 0, 255, 0, 0, 64, 0, false, "Motor"},
    {"rac", 0, 255, 0, 0, 64, 0, false, "Chave da rede"},
    {"rok", 0, 255, 0, 0, 64, 0, false, "Rede"},
    {"red", 255, 0, 0, 64, 0, 0, true, "Alarme"},
    {"yel", 253, 199, 11, 100, 100, 0, true, "Aviso"},
    {"dsl", 255, 0, 0, 64, 0, 0, false, "Inibido"},
    {"man", 255, 0, 0, 64, 0, 0, false, "Manual"},
    {"auto", 0, 255, 0, 0, 64, 0, false, "Automático"},
}};

const std::array<TKeySpec, 10> keySpecs{{
    {"SpeedButton1", 1, "AUTO"},
    {"SpeedButton2", 2, "MANUAL"},
    {"SpeedButton3", 3, "INIBIDO"},
    {"SpeedButton4", 4, "RESET ALARME"},
    {"SpeedButton6", 5, "START"},
    {"SpeedButton7", 6, "STOP"},
    {"SpeedButton8", 7, "FECHA GRUPO"},
    {"SpeedButton9", 8, "ABRE GRUPO"},
    {"SpeedButton10", 9, "FECHA REDE"},
    {"SpeedButton11", 0, "ABRE REDE"},
}};

// Five arrows per variant, one for each role; the variant field tells which panel a row belongs
// to.
const std::array<TArrowSpec, 10> arrowSpecs{{
    {"Image3", "Image2", "pmo_up.jpg", TPanelVariant::Pmo, TArrowRole::top, {604, 172, 57, 49}, {579, 150, 103, 79}, "▲"},
    {"Image5", "Image4", "pmo_right.jpg", TPanelVariant::Pmo, TArrowRole::right, {664, 224, 49, 57}, {655, 202, 80, 103}, "▶"},
    {"Image7", "Image6", "pmo_down.jpg", TPanelVariant::Pmo, TArrowRole::bottom, {604, 288, 49, 53}, {578, 278, 105, 80}, "▼"},
    {"Image9", "Image8", "pmo_left.jpg", TPanelVariant::Pmo, TArrowRole::left, {552, 224, 49, 57}, {527, 203, 79, 103}, "◀"},
    {"Image11", "Image10", "pmo_centre.jpg", TPanelVariant::Pmo, TArrowRole::centre, {604, 228, 57, 53}, {600, 224, 61, 60}, "OK"},
    {"Image17", "Image16", "solvane_up.jpg", TPanelVariant::Solvane, TArrowRole::top, {512, 216, 45, 45}, {490, 197, 91, 64}, "▲"},
    {"Image23", "Image22", "solvane_right.jpg", TPanelVariant::Solvane, TArrowRole::right, {564, 264, 45, 45}, {564, 243, 62, 90}, "▶"},
    {"Image18", "Image19", "solvane_down.jpg", TPanelVariant::Solvane, TArrowRole::bottom, {508, 316, 53, 45}, {491, 317, 90, 62}, "▼"},
    {"Image21", "Image20", "solvane_left.jpg", TPanelVariant::Solvane, TArrowRole::left, {460, 268, 45, 45}, {444, 243, 62, 90}, "◀"},
    {"Image15", "Image14", "solvane_centre.jpg", TPanelVariant::Solvane, TArrowRole::centre, {516, 268, 41, 41}, {510, 263, 50, 52}, "OK"},
}};

TPanelGeometry makePmo()
{
    TPanelGeometry g{};
    g.variant = TPanelVariant::Pmo;
    g.brand = "R47 Pmo";
    g.pictureFile = "r47pmo.jpg";
    g.pictureSize = QSize(950, 690);
    g.displayFrame = QRect(125, 211, 374, 84);
    g.dotSize = 2;
    g.lcd1Top = 13;
    g.lcd2Top = 45;
    // Writes by the enum's integer value, so the order of the calls below does not matter.
    auto at = [&g](TLed led, int left, int top) { g.leds[static_cast<int>(led)] = QPoint(left, top); };
    at(TLed::mot, 247, 423);
    at(TLed::gok, 299, 423);
    at(TLed::gac, 468, 423);
    at(TLed::rac, 672, 423);
    at(TLed::rok, 712, 423);
    at(TLed::autoMode, 761, 118);
    at(TLed::man, 761, 183);
    at(TLed::dsl, 761, 247);
    at(TLed::yel, 761, 312);
    at(TLed::red, 761, 354);
    // Keys 0..3 form one column on the right, each 79 by 62 at the same left edge.
    const int rightTops[] = {124, 188, 253, 318};
    for (int i = 0; i < 4; ++i)
        g.keys[i] = QRect(758, rightTops[i], 79, 62);
    // Keys 4..9 form a row along the bottom, all at top 459 and 69 by 75.
    const int bottomLefts[] = {201, 279, 403, 481, 608, 685};
    for (int i = 0; i < 6; ++i)
        g.keys[4 + i] = QRect(bottomLefts[i], 459, 69, 75);
    return g;
}

// Same construction as makePmo() with this variant's own numbers, including a dot size of 1
// instead of 2.
TPanelGeometry makeSolvane()
{
    TPanelGeometry g{};
    g.variant = TPanelVariant::Solvane;
    g.brand = "R47 Solvane";
    g.pictureFile = "r47solvane.jpg";
    g.pictureSize = QSize(949, 690);
    g.displayFrame = QRect(157, 255, 256, 62);
    g.dotSize = 1;
    g.lcd1Top = 13;
    g.lcd2Top = 33;
    auto at = [&g](TLed led, int left, int top) { g.leds[static_cast<int>(led)] = QPoint(left, top); };
    at(TLed::mot, 183, 445);
    at(TLed::gok, 231, 445);
    at(TLed::gac, 463, 445);
    at(TLed::rac, 722, 445);
    at(TLed::rok, 760, 445);
    at(TLed::autoMode, 725, 171);
    at(TLed::man, 725, 228);
    at(TLed::dsl, 725, 285);
    at(TLed::yel, 725, 343);
    at(TLed::red, 725, 377);
    const int rightTops[] = {176, 234, 291, 348};
    for (int i = 0; i < 4; ++i)
        g.keys[i] = QRect(722, rightTops[i], 71, 55);
    const int bottomLefts[] = {128, 207, 394, 475, 654, 733};
    for (int i = 0; i < 6; ++i)
        g.keys[4 + i] = QRect(bottomLefts[i], 480, 70, 66);
    return g;
}

} // namespace

const TPanelGeometry& TPanelLayout::geometry(TPanelVariant variant)
{
    static const TPanelGeometry pmo = makePmo();
    static const TPanelGeometry solvane = makeSolvane();
    // Any variant other than Solvane gets the first geometry; C++ builds each static once, on
    // first use, even with concurrent callers.
    return variant == TPanelVariant::Solvane ? solvane : pmo;
}

const std::array<TLedSpec, ledCount>& TPanelLayout::leds()
{
    return ledSpecs;
}

const TLedSpec& TPanelLayout::led(TLed which)
{
    // The enum's integer value must be below ledCount; the array index is not checked.
    return ledSpecs[static_cast<int>(which)];
}

const std::array<TKeySpec, 10>& TPanelLayout::keys()
{
    return keySpecs;
}

const std::array<TArrowSpec, 10>& TPanelLayout::arrows()
{
    return arrowSpecs;
}

QRect TPanelLayout::ledRect(TPanelVariant variant, TLed which)
{
    // The stored point is the lamp's top-left corner; the rectangle extends lampSize in both
    // directions from it.
    return QRect(geometry(variant).leds[static_cast<int>(which)], QSize(lampSize, lampSize));
}
