/*
 * Builds the real TFrontPanel widget and checks it against the TPanelLayout tables for both the
 * Pmo and Solvane variants. The checks cover placement, idempotent re-layout, rendered pixels, key
 * and arrow signals, lamp states decoded by TLedDecode, fallback when the pictures cannot be
 * loaded, and accessible names. Several tests call show() first, because isVisible() and childAt()
 * reflect real visibility only on a shown widget. The arrow tests drive mouse events through the
 * widget stack, either at an area's place on the panel or directly on the area widget.
 */
#include "panel/DisplayDecode.h"
#include "panel/LedDecode.h"
#include "panel/PanelLayout.h"
#include "panel/widgets/FrontPanel.h"
#include "panel/widgets/JpegImage.h"
#include "panel/widgets/LCD.h"
#include "panel/widgets/LedIndicator.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Looks up a child by object name and records a non-fatal failure when it is absent, so one
// missing name does not hide the other checks.
QWidget* child(TFrontPanel& panel, const char* name)
{
    auto* w = panel.findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Any value other than Pmo selects the Solvane layout.
void applyVariant(TFrontPanel& panel, TPanelVariant v)
{
    v == TPanelVariant::Pmo ? panel.R47PMO() : panel.R47Solvane();
}

// Everything a variant places, as one comparable snapshot.
struct Layout {
    // Whether each variant's background picture is visible to the panel, which is what tells the
    // two layouts apart at a glance.
    bool image1, image13;
    QRect panel2, lcd1, lcd2;
    std::vector<QRect> leds, keys;
    std::vector<bool> arrowsEnabled;
    // The defaulted comparison covers every field, so two snapshots are equal only if every lamp
    // rectangle, key rectangle and enabled state matches.
    bool operator==(const Layout&) const = default;
};

Layout snapshot(TFrontPanel& panel)
{
    Layout l{child(panel, "Image1")->isVisibleTo(&panel), child(panel, "Image13")->isVisibleTo(&panel),
             child(panel, "Panel2")->geometry(), panel.lcd1()->geometry(), panel.lcd2()->geometry(), {}, {}, {}};
    // Snapshot order follows the layout tables, so index i in a snapshot always refers to the same
    // table entry.
    for (const TLedSpec& s : TPanelLayout::leds())
        l.leds.push_back(child(panel, s.name)->geometry());
    for (const TKeySpec& k : TPanelLayout::keys())
        l.keys.push_back(child(panel, k.name)->geometry());
    for (const TArrowSpec& a : TPanelLayout::arrows())
        l.arrowsEnabled.push_back(child(panel, a.clickArea)->isEnabled());
    return l;
}

class FrontPanelVariant : public ::testing::TestWithParam<TPanelVariant> {};

// Every geometry the variant should produce is compared against the table entry for that variant.
TEST_P(FrontPanelVariant, PlacesEverythingFromTheLayoutTable)
{
    TFrontPanel panel;
    const TPanelVariant v = GetParam();
    applyVariant(panel, v);
    const TPanelGeometry& g = TPanelLayout::geometry(v);

    EXPECT_EQ(child(panel, "Image1")->isVisibleTo(&panel), v == TPanelVariant::Pmo);
    EXPECT_EQ(child(panel, "Image13")->isVisibleTo(&panel), v == TPanelVariant::Solvane);
    EXPECT_EQ(child(panel, "Panel2")->geometry(), g.displayFrame);
    EXPECT_EQ(panel.lcd1()->tamDOT(), g.dotSize);
    // Both display lines sit 6 px in from the frame's left edge. Only their top offsets come from
    // the table.
    EXPECT_EQ(panel.lcd1()->pos(), QPoint(6, g.lcd1Top));
    EXPECT_EQ(panel.lcd2()->pos(), QPoint(6, g.lcd2Top));
    // Both lines fit inside the frame.
    EXPECT_TRUE(QRect(QPoint(), g.displayFrame.size()).contains(panel.lcd2()->geometry()));
    // Each lamp is a 14x14 square whose top-left corner is taken from the table.
    for (int i = 0; i < ledCount; ++i)
        EXPECT_EQ(child(panel, TPanelLayout::leds()[i].name)->geometry(), QRect(g.leds[i], QSize(14, 14)));
    // The index runs to 10, the number of keys the geometry table places.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(child(panel, TPanelLayout::keys()[i].name)->geometry(), g.keys[i]);
    // Every arrow area keeps its geometry in both variants, but only the areas belonging to the
    // current variant are enabled.
    for (const TArrowSpec& a : TPanelLayout::arrows()) {
        EXPECT_EQ(child(panel, a.clickArea)->isEnabled(), a.variant == v) << a.clickArea;
        EXPECT_EQ(child(panel, a.clickArea)->geometry(), a.area);
    }
}

TEST_P(FrontPanelVariant, ReapplyingAVariantChangesNothingAndKeepsTextsAndLamps)
{
    TFrontPanel panel;
    const TPanelVariant other = GetParam() == TPanelVariant::Pmo ? TPanelVariant::Solvane : TPanelVariant::Pmo;
    applyVariant(panel, GetParam());
    // The text and lamp are set after the first snapshot, so the reapplications below can be
    // checked for leaving them alone.
    const Layout once = snapshot(panel);
    panel.lcd1()->setLine1Txt(QStringLiteral("PAGE TEXT"));
    panel.led(TLed::mot)->setChecked(true);

    applyVariant(panel, GetParam());
    EXPECT_EQ(snapshot(panel), once);
    // Switching to the other variant must change the snapshot. Otherwise the equality checks
    // around it would prove nothing.
    applyVariant(panel, other);
    EXPECT_NE(snapshot(panel), once);
    applyVariant(panel, GetParam());
    EXPECT_EQ(snapshot(panel), once);
    EXPECT_EQ(panel.lcd1()->line1Txt(), QStringLiteral("PAGE TEXT"));
    EXPECT_TRUE(panel.led(TLed::mot)->checked());
}

// Renders the panel offscreen and checks the pixels: the display frame shows
// where the table puts it and each lit lamp shows its on colour at its place.
TEST_P(FrontPanelVariant, ScreenshotShowsFrameAndLampsAtTheirPlaces)
{
    TFrontPanel panel;
    applyVariant(panel, GetParam());
    // Empty texts leave every dot unlit, so the dot at the first line's origin shows the unlit
    // colour.
    panel.lcd1()->setLine1Txt(QString());
    panel.lcd2()->setLine1Txt(QString());
    TLedStates allLit;
    for (TLampState& s : allLit.lamps)
        s = {true, false};
    // Every lamp is set lit, so each lamp centre should show its on colour.
    panel.setLeds(allLit);
    const QImage shot = panel.grab().toImage();
    // The grab covers the whole panel, 950 by 690, so panel coordinates can index the image
    // directly.
    ASSERT_EQ(shot.size(), QSize(950, 690));

    const TPanelGeometry& g = TPanelLayout::geometry(GetParam());
    // The frame's corners and the margin left of the first line are black;
    // just outside the frame the picture is not.
    const QRect f = g.displayFrame;
    // The fifth point is 3 px inside the frame at half its height, in the margin left of the first
    // line.
    for (QPoint p : {f.topLeft(), f.topRight(), f.bottomLeft(), f.bottomRight(), f.topLeft() + QPoint(3, f.height() / 2)})
        EXPECT_EQ(shot.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();
    EXPECT_NE(shot.pixelColor(f.topLeft() - QPoint(10, 10)), QColor(Qt::black));
    // An unlit dot of the first line sits at the first line's origin.
    const QPoint dot = f.topLeft() + QPoint(6, g.lcd1Top) + panel.lcd1()->dotOrigin(0, 0, 0);
    // Unlit dots are drawn in this dark colour, unlike the (0, 255, 255) on colour checked at
    // start-up.
    EXPECT_EQ(shot.pixelColor(dot), QColor(0, 43, 43));

    for (int i = 0; i < ledCount; ++i) {
        const TLedSpec& s = TPanelLayout::leds()[i];
        // Offset (7, 8) sits about in the middle of the 14x14 lamp square.
        const QPoint centre = g.leds[i] + QPoint(7, 8);
        EXPECT_EQ(shot.pixelColor(centre), QColor(s.onR, s.onG, s.onB)) << s.name;
    }
    // allLedsOff must switch every lamp to its off colour, checked at the same points.
    panel.allLedsOff();
    const QImage dark = panel.grab().toImage();
    for (int i = 0; i < ledCount; ++i) {
        const TLedSpec& s = TPanelLayout::leds()[i];
        EXPECT_EQ(dark.pixelColor(g.leds[i] + QPoint(7, 8)), QColor(s.offR, s.offG, s.offB)) << s.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, FrontPanelVariant, ::testing::Values(TPanelVariant::Pmo, TPanelVariant::Solvane));

TEST(FrontPanel, StartsInThePmoLayoutWithIdleTextsAndHiddenExtras)
{
    TFrontPanel panel;
    // A new panel uses the Pmo layout and the 950x690 size without any variant call.
    EXPECT_EQ(panel.objectName(), QStringLiteral("r47"));
    EXPECT_EQ(panel.size(), QSize(950, 690));
    EXPECT_EQ(panel.variant(), TPanelVariant::Pmo);
    EXPECT_TRUE(panel.pictureError().isEmpty()) << qPrintable(panel.pictureError());
    EXPECT_EQ(panel.lcd1()->line1Txt(), QStringLiteral(" R47 Series Control "));
    EXPECT_EQ(panel.lcd2()->line1Txt().size(), 20);
    EXPECT_EQ(panel.lcd1()->pixelOn(), QColor(0, 255, 255));
    // Image13 is the Solvane picture, so it stays hidden in the starting Pmo layout. Image4 and
    // Image2 are pressed arrow pictures that show only while an arrow is held.
    for (const char* hidden : {"transf", "LedOnLine", "led1", "Image24", "Image14", "Image2", "Image4", "Image13"})
        EXPECT_FALSE(child(panel, hidden)->isVisibleTo(&panel)) << hidden;
    // The pressed pictures have the sizes of their places on the panel.
    for (const TArrowSpec& a : TPanelLayout::arrows())
        EXPECT_EQ(child(panel, a.pressedImage)->geometry(), a.pressed) << a.pressedImage;
}

TEST(FrontPanel, SetLedsShowsDecodedStatesAndSwitchOffKeepsFlashing)
{
    TFrontPanel panel;
    // Bit 0x0040 lights the engine lamp, 0x2000 adds flashing, 0x0080 lights the automatic lamp
    // and 0x1000 lights the red lamp. No bit is set for gok, so it stays unchecked.
    TLedStates states = TLedDecode::decode(0x2040 | 0x1000 | 0x0080, 0).leds;
    panel.setLeds(states);
    EXPECT_TRUE(panel.led(TLed::mot)->checked());
    EXPECT_TRUE(panel.led(TLed::mot)->flashing());
    EXPECT_TRUE(panel.led(TLed::red)->checked());
    EXPECT_TRUE(panel.led(TLed::autoMode)->checked());
    EXPECT_FALSE(panel.led(TLed::gok)->checked());

    panel.allLedsOff();
    for (int i = 0; i < ledCount; ++i)
        EXPECT_FALSE(panel.led(static_cast<TLed>(i))->checked());
    // Switching off clears only the checked state. The flashing flag survives, so the next setLeds
    // starts from it.
    EXPECT_TRUE(panel.led(TLed::mot)->flashing());
}

TEST(FrontPanel, KeysSendTheirCodes)
{
    TFrontPanel panel;
    // takeFirst removes each emission as it is read, so the size check after every click counts
    // only that click.
    QSignalSpy spy(&panel, &TFrontPanel::keyClicked);
    for (const TKeySpec& k : TPanelLayout::keys()) {
        auto* key = panel.findChild<QToolButton*>(QString::fromLatin1(k.name));
        ASSERT_NE(key, nullptr);
        key->click();
        ASSERT_EQ(spy.size(), 1) << k.name;
        // The signal argument is read as quint8, the type each key code is emitted as.
        EXPECT_EQ(spy.takeFirst().at(0).value<quint8>(), k.code) << k.name;
    }
    // The two codes that do not follow the button numbers.
    EXPECT_EQ(TPanelLayout::keys()[9].code, 0);
    EXPECT_EQ(TPanelLayout::keys()[4].code, 5);
}

// Press and release through the real widget stack at the area's place on the
// panel, so a disabled or covered area is exercised as a user meets it.
struct ArrowPress {
    const char* area;
    const char* pressed;
    // next and previous count the signals expected after one click; 0 means the area steps no
    // page.
    int next;     // page signals expected after one click
    int previous;
};

void clickAt(TFrontPanel& panel, const QRect& area, const char* pressedName, bool expectPressedShown)
{
    const QPoint at = area.center();
    // childAt returns the topmost widget at the point, so a covering or disabled area gets the
    // events a real click would.
    QWidget* target = panel.childAt(at);
    ASSERT_NE(target, nullptr);
    // Events are delivered in the target's own coordinates, so the panel point is mapped into them
    // first.
    const QPoint local = target->mapFrom(&panel, at);
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    // The pressed picture must appear during the press when expected, and must be hidden again
    // after the release in every case.
    EXPECT_EQ(panel.findChild<QWidget*>(QString::fromLatin1(pressedName))->isVisible(), expectPressedShown)
        << pressedName;
    QTest::mouseRelease(target, Qt::LeftButton, {}, local);
    EXPECT_FALSE(panel.findChild<QWidget*>(QString::fromLatin1(pressedName))->isVisible()) << pressedName;
}

TEST(FrontPanel, ArrowKeysOfEachVariantStepPagesAndShowPressedPictures)
{
    TFrontPanel panel;
    // The panel is shown so that isVisible() on the pressed pictures reports real visibility.
    panel.show();
    QSignalSpy next(&panel, &TFrontPanel::nextPageClicked);
    QSignalSpy previous(&panel, &TFrontPanel::previousPageClicked);

    // For each variant, the first two areas step the page one way each. The last two only show
    // their pressed picture and emit no page signal.
    const struct {
        TPanelVariant variant;
        ArrowPress press;
    } cases[] = {
        {TPanelVariant::Pmo, {"Image5", "Image4", 1, 0}},
        {TPanelVariant::Pmo, {"Image9", "Image8", 0, 1}},
        {TPanelVariant::Pmo, {"Image3", "Image2", 0, 0}},
        {TPanelVariant::Pmo, {"Image11", "Image10", 0, 0}},
        {TPanelVariant::Solvane, {"Image23", "Image22", 1, 0}},
        {TPanelVariant::Solvane, {"Image21", "Image20", 0, 1}},
        {TPanelVariant::Solvane, {"Image18", "Image19", 0, 0}},
        {TPanelVariant::Solvane, {"Image15", "Image14", 0, 0}},
    };
    for (const auto& c : cases) {
        applyVariant(panel, c.variant);
        // The spies are cleared for each case, so every count covers one click only.
        next.clear();
        previous.clear();
        const QRect area = panel.findChild<QWidget*>(QString::fromLatin1(c.press.area))->geometry();
        clickAt(panel, area, c.press.pressed, true);
        EXPECT_EQ(next.size(), c.press.next) << c.press.area;
        EXPECT_EQ(previous.size(), c.press.previous) << c.press.area;
    }
}

// The page arrows of each variant, wired as the window wires them, wrap the
// display page around at both ends.
TEST(FrontPanel, PageArrowsWrapAroundInBothVariants)
{
    TFrontPanel panel;
    panel.show();
    std::uint8_t page = 22;
    // These connections copy how the window steps its page, so the wrap-around is tested through
    // the real signals.
    QObject::connect(&panel, &TFrontPanel::nextPageClicked, [&page] { page = TDisplayDecode::nextPage(page); });
    QObject::connect(&panel, &TFrontPanel::previousPageClicked,
                     [&page] { page = TDisplayDecode::previousPage(page); });
    const struct {
        TPanelVariant variant;
        const char* next;
        const char* previous;
    } cases[] = {{TPanelVariant::Pmo, "Image5", "Image9"}, {TPanelVariant::Solvane, "Image23", "Image21"}};
    for (const auto& c : cases) {
        applyVariant(panel, c.variant);
        auto* next = panel.findChild<QWidget*>(QString::fromLatin1(c.next));
        auto* previous = panel.findChild<QWidget*>(QString::fromLatin1(c.previous));
        page = 22;
        QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
        EXPECT_EQ(page, 1) << c.next;
        QTest::mouseClick(previous, Qt::LeftButton, {}, previous->rect().center());
        EXPECT_EQ(page, 22) << c.previous;
        // A second step back from 22 must give 21, which shows the wrap happens only at the ends.
        QTest::mouseClick(previous, Qt::LeftButton, {}, previous->rect().center());
        EXPECT_EQ(page, 21) << c.previous;
    }
}

TEST(FrontPanel, DisabledArrowAreasDoNotReact)
{
    TFrontPanel panel;
    panel.show();
    // In the Solvane layout, the Pmo areas Image5 and Image9 stay in place but are disabled.
    panel.R47Solvane();
    QSignalSpy next(&panel, &TFrontPanel::nextPageClicked);
    QSignalSpy previous(&panel, &TFrontPanel::previousPageClicked);
    // A direct click on a disabled area must emit nothing.
    for (const char* name : {"Image5", "Image9"}) {
        auto* area = panel.findChild<QWidget*>(QString::fromLatin1(name));
        QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
    }
    // A press at Image5's place must not show its pressed picture.
    clickAt(panel, panel.findChild<QWidget*>(QStringLiteral("Image5"))->geometry(), "Image4", false);
    EXPECT_EQ(next.size(), 0);
    EXPECT_EQ(previous.size(), 0);
}

TEST(FrontPanel, ReleaseOutsideTheAreaHidesThePictureWithoutAPageStep)
{
    TFrontPanel panel;
    panel.show();
    QSignalSpy next(&panel, &TFrontPanel::nextPageClicked);
    auto* area = panel.findChild<QWidget*>(QStringLiteral("Image5"));
    QTest::mousePress(area, Qt::LeftButton, {}, area->rect().center());
    EXPECT_TRUE(panel.findChild<QWidget*>(QStringLiteral("Image4"))->isVisible());
    // The release is 200 px to the right of the centre, outside the area. The picture must still
    // hide, but no page step is sent.
    QTest::mouseRelease(area, Qt::LeftButton, {}, area->rect().center() + QPoint(200, 0));
    EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("Image4"))->isVisible());
    EXPECT_EQ(next.size(), 0);
}

TEST(FrontPanel, UnreadablePicturesGiveAPlainPanelAndAMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.jpg"));
    QFile file(corrupt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file gets 26 bytes that do not decode as a picture, so loading fails on content rather
    // than on a missing path.
    file.write(QByteArray("\xFF\xD8\xFF\xE0 not really a picture", 26));
    file.close();

    TFrontPanel panel;
    // One bad file is enough for loadPictures to return false, and the message must name both
    // files.
    EXPECT_FALSE(panel.loadPictures(dir.filePath(QStringLiteral("missing.jpg")), corrupt));
    EXPECT_TRUE(panel.pictureError().contains(QStringLiteral("missing.jpg")));
    EXPECT_TRUE(panel.pictureError().contains(QStringLiteral("corrupt.jpg")));
    for (const char* name : {"Image1", "Image13"}) {
        auto* picture = panel.findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_TRUE(picture->pixmap().isNull()) << name;
        // Without a pixmap, each label still spans almost the full 950 px width, so the panel
        // keeps its size.
        EXPECT_GE(picture->width(), 949) << name;
    }
    // The panel still lays out and draws.
    panel.R47Solvane();
    const QImage shot = panel.grab().toImage();
    // The display frame is still drawn black at its centre even with no background picture.
    EXPECT_EQ(shot.pixelColor(TPanelLayout::geometry(TPanelVariant::Solvane).displayFrame.center()),
              QColor(Qt::black));

    // A successful reload must clear the earlier message and restore the pixmaps.
    EXPECT_TRUE(panel.loadPictures(TFrontPanel::assetPath("r47pmo.jpg"), TFrontPanel::assetPath("r47solvane.jpg")));
    EXPECT_TRUE(panel.pictureError().isEmpty());
    EXPECT_FALSE(panel.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
    // The picture lies at the panel's corner again, not inside the message margins.
    const QImage again = panel.grab().toImage();
    const QImage picture = TJpegImage::load(TFrontPanel::assetPath("r47solvane.jpg"));
    // A pixel near the corner matches the same pixel of the loaded picture, so the picture is
    // drawn unshifted.
    EXPECT_EQ(again.pixelColor(3, 3), picture.pixelColor(3, 3));
}

} // namespace

// A screen reader (or any automation) finds every key by its legend, every
// lamp by its name and state, and each display line by the text it shows.
TEST(FrontPanelAccessibility, KeysLampsAndDisplayLinesCarryTheirNames)
{
    TFrontPanel panel;
    // Returns the accessible name, or a marker text when the widget has no accessible interface,
    // so a missing interface fails the comparison instead of crashing.
    const auto name = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a ? a->text(QAccessible::Name) : QStringLiteral("<no interface>");
    };
    const struct {
        const char* key;
        const char* caption;
    } keys[] = {{"SpeedButton1", "AUTO"}, {"SpeedButton6", "START"}, {"SpeedButton7", "STOP"},
                {"SpeedButton11", "ABRE REDE"}, {"Image5", "▶"}, {"Image21", "◀"}};
    // The arrow areas are named with arrow glyphs rather than words.
    for (const auto& k : keys)
        EXPECT_EQ(name(child(panel, k.key)), QString::fromUtf8(k.caption)) << k.key;
    // Every key in the table must have some name, even where no exact caption is checked.
    for (const TKeySpec& k : TPanelLayout::keys())
        EXPECT_FALSE(name(child(panel, k.name)).isEmpty()) << k.name;

    // LED word 0x2040: the engine lamp lit and flashing; 0x0040: lit steadily.
    const struct {
        std::uint16_t word;
        const char* motor;
        const char* automatic;
    } lamps[] = {{0x0000, "Motor: apagado", "Automático: apagado"},
                 {0x2040, "Motor: piscando", "Automático: apagado"},
                 {0x00C0, "Motor: aceso", "Automático: aceso"}};
    // Each word passes through the real decoder before setLeds. A lamp's name then states its name
    // and whether it is off, lit or flashing.
    for (const auto& l : lamps) {
        panel.setLeds(TLedDecode::decode(l.word, 0).leds);
        EXPECT_EQ(name(panel.led(TLed::mot)), QString::fromUtf8(l.motor)) << l.word;
        EXPECT_EQ(name(panel.led(TLed::autoMode)), QString::fromUtf8(l.automatic)) << l.word;
    }

    panel.lcd1()->setLine1Txt(QStringLiteral("Automatico  08:15:00"));
    panel.lcd2()->setLine1Txt(QStringLiteral("   Grupo em Carga   "));
    EXPECT_EQ(name(panel.lcd1()), QStringLiteral("Automatico  08:15:00"));
    // The second line's name has its padding blanks trimmed, while the blanks inside the first
    // line's text are kept.
    EXPECT_EQ(name(panel.lcd2()), QStringLiteral("Grupo em Carga"));
    panel.lcd2()->setLine1Txt(QStringLiteral("    Rede Normal     "));
    EXPECT_EQ(name(panel.lcd2()), QStringLiteral("Rede Normal")) << "the name follows the display";
}
