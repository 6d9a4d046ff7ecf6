// The parameter page's widgets: filling, locking and marking, the input rule,
// the schedules and the panel variants, on Qt's offscreen platform.
#include "params/ParameterDecode.h"
#include "params/ParameterEncode.h"
#include "params/page/ParameterPage.h"
#include "ParameterTestSupport.h"

#include "panel/ValueIndicator.h"
#include "panel/widgets/NumSpin.h"
#include "panel/widgets/ParamScrollBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAccessible>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace paramtest;

// With a mains minimum of 220 V and input 1 on "Parada de emergência".
TCopy pageCopy()
{
    TCopy c = plausibleCopy();
    c[word(32201)] = 220;
    c[word(32222)] = 1;
    return c;
}

// The window holds the page only in the tests that need a status bar; the
// page, declared after it, goes first.
struct ParameterPageTest : ::testing::Test {
    QMainWindow window;
    TParameterPage page;
    std::uint16_t model = 2;
    TCopy decoded{}; // the copy as the last decode left it

    void SetUp() override
    {
        page.resize(950, 690);
        page.applyVariant(false);
    }

    // What the window's decode does with the page, for one access code.
    TDecodeResult open(TCopy copy, std::uint16_t entered, std::uint16_t protection = fullCode)
    {
        TDecodeInput in;
        in.modelCode = model;
        in.enteredCode = entered;
        in.fullCode = protection;
        in.restrictedCode = restrictedCode;
        TDecodeResult r = TParameterDecode::exibir(copy, in);
        decoded = copy;
        page.setModelCode(model);
        // As the window does: the page follows the model it decodes.
        if (page.synchronising() != (model >= 3))
            page.applyVariant(model >= 3);
        page.programadas(r.schedules);
        if (r.access == TAccess::readOnly)
            page.vermelho();
        if (r.access == TAccess::restricted)
            page.lock(r.locked);
        page.setValues(r.values);
        page.red_or_black();
        return r;
    }

    template <class W = QWidget>
    W* get(const char* name)
    {
        auto* w = page.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The words "Ok" would send now.
    TCopy sent()
    {
        TCopy out = decoded;
        TParameterEncode::enviar(out, page.values(), model);
        return out;
    }

    // The colour a caption is painted in; how a disabled one is drawn is DisabledLooksDisabledAndLockedStaysRed's.
    QColor caption(const char* name) { return get(name)->palette().color(QPalette::Active, QPalette::WindowText); }
    bool red(const char* name) { return caption(name) == QColor(Qt::red); }
    bool marked(const char* name)
    {
        QWidget* w = get(name);
        return w->autoFillBackground() &&
               w->palette().color(QPalette::Window) == QColor(TParameterPage::outOfRangeMark);
    }

    std::vector<const char*> allCaptions() const
    {
        std::vector<const char*> out;
        for (const TMarkingRow& row : TParameterMap::markingRows())
            out.insert(out.end(), row.captions.begin(), row.captions.end());
        return out;
    }
};

} // namespace

TEST_F(ParameterPageTest, RestrictedAccessLocksOnlyTheProtectedParameter)
{
    TCopy copy = pageCopy();
    copy[word(32205)] |= 0x8000;
    open(copy, restrictedCode);
    EXPECT_FALSE(get("tmingen")->isEnabled());
    EXPECT_TRUE(red("p5"));
    for (const char* c : allCaptions()) {
        if (std::string(c) != "p5") {
            EXPECT_FALSE(red(c)) << c;
        }
    }
    EXPECT_TRUE(get("mingen")->isEnabled());
    EXPECT_TRUE(page.okButton()->isEnabled());
    EXPECT_TRUE(page.panel4()->text().isEmpty());
    EXPECT_EQ(page.panel4()->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(get<QSpinBox>("tmingen")->value(), 1);
}

TEST_F(ParameterPageTest, ProtectedInputFunctionLocksTheWholeInput)
{
    TCopy copy = pageCopy();
    copy[word(32228)] = 0x8003;
    open(copy, restrictedCode);
    EXPECT_FALSE(get("e3")->isEnabled());
    for (const char* c : {"ea30", "ea31", "ea35", "ea39", "ea3a", "Label8", "ativ_ea30", "ativ_ea31"})
        EXPECT_TRUE(red(c)) << c;
    EXPECT_TRUE(get<QAbstractButton>("ea33")->isChecked());
    EXPECT_FALSE(red("ea20"));
    EXPECT_TRUE(get("e2")->isEnabled());
}

TEST_F(ParameterPageTest, ReadOnlyLocksEverythingUntilThePageCloses)
{
    TCopy copy = pageCopy();
    copy[word(32204)] |= 0x8000;
    open(copy, 0);
    EXPECT_FALSE(page.okButton()->isEnabled());
    EXPECT_TRUE(page.cancelButton()->isEnabled());
    EXPECT_EQ(page.panel4()->text(), "  Parametrização protegida por senha. Alteração de parâmetros não permitida.");
    EXPECT_EQ(page.panel4()->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(page.panel4()->palette().color(QPalette::WindowText), QColor(Qt::white));
    for (const char* c : allCaptions())
        EXPECT_TRUE(red(c)) << c;
    for (const TMarkingRow& row : TParameterMap::markingRows())
        EXPECT_FALSE(get(row.control)->isEnabled()) << row.control;
    for (const char* n : {"svel", "sensortemp", "GroupBox5", "GroupBox9", "GroupBox11"})
        EXPECT_FALSE(get(n)->isEnabled()) << n;
    // Every value is still shown.
    EXPECT_EQ(get<QSpinBox>("minrede")->value(), 220);

    page.preto();
    EXPECT_TRUE(page.okButton()->isEnabled());
    EXPECT_TRUE(page.panel4()->text().isEmpty());
    EXPECT_EQ(page.panel4()->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(page.panel4()->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    for (const char* c : allCaptions())
        EXPECT_EQ(caption(c), QColor(Qt::black)) << c;
    for (const TMarkingRow& row : TParameterMap::markingRows())
        EXPECT_TRUE(get(row.control)->isEnabled()) << row.control;
}

TEST_F(ParameterPageTest, OneFunctionPerInput)
{
    model = 4;
    page.applyVariant(true);
    TCopy copy = pageCopy();
    copy[word(32222)] = 9;  // input 1 "Pressostato"
    copy[word(32237)] = 5;  // input 6 "Reset remoto"
    open(copy, 0x4567, 0);
    for (const char* n : {"ea29", "ea39", "ea49", "ea59", "ea69"})
        EXPECT_FALSE(get(n)->isEnabled()) << n;
    for (const char* n : {"ea15", "ea25", "ea35", "ea45", "ea55"})
        EXPECT_TRUE(get(n)->isEnabled()) << n << ": input 6 locks nothing";

    // Choosing "Desativada" on input 1 gives "Pressostato" back to the others.
    get<QAbstractButton>("ea10")->click();
    for (const char* n : {"ea29", "ea39", "ea49", "ea59", "ea69"})
        EXPECT_TRUE(get(n)->isEnabled()) << n;
    // And a choice on input 2 takes its function from input 1.
    get<QAbstractButton>("ea22")->click();
    EXPECT_FALSE(get("ea12")->isEnabled());
    EXPECT_TRUE(get("ea22")->isEnabled());
}

TEST_F(ParameterPageTest, ValuesComeBackAsShownAndChangesAreMarkedTouched)
{
    model = 4;
    page.applyVariant(true);
    TCopy copy = pageCopy();
    copy[word(32209)] = 599;
    copy[word(32214)] = 2;
    copy[word(32243)] = 13;
    copy[word(32260)] = 1;
    copy[word(32265)] = 2;
    const TDecodeResult r = open(copy, 0x4567, 0);
    EXPECT_EQ(get<TNumSpin>("minfreq")->value(), 59.9);
    EXPECT_EQ(get<QComboBox>("cgr")->currentText(), "Disjuntor Tipo 2");
    EXPECT_EQ(get<QComboBox>("saida3")->currentText(), "Marcha Lenta");
    EXPECT_TRUE(get<QCheckBox>("avisomanut")->isChecked());
    EXPECT_TRUE(get<QAbstractButton>("tmotor2")->isChecked());

    TPageValues back = page.values();
    for (std::size_t i = 0; i < back.fields.size(); ++i) {
        EXPECT_EQ(back.fields[i].value, r.values.fields[i].value) << TParameterMap::fields()[i].control;
        EXPECT_FALSE(back.fields[i].touched);
    }
    get<QSpinBox>("maxrede")->setValue(300);
    get<QComboBox>("saida1")->setCurrentIndex(-1);
    back = page.values();
    EXPECT_EQ(back["maxrede"].value, 300);
    EXPECT_TRUE(back["maxrede"].touched);
    EXPECT_EQ(back["saida1"].value, TFieldValue::none);
    EXPECT_FALSE(back["minrede"].touched);
}

TEST_F(ParameterPageTest, AWordOutOfRangeIsShownClampedAndMarked)
{
    TCopy copy = pageCopy();
    copy[word(32201)] = 100;
    copy[word(32243)] = 20;
    open(copy, 0x4567, 0);
    EXPECT_EQ(get<QSpinBox>("minrede")->value(), 170);
    EXPECT_EQ(get("p1")->toolTip(), "Valor no controlador: 100 (fora da faixa 170..440)");
    EXPECT_TRUE(marked("p1"));
    EXPECT_FALSE(red("p1")) << "out of range is not locked";
    EXPECT_EQ(get<QComboBox>("saida3")->currentIndex(), -1);
    EXPECT_EQ(get("saida3")->toolTip(), "Valor no controlador: 20 (fora da faixa 0..13)");
    EXPECT_TRUE(marked("saida3"));
    EXPECT_FALSE(marked("p2"));
    EXPECT_TRUE(get("p2")->toolTip().isEmpty());

    // Once the user sets a value, the note goes.
    get<QSpinBox>("minrede")->setValue(200);
    EXPECT_TRUE(get("p1")->toolTip().isEmpty());
    EXPECT_FALSE(marked("p1"));
    // A later decode with a sound word clears the note too.
    open(pageCopy(), 0x4567, 0);
    EXPECT_TRUE(get("saida3")->toolTip().isEmpty());
}

TEST_F(ParameterPageTest, SchedulesShowTheirTimesAndWrapTheUpDowns)
{
    TCopy copy = pageCopy();
    copy[word(32269)] = 23 * 60 + 59;
    copy[word(32272)] = 450;
    copy[word(32273)] = 1080;
    copy[word(32276)] = 1440;
    copy[word(32271)] = 259;
    open(copy, 0x4567, 0);
    EXPECT_EQ(get<QLabel>("hini")->text(), "07:30");
    EXPECT_EQ(get<QLabel>("hfim")->text(), "18:00");
    EXPECT_EQ(get<QLabel>("hpini")->text(), "00:00");
    EXPECT_TRUE(get<QCheckBox>("ppcarga")->isChecked());
    EXPECT_EQ(get<QComboBox>("par71")->currentText(), "Terça-Feira");
    for (const char* g : {"GroupBox16", "GroupBox23", "GroupBox24"})
        EXPECT_FALSE(get(g)->isEnabled()) << g;

    // A start of 23:59 whose minutes go to 60 shows 24:00 until the next normalisation.
    EXPECT_EQ(get<QLabel>("ppini")->text(), "23:59");
    get<QSpinBox>("ppim")->setValue(60);
    EXPECT_EQ(get<QLabel>("ppini")->text(), "24:00");
    get<QSpinBox>("ppfm")->setValue(1);
    EXPECT_EQ(get<QLabel>("ppini")->text(), "00:00");
}

TEST_F(ParameterPageTest, VariantsShowTheControlsTheirModelHas)
{
    page.show();
    auto visible = [&](const char* n) { return get(n)->isVisibleTo(&page); };
    EXPECT_TRUE(visible("rtc"));
    EXPECT_TRUE(visible("p14"));
    EXPECT_FALSE(visible("cgr"));
    EXPECT_FALSE(visible("crd"));
    EXPECT_FALSE(get("saida5")->isEnabled());
    EXPECT_FALSE(get("ea60")->isEnabled());
    EXPECT_FALSE(get("atraso_ea6")->isEnabled());

    // The first opening on a synchronising controller: input 6 can be edited
    // at once, but for the function input 1 holds.
    model = 4;
    open(pageCopy(), 0x4567, 0);
    EXPECT_FALSE(visible("rtc"));
    EXPECT_TRUE(visible("_cgr"));
    EXPECT_TRUE(visible("crd"));
    EXPECT_TRUE(get("saida5")->isEnabled());
    EXPECT_TRUE(get("saida6")->isEnabled());
    for (const char* n : {"ea60", "ea62", "ea6a", "_ea6", "atraso_ea6", "ativ_ea60", "ativ_ea61"})
        EXPECT_TRUE(get(n)->isEnabled()) << n;
    EXPECT_FALSE(get("ea61")->isEnabled()) << "Parada de emergência is input 1's";
    get<QAbstractButton>("ativ_ea60")->click();
    EXPECT_EQ(sent()[word(32238)], 1);
    page.preto();
    EXPECT_TRUE(get("ea60")->isEnabled());

    // Closing the page under the basic variant keeps input 6 disabled.
    page.applyVariant(false);
    page.preto();
    EXPECT_FALSE(get("ea60")->isEnabled());
    EXPECT_FALSE(get("ativ_ea61")->isEnabled());
    EXPECT_FALSE(get("saida6")->isEnabled());
    page.applyVariant(false);
    EXPECT_TRUE(get("tmotor3")->isEnabled());
}

TEST_F(ParameterPageTest, TextsAndAccessibleNames)
{
    EXPECT_EQ(get<QLabel>("p9")->text(), "Fequência mínima");
    EXPECT_EQ(get<QGroupBox>("GroupBox20")->title(), " Supervisâo de Falhas ");
    EXPECT_EQ(get<QGroupBox>("GroupBox22")->title(), " Tipo de Motor  ");
    EXPECT_EQ(get<QComboBox>("saida1")->itemText(6), "Modo \"Inibido\"");
    EXPECT_EQ(get<QComboBox>("saida1")->count(), 14);
    EXPECT_EQ(get<QComboBox>("par71")->count(), 9);
    EXPECT_EQ(get<QAbstractButton>("ea4a")->text(), "Termostato");
    EXPECT_EQ(get<QLabel>("Panel10")->text(),
              "Partidas programadas e horário de serviço (Indidponível na versão Beta)");
    EXPECT_EQ(page.okButton()->text(), "Ok");
    EXPECT_TRUE(page.okButton()->isDefault());
    EXPECT_FALSE(get("sol1")->isVisibleTo(&page));
    EXPECT_FALSE(get("sol2")->isVisibleTo(&page));
    EXPECT_FALSE(page.flutuador()->isVisibleTo(&page));

    // Every control of the map is found by its caption, as a screen reader finds it.
    for (const TParameterField& f : TParameterMap::fields()) {
        if (!f.caption)
            continue;
        auto* l = get<QLabel>(f.caption);
        ASSERT_NE(l->buddy(), nullptr) << f.caption;
        EXPECT_EQ(l->buddy()->accessibleName(), QString::fromUtf8(f.captionText)) << f.control;
    }
    EXPECT_EQ(get("svel")->accessibleName(), "Sensor de velocidade");
    EXPECT_EQ(get("saida4")->accessibleName(), "Saída auxiliar 4");
}

// Nothing overlaps, nothing is cut off, and only vertical scrolling is needed.
TEST_F(ParameterPageTest, LayoutFitsThePage)
{
    page.applyVariant(true);
    page.show();
    QApplication::processEvents();
    QWidget* panel9 = get("Panel9");
    EXPECT_LE(panel9->width(), page.scrollBox()->viewport()->width());
    EXPECT_FALSE(page.scrollBox()->horizontalScrollBar()->isVisible());
    for (QGroupBox* box : panel9->findChildren<QGroupBox*>()) {
        if (!box->isVisibleTo(&page))
            continue;
        const QList<QWidget*> kids = box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* w : kids) {
            if (!w->isVisibleTo(box) || w->size().width() <= 1)
                continue;
            EXPECT_TRUE(box->rect().contains(w->geometry())) << w->objectName().toStdString() << " in "
                                                             << box->objectName().toStdString();
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
            for (QWidget* other : kids) {
                if (other != w && other->isVisibleTo(box) && other->size().width() > 1) {
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << w->objectName().toStdString() << " / " << other->objectName().toStdString();
                }
            }
        }
    }
}

// Whatever the controller holds, every control shows a value it can hold, and
// an untouched page encodes back to exactly the words the decode left.
TEST_F(ParameterPageTest, AnyWordsFillThePageWithValuesItCanHold)
{
    std::mt19937 random(4747);
    for (int round = 0; round < 30; ++round) {
        TCopy copy;
        for (auto& w : copy)
            w = round == 0 ? 0xFFFF : round == 1 ? 0 : static_cast<std::uint16_t>(random());
        model = round % 2 ? 4 : 2;
        page.applyVariant(model >= 3);
        TDecodeInput in;
        in.modelCode = model;
        in.enteredCode = round % 3 == 0 ? restrictedCode : 0x4567;
        in.fullCode = round % 3 == 0 ? fullCode : 0;
        in.restrictedCode = restrictedCode;
        TCopy decoded = copy;
        const TDecodeResult r = TParameterDecode::exibir(decoded, in);
        open(copy, in.enteredCode, in.fullCode);
        const TPageValues back = page.values();
        for (std::size_t i = 0; i < back.fields.size(); ++i) {
            const TParameterField& f = TParameterMap::fields()[i];
            if (!back.fields[i].present)
                continue;
            EXPECT_EQ(back.fields[i].value, r.values.fields[i].value) << f.control << " round " << round;
        }
        TCopy encoded = decoded;
        TParameterEncode::enviar(encoded, back, model);
        EXPECT_EQ(encoded, decoded) << "round " << round;
        page.preto();
    }
}

// A page read after one with sound choices, whose word for a list or a choice
// lies outside it: the page shows no choice (nothing left from the earlier
// page, nothing greyed by the input rule for it), and "Ok" sends the word as
// read until the user picks something.
TEST_F(ParameterPageTest, AnOutOfRangeChoiceShowsNoChoiceAndOkSendsTheWordAsRead)
{
    model = 4;
    struct Case {
        int reg;
        std::uint16_t sound;
        std::uint16_t odd;
        std::vector<const char*> choices; // its buttons; empty for a list
        const char* list;
    };
    const auto inputButtons = [](int input) {
        std::vector<const char*> b;
        for (int v = 0; v < TParameterMap::functionCount; ++v)
            b.push_back(TParameterMap::functionButton(input, v));
        return b;
    };
    const std::vector<const char*> engine = {"tmotor1", "tmotor2", "tmotor3"};
    const Case cases[] = {
        {32222, 9, 11, inputButtons(1), nullptr},     // input 1 "Pressostato", then 11
        {32231, 3, 0x7FFF, inputButtons(4), nullptr}, // input 4
        {32237, 5, 200, inputButtons(6), nullptr},    // input 6 "Reset remoto"
        {32265, 2, 7, engine, nullptr},               // engine type
        {32265, 3, 0, engine, nullptr},
        {32243, 13, 20, {}, "saida3"},
        {32214, 1, 3, {}, "cgr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg);
        TCopy copy = pageCopy();
        copy[word(c.reg)] = c.sound;
        open(copy, 0x4567, 0);
        if (c.list) {
            ASSERT_EQ(get<QComboBox>(c.list)->currentIndex(), c.sound);
        } else {
            ASSERT_TRUE(get<QAbstractButton>(c.choices[c.sound - (c.choices.size() == 3 ? 1 : 0)])->isChecked());
        }
        page.preto(); // "Cancela"

        copy[word(c.reg)] = c.odd;
        open(copy, 0x4567, 0);
        if (c.list) {
            EXPECT_EQ(get<QComboBox>(c.list)->currentIndex(), -1);
            EXPECT_EQ(get<QComboBox>(c.list)->placeholderText(), QStringLiteral("fora da faixa: %1").arg(c.odd));
        }
        for (const char* b : c.choices)
            EXPECT_FALSE(get<QAbstractButton>(b)->isChecked()) << b;
        // pageCopy() chooses a function on input 1 only: nothing else is greyed.
        for (int n = 2; n <= 6; ++n) {
            for (int v = 0; v < TParameterMap::functionCount; ++v) {
                const bool takenByInput1 = v == 1 && c.reg != 32222;
                EXPECT_EQ(get(TParameterMap::functionButton(n, v))->isEnabled(), !takenByInput1)
                    << TParameterMap::functionButton(n, v);
            }
        }
        EXPECT_EQ(sent()[word(c.reg)], c.odd);

        // Picking a choice replaces the word.
        if (c.list) {
            get<QComboBox>(c.list)->setCurrentIndex(2);
        } else {
            get<QAbstractButton>(c.choices[2])->click();
        }
        EXPECT_EQ(sent()[word(c.reg)], c.choices.size() == 3 ? 3 : 2);
        page.preto();
    }
}

namespace {

QString withSeparator(const char* text)
{
    return QString::fromLatin1(text).replace(QLatin1Char('.'), TValueIndicator::systemDecimalSeparator());
}

// The line edit a field is typed into.
QLineEdit* editorOf(QWidget* control)
{
    if (auto* s = qobject_cast<TNumSpin*>(control))
        return s->lineEdit();
    return control->findChild<QLineEdit*>();
}

} // namespace

// A value typed into a field shows, once the field is left, exactly what "Ok"
// sends; a value the field cannot hold leaves it as it was, and the user is
// told so at the field and in the status bar.
TEST_F(ParameterPageTest, ATypedValueShowsWhatOkSends)
{
    window.setCentralWidget(&page);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    enum Leave { enter, away };
    const struct {
        const char* control;
        int reg;
        const char* typed;
        Leave leave;
        const char* shown; // '.' stands for the decimal separator
        std::uint16_t word;
        const char* bounds; // in the note of a refused entry, or nullptr
    } cases[] = {
        {"minfreq", 32209, "55.25", enter, "55.2", 552, nullptr}, // an exact half goes to the even tenth
        {"minfreq", 32209, "55.35", away, "55.4", 554, nullptr},
        {"minfreq", 32209, "55.15", enter, "55.2", 552, nullptr},
        {"maxfreq", 32211, "60.05", away, "60.0", 600, nullptr},
        {"minfreq", 32209, "62.04", enter, "62.0", 620, nullptr}, // rounds into the limits
        {"minfreq", 32209, "62.06", enter, "45.0", 450, "45.0 a 62.0"},
        {"minfreq", 32209, "abc", away, "45.0", 450, "45.0 a 62.0"},
        {"minrede", 32201, "600", enter, "220", 220, "170 a 440"},
        {"minrede", 32201, "", away, "220", 220, "170 a 440"},
        {"tpartida", 32219, "0", away, "1", 1, "1 a 10"},
        {"minrede", 32201, "300", away, "300", 300, nullptr},
        {"rtc", 32214, "1003", enter, "1000", 200, nullptr}, // the ratio is kept in fives
    };
    QWidget* elsewhere = get("maxvel");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " \"" + c.typed + "\"");
        open(pageCopy(), 0x4567, 0);
        window.statusBar()->clearMessage();
        QWidget* control = get(c.control);
        QLineEdit* edit = editorOf(control);
        QWidget* keys = qobject_cast<QAbstractSpinBox*>(control) ? control : edit;
        keys->setFocus();
        edit->selectAll();
        QTest::keyClick(keys, Qt::Key_Backspace);
        QTest::keyClicks(keys, withSeparator(c.typed));
        if (c.leave == enter) {
            QTest::keyClick(keys, Qt::Key_Return);
        } else {
            elsewhere->setFocus();
        }
        EXPECT_EQ(edit->text(), withSeparator(c.shown));
        EXPECT_EQ(sent()[word(c.reg)], c.word);
        const bool marked = edit->palette().color(QPalette::Base) == QColor(TParameterPage::outOfRangeMark);
        EXPECT_EQ(marked, c.bounds != nullptr);
        if (c.bounds) {
            EXPECT_TRUE(control->toolTip().contains(withSeparator(c.bounds))) << control->toolTip().toStdString();
            EXPECT_EQ(window.statusBar()->currentMessage(), control->toolTip());
        } else {
            EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
        }
    }
}

namespace {

enum class TLook { black, greyed, red };

const char* lookName(TLook l)
{
    return l == TLook::black ? "black" : l == TLook::greyed ? "greyed" : "red";
}

// How a caption is drawn: the pixel of its text that stands out most from the
// background, sorted into black, grey or red.
TLook drawnLook(QWidget* w)
{
    QRect text = w->rect();
    if (auto* b = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        text = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
    }
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor background = w->palette().color(QPalette::Window);
    QColor ink = background;
    int most = -1;
    for (int y = text.top(); y <= text.bottom(); ++y) {
        for (int x = text.left(); x <= text.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                          std::abs(c.blue() - background.blue());
            if (d > most) {
                most = d;
                ink = c;
            }
        }
    }
    if (ink.red() > 150 && ink.green() < 100 && ink.blue() < 100)
        return TLook::red;
    return ink.lightness() < 100 ? TLook::black : TLook::greyed;
}

} // namespace

// After the page has been closed and opened again, a control disabled for
// any reason is drawn greyed, a free one black and a locked one red.
TEST_F(ParameterPageTest, DisabledLooksDisabledAndLockedStaysRed)
{
    page.show();
    TCopy copy = pageCopy();
    copy[word(32222)] = 9;       // input 1 "Pressostato"
    copy[word(32228)] = 0x8003;  // input 3 locked
    copy[word(32205)] |= 0x8000; // tmingen locked
    open(copy, restrictedCode);
    page.preto();
    open(copy, restrictedCode);
    QCoreApplication::processEvents();
    const struct {
        const char* name;
        TLook look;
    } cases[] = {
        {"ea29", TLook::greyed},    // taken by input 1
        {"ea59", TLook::greyed},
        {"ea21", TLook::black},
        {"ea19", TLook::black},
        {"ea60", TLook::greyed},    // the basic controller has no input 6
        {"ativ_ea61", TLook::greyed},
        {"_ea6", TLook::greyed},
        {"ea33", TLook::red},       // input 3 locked
        {"ativ_ea30", TLook::red},
        {"Label8", TLook::red},
        {"p5", TLook::red},
        {"p4", TLook::black},
        {"tmotor2", TLook::black},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(lookName(drawnLook(get(c.name))), lookName(c.look)) << c.name;
    }
}

namespace {

void turnWheel(QWidget* target, int dy)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

// One notch of the wheel moves the page by the desktop's wheel step in text
// lines, wherever the pointer is, and never changes the field under it.
TEST_F(ParameterPageTest, TheWheelScrollsThePageByTextLines)
{
    page.resize(950, 500);
    page.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = page.scrollBox()->verticalScrollBar();
    EXPECT_GE(bar->singleStep(), page.fontMetrics().height());
    const int notch = QApplication::wheelScrollLines() * bar->singleStep();
    ASSERT_GT(bar->maximum(), 4 * notch);
    auto* over = get<QSpinBox>("minrede");
    const struct {
        int start;
        std::vector<int> turns; // 120 a notch, negative towards the end of the page
        int expected;
    } cases[] = {
        {0, {-120}, notch},
        {0, {-60, -60}, notch}, // a fine-grained wheel adds up to the same
        {0, {-120, -120, 120}, notch},
        {notch / 2, {120}, 0},
        {-1, {-120}, -1}, // at the end it stays there
    };
    for (const auto& c : cases) {
        const int start = c.start < 0 ? bar->maximum() : c.start;
        bar->setValue(start);
        over->setValue(220);
        for (int dy : c.turns)
            turnWheel(over, dy);
        EXPECT_EQ(bar->value(), c.expected < 0 ? bar->maximum() : c.expected) << "from " << start;
        EXPECT_EQ(over->value(), 220);
    }
}

// What a screen reader hears on each field of the map is its caption, on the
// widget that really takes the keyboard; and Tab never stops on the hidden
// field the wheel parks the focus in.
TEST_F(ParameterPageTest, EveryFieldIsNamedByItsCaptionAndTabSkipsTheHiddenField)
{
    model = 4;
    window.setCentralWidget(&page);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    open(pageCopy(), 0x4567, 0);
    for (const TParameterField& f : TParameterMap::fields()) {
        if (!f.captionText)
            continue;
        QWidget* control = get(f.control);
        QWidget* focused = control->focusProxy() ? control->focusProxy() : control;
        ASSERT_TRUE(focused->focusPolicy() & Qt::TabFocus) << f.control;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(a, nullptr) << f.control;
        // Qt names a list on this platform by its current item and ties the
        // caption to it as its label; a screen reader reads that relation.
        QStringList labels;
        for (const auto& [other, relation] : a->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        const QString caption = QString::fromUtf8(f.captionText);
        EXPECT_TRUE(a->text(QAccessible::Name) == caption || labels.contains(caption))
            << f.control << ": " << a->text(QAccessible::Name).toStdString();
    }

    QWidget* parked = get("Edit2");
    get("minrede")->setFocus();
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    bool reachedMinfreq = false;
    for (int i = 0; i < 300; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        EXPECT_NE(now, parked);
        reachedMinfreq |= now == get<TNumSpin>("minfreq")->lineEdit();
        if (now == first)
            break;
    }
    EXPECT_TRUE(reachedMinfreq);
    // The wheel still parks the focus there.
    page.scrollBox()->verticalScrollBar()->setValue(0);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.scrollBox()->viewport(), &wheel);
    EXPECT_EQ(QApplication::focusWidget(), parked);
}
