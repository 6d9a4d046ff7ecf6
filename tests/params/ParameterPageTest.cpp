// The parameter page's widgets: filling, locking and marking, the input rule,
// the schedules and the panel variants, on Qt's offscreen platform.
#include "params/ParameterDecode.h"
#include "params/ParameterEncode.h"
#include "params/page/ParameterPage.h"
#include "ParameterTestSupport.h"

#include "panel/widgets/NumSpin.h"
#include "panel/widgets/ParamScrollBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace paramtest;

constexpr std::uint16_t fullCode = 0x1111;
constexpr std::uint16_t restrictedCode = 0x2222;

// With a mains minimum of 220 V and input 1 on "Parada de emergência".
TCopy pageCopy()
{
    TCopy c = plausibleCopy();
    c[word(32201)] = 220;
    c[word(32222)] = 1;
    return c;
}

struct ParameterPageTest : ::testing::Test {
    TParameterPage page;
    std::uint16_t model = 2;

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
        page.setModelCode(model);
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
    QColor caption(const char* name) { return get(name)->palette().color(QPalette::WindowText); }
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

    page.applyVariant(true);
    EXPECT_FALSE(visible("rtc"));
    EXPECT_TRUE(visible("_cgr"));
    EXPECT_TRUE(visible("crd"));
    EXPECT_TRUE(get("saida5")->isEnabled());
    EXPECT_TRUE(get("saida6")->isEnabled());
    EXPECT_FALSE(get("ea60")->isEnabled()) << "input 6 is left as it was";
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
// an untouched page encodes back to exactly the words the decode left. (A
// choice whose word lies outside its set keeps the selection it had, so the
// page may show an earlier value there; the word still goes back as read.)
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
            if (!back.fields[i].present || f.encoding == TEncoding::function || f.encoding == TEncoding::engineType)
                continue;
            EXPECT_EQ(back.fields[i].value, r.values.fields[i].value) << f.control << " round " << round;
        }
        TCopy encoded = decoded;
        TParameterEncode::enviar(encoded, back, model);
        EXPECT_EQ(encoded, decoded) << "round " << round;
        page.preto();
    }
}
