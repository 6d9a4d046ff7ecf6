/*
 * Builds the emulated controller front as a fixed 950 x 690 widget and switches it between its two
 * panel variants. The constructor creates the pictures, lamps, keys, arrow areas, display and
 * hidden items in stacking order, loads both pictures, then applies the Pmo variant. applyVariant
 * reads TPanelLayout's tables to place every control over the shown picture. Key clicks and arrow
 * releases leave as signals; lamps, display lines and the dimmed old-values look are set by the
 * window through the public methods.
 */
#include "panel/widgets/FrontPanel.h"

#include "panel/widgets/JpegImage.h"
#include "panel/widgets/LCD.h"
#include "panel/widgets/LedIndicator.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

const QString TFrontPanel::idleLine1 = QStringLiteral(" R47 Series Control ");
const QString TFrontPanel::idleLine2 = QStringLiteral(" www.r47series.com  ");

namespace {
// Shown instead of a picture that could not be read.
const QColor plainPanelColour(48, 52, 58);

// Keys are transparent so the legend printed on the picture shows through; only hover and press
// add a tint.
const char* keyStyle = "QToolButton { background: transparent; border: none; border-radius: 8px; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 24); }"
                       "QToolButton:pressed { background: rgba(0, 0, 0, 70); }";
} // namespace

TFrontPanel::TFrontPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("r47"));
    setFixedSize(TPanelLayout::width, TPanelLayout::height);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, plainPanelColour);
    setPalette(pal);

    // Created bottom to top: later siblings paint over earlier ones.
    createPictures();
    createLeds();
    createKeys();
    createArrows();
    createDisplay();
    createHiddenItems();

    // Pictures load before the variant is applied; applyVariant only picks which label is visible.
    loadPictures(assetPath("r47pmo.jpg"), assetPath("r47solvane.jpg"));
    R47PMO();
}

QString TFrontPanel::assetPath(const char* fileName)
{
    return QStringLiteral(":/panel/") + QString::fromLatin1(fileName);
}

QWidget* TFrontPanel::transf() const
{
    return m_transf;
}

void TFrontPanel::createPictures()
{
    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image13 = new QLabel(this);
    m_image13->setObjectName(QStringLiteral("Image13"));
    for (QLabel* picture : {m_image1, m_image13}) {
        picture->move(0, 0);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Word wrap is for the error text showPicture puts in place of an unreadable picture.
        picture->setWordWrap(true);
    }
    // The Solvane picture stays hidden until applyVariant selects that variant.
    m_image13->hide();
}

void TFrontPanel::createLeds()
{
    for (int i = 0; i < ledCount; ++i) {
        const TLedSpec& spec = TPanelLayout::leds()[i];
        auto* led = new TLedIndicator(this);
        led->setObjectName(QString::fromLatin1(spec.name));
        led->setColorOn(QColor(spec.onR, spec.onG, spec.onB));
        led->setColorOff(QColor(spec.offR, spec.offG, spec.offB));
        led->setFlashRate(2.0);
        // Flashing is set here for lamps that always flash; setLeds changes it later from the
        // controller's state.
        led->setFlashing(spec.alwaysFlashing);
        led->setLampName(QString::fromUtf8(spec.label));
        m_leds[i] = led;
    }
}

void TFrontPanel::createKeys()
{
    for (int i = 0; i < 10; ++i) {
        const TKeySpec& spec = TPanelLayout::keys()[i];
        auto* key = new QToolButton(this);
        key->setObjectName(QString::fromLatin1(spec.name));
        key->setAutoRaise(true);
        key->setFocusPolicy(Qt::NoFocus);
        key->setCursor(Qt::PointingHandCursor);
        key->setStyleSheet(QString::fromLatin1(keyStyle));
        // The legend is printed on the picture; a screen reader gets it here.
        key->setAccessibleName(QString::fromUtf8(spec.label));
        const quint8 code = spec.code;
        // The code is captured by value, so each key keeps its own code after the loop moves on.
        connect(key, &QToolButton::clicked, this, [this, code] { emit keyClicked(code); });
        m_keys[i] = key;
    }
}

void TFrontPanel::createArrows()
{
    for (int i = 0; i < 10; ++i) {
        const TArrowSpec& spec = TPanelLayout::arrows()[i];
        auto* area = new QLabel(this);
        area->setObjectName(QString::fromLatin1(spec.clickArea));
        area->setGeometry(spec.area);
        area->setAccessibleName(QString::fromUtf8(spec.label));
        // The panel filters the area's mouse events itself; m_arrowByArea maps the area back to
        // its arrow's index.
        area->installEventFilter(this);
        m_arrowByArea.insert(area, i);
        // The pressed picture is filled in by the second loop, after every click area exists.
        m_arrows[i] = {&spec, area, nullptr};
    }
    // The pressed pictures lie above every click area and let the mouse through,
    // so the button held on an area is released on that same area.
    for (int i = 0; i < 10; ++i) {
        const TArrowSpec& spec = *m_arrows[i].spec;
        auto* pressed = new QLabel(this);
        pressed->setObjectName(QString::fromLatin1(spec.pressedImage));
        pressed->setAttribute(Qt::WA_TransparentForMouseEvents);
        pressed->setGeometry(spec.pressed);
        QString error;
        const QImage image = TJpegImage::load(assetPath(spec.pictureFile), &error);
        if (!image.isNull()) {
            pressed->setPixmap(QPixmap::fromImage(image));
            // The label takes the picture's size, which may differ from the size in spec.pressed.
            pressed->resize(image.size());
        } else {
            qWarning("front panel: %s", qPrintable(error));
        }
        pressed->hide();
        m_arrows[i].pressed = pressed;
    }
}

void TFrontPanel::createDisplay()
{
    m_panel2 = new QFrame(this);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    m_panel2->setAutoFillBackground(true);
    QPalette pal = m_panel2->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_panel2->setPalette(pal);

    // The LCDs are children of the display frame, so the positions applyVariant gives them are
    // relative to that frame.
    m_lcd1 = new TLCD(m_panel2);
    m_lcd1->setObjectName(QStringLiteral("LCD1"));
    m_lcd2 = new TLCD(m_panel2);
    m_lcd2->setObjectName(QStringLiteral("LCD2"));
    for (TLCD* lcd : {m_lcd1, m_lcd2}) {
        // Twenty columns fits the 20-character idle lines.
        lcd->setCols(20);
        lcd->setBackGround(Qt::black);
        lcd->setPixelOn(QColor(0, 255, 255));
        lcd->setPixelOff(QColor(0, 43, 43));
    }
    m_lcd1->setLine1Txt(idleLine1);
    m_lcd2->setLine1Txt(idleLine2);
}

void TFrontPanel::createHiddenItems()
{
    // Hidden until the window shows it through transf().
    m_transf = new QLabel(QStringLiteral("Transferindo..."), this);
    m_transf->setObjectName(QStringLiteral("transf"));
    m_transf->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_transf->setLineWidth(2);
    m_transf->setAlignment(Qt::AlignCenter);
    m_transf->setAutoFillBackground(true);
    QFont bold = m_transf->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    m_transf->setFont(bold);
    m_transf->setGeometry(350, 320, 250, 50);
    m_transf->hide();

    // These hidden indicators and Image24 are kept by no member; only their object names identify
    // them.
    auto* ledOnLine = new TLedIndicator(this);
    ledOnLine->setObjectName(QStringLiteral("LedOnLine"));
    ledOnLine->setCaption(QStringLiteral("On Line"));
    ledOnLine->move(40, 40);
    ledOnLine->hide();
    auto* led1 = new TLedIndicator(this);
    led1->setObjectName(QStringLiteral("led1"));
    led1->setCaption(QStringLiteral("OnLine"));
    led1->move(40, 60);
    led1->hide();
    auto* image24 = new QLabel(this);
    image24->setObjectName(QStringLiteral("Image24"));
    image24->hide();
}

void TFrontPanel::showPicture(QLabel* label, const QString& path, const QSize& size)
{
    QString error;
    const QImage image = TJpegImage::load(path, &error);
    if (!image.isNull()) {
        // Margins and fill are reset in case an earlier load of this label failed and left the
        // plain panel.
        label->setAutoFillBackground(false);
        label->setContentsMargins(0, 0, 0, 0);
        label->setPixmap(QPixmap::fromImage(image));
        label->resize(image.size());
        return;
    }
    // A plain panel keeps every control usable; the reason is kept and logged.
    qWarning("front panel: %s", qPrintable(error));
    // Errors of both pictures are kept, one per line.
    m_pictureError = m_pictureError.isEmpty() ? error : m_pictureError + QLatin1Char('\n') + error;
    label->setPixmap(QPixmap());
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, plainPanelColour);
    pal.setColor(QPalette::WindowText, QColor(220, 220, 220));
    label->setPalette(pal);
    label->setContentsMargins(16, 12, 16, 12);
    label->setText(QStringLiteral("Imagem do painel indisponível: ") + error);
    // The plain panel takes the variant's picture size, so it covers the same area as the picture
    // would.
    label->resize(size);
}

bool TFrontPanel::loadPictures(const QString& pmoPath, const QString& solvanePath)
{
    // Cleared first, so the result reflects this call only.
    m_pictureError.clear();
    showPicture(m_image1, pmoPath, TPanelLayout::geometry(TPanelVariant::Pmo).pictureSize);
    showPicture(m_image13, solvanePath, TPanelLayout::geometry(TPanelVariant::Solvane).pictureSize);
    return m_pictureError.isEmpty();
}

void TFrontPanel::R47PMO()
{
    applyVariant(TPanelVariant::Pmo);
}

void TFrontPanel::R47Solvane()
{
    applyVariant(TPanelVariant::Solvane);
}

void TFrontPanel::applyVariant(TPanelVariant variant)
{
    const TPanelGeometry& g = TPanelLayout::geometry(variant);
    const bool solvane = variant == TPanelVariant::Solvane;
    m_image1->setVisible(!solvane);
    m_image13->setVisible(solvane);
    m_image13->move(0, 0);

    // A disabled click area must not even swallow the mouse: the other
    // variant's keys lie partly under it.
    for (const Arrow& arrow : m_arrows) {
        // Only the arrows of the active variant respond; the other variant's stay visible on
        // nothing but stop taking input.
        const bool enabled = arrow.spec->variant == variant;
        arrow.area->setEnabled(enabled);
        arrow.area->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
        arrow.area->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // A pressed picture left showing from the other variant is hidden here.
        if (!enabled)
            arrow.pressed->hide();
    }

    m_panel2->show();
    m_panel2->setGeometry(g.displayFrame);
    m_lcd1->setTamDOT(g.dotSize);
    m_lcd2->setTamDOT(g.dotSize);
    m_lcd1->move(TPanelLayout::lcdLeft, g.lcd1Top);
    m_lcd2->move(TPanelLayout::lcdLeft, g.lcd2Top);

    for (int i = 0; i < ledCount; ++i)
        m_leds[i]->setGeometry(QRect(g.leds[i], QSize(TPanelLayout::lampSize, TPanelLayout::lampSize)));
    for (int i = 0; i < 10; ++i)
        m_keys[i]->setGeometry(g.keys[i]);
    // m_variant is recorded after every control has moved.
    m_variant = variant;
}

void TFrontPanel::setLeds(const TLedStates& states)
{
    auto apply = [this, &states](TLed which) {
        TLedIndicator* lamp = led(which);
        // Flashing is set before the lit state, for each of the ten lamps in the listed order.
        lamp->setFlashing(states[which].flashing);
        lamp->setChecked(states[which].lit);
    };
    for (TLed which : {TLed::red, TLed::mot, TLed::gok, TLed::rok, TLed::rac, TLed::gac, TLed::autoMode, TLed::man,
                       TLed::dsl, TLed::yel})
        apply(which);
}

void TFrontPanel::allLedsOff()
{
    // Only the lit state changes; flashing stays as it was.
    for (TLedIndicator* lamp : m_leds) // declared in switch-off order
        lamp->setChecked(false);
}

void TFrontPanel::arrowClicked(TArrowRole role)
{
    // Only the right and left arrows do anything; top, bottom and centre just show their pressed
    // picture.
    if (role == TArrowRole::right)
        emit nextPageClicked();
    else if (role == TArrowRole::left)
        emit previousPageClicked();
}

bool TFrontPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Events of objects that are not arrow areas go to the base filter.
    const auto found = m_arrowByArea.constFind(watched);
    if (found == m_arrowByArea.cend())
        return QWidget::eventFilter(watched, event);
    const Arrow& arrow = m_arrows[*found];
    // A disabled area's events pass on unhandled.
    if (!arrow.area->isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double-click in place of the second press, so it must show the picture too or a
    // quick second press would leave it hidden.
    case QEvent::MouseButtonDblClick:
        arrow.pressed->show();
        return true;
    case QEvent::MouseButtonRelease: {
        arrow.pressed->hide();
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is in area coordinates, so a release dragged outside the area only hides
        // the picture. Any button shows the picture, but only the left one counts as a click.
        if (mouse->button() == Qt::LeftButton && arrow.area->rect().contains(mouse->position().toPoint()))
            arrowClicked(arrow.spec->role);
        return true;
    }
    default:
        return false;
    }
}

void TFrontPanel::setValuesOld(bool old)
{
    if (!old) {
        // Setting a null effect makes Qt delete the current one, so the live look comes back
        // without a leak.
        setGraphicsEffect(nullptr);
        return;
    }
    // A new effect each time; setGraphicsEffect deletes the one it replaces.
    auto* dim = new QGraphicsOpacityEffect(this);
    dim->setObjectName(QStringLiteral("oldValues"));
    dim->setOpacity(oldValuesOpacity);
    setGraphicsEffect(dim);
}
