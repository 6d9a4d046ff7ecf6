// "Configurações / Parametrização" against the simulated controller, over
// loopback TCP and over a pseudo-terminal: the parameter prompt, the access it
// gives, and the page showing the controller's words.
#include "FindNamed.h"
#include "DialogAnswerer.h"
#include "SimulatorWindow.h"

#include "panel/widgets/FrontPanel.h"
#include "panel/widgets/NumSpin.h"
#include "params/page/ParameterPage.h"
#include "sim/SimPtyServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

struct ParameterPageEndToEnd : SimulatorWindow {
    template <class W = QWidget>
    W* get(const char* name) const
    {
        return findNamed<W>(*form, name);
    }
    QAction* action(const char* name) const { return get<QAction>(name); }
    bool pageOpen() const { return get("tab1")->isVisible(); }
    bool red(const char* name) const
    {
        return get(name)->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }
    void openParameters()
    {
        action("Parametrizao1")->trigger();
        ASSERT_EQ(form->linkState().pollState, TPollState::parameters);
    }
};

} // namespace

// Protecting register 32205 should lock only its own control ("tmingen") and turn its label "p5"
// red, while unprotected controls such as "mingen" and the "Ok" button ("Button4") stay usable
// under the restricted password.
TEST_F(ParameterPageEndToEnd, RestrictedPasswordOpensThePageWithTheProtectedParametersLocked)
{
    controller.setParameterPasswords("total", "restrito", "mestre");
    controller.protect(32205);
    controller.setParameter(32201, 215);
    controller.setParameter(32209, 575);
    startOnLine();
    // The answerer types "restrito" into each prompt it meets and records the caption of each
    // dialog it sees in 'shown', so exactly one prompt is expected here.
    DialogAnswerer answers(QStringLiteral("restrito"));
    openParameters();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageOpen(); }, waitMs));
    EXPECT_EQ(answers.shown, QStringList{"AboutBox"});

    EXPECT_EQ(get<QSpinBox>("minrede")->value(), 215);
    // The spin box shows the register divided by ten: 575 becomes 57.5.
    EXPECT_EQ(get<TNumSpin>("minfreq")->value(), 57.5);
    // "rtc" shows its register multiplied by five, so a register value of 3 would display 15.
    EXPECT_EQ(get<QSpinBox>("rtc")->value(), controller.reg(32214) * 5);
    EXPECT_FALSE(get("tmingen")->isEnabled());
    EXPECT_TRUE(red("p5"));
    EXPECT_TRUE(get("mingen")->isEnabled());
    EXPECT_TRUE(get<QPushButton>("Button4")->isEnabled());
    // The copy's index is the register number minus 32201, so 32205 lands at index 4. The top bit
    // is masked off before comparing.
    EXPECT_EQ(form->linkState().parameterCopy[4], controller.reg(32205) & 0x7FFF);
    EXPECT_EQ(get<QTabWidget>("tab1")->currentWidget()->objectName(), "TabSheet1");

    // While the page is open the one-second tick keeps the menus as the page needs them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return action("Salvar1")->isEnabled(); }, waitMs));
    EXPECT_FALSE(action("Parametrizao1")->isEnabled());
    EXPECT_FALSE(action("Abrir1")->isEnabled());
    EXPECT_FALSE(action("comunic1")->isEnabled());

    // "Cancela" closes the page, unlocks it and sends nothing.
    controller.clearWrites();
    // "Button5" is "Cancela". Clearing the write log first lets the check below see only what the
    // cancel itself sent.
    get<QPushButton>("Button5")->click();
    EXPECT_FALSE(pageOpen());
    EXPECT_TRUE(get("tmingen")->isEnabled());
    EXPECT_FALSE(red("p5"));
    // The parameter action comes back only on a later one-second tick, so this waits for it
    // instead of asserting at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return action("Parametrizao1")->isEnabled(); }, waitMs));
    EXPECT_TRUE(controller.writes().empty());
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST_F(ParameterPageEndToEnd, PromptAnswersGiveTheirAccess)
{
    controller.setParameterPasswords("total", "restrito", "mestre");
    controller.protect(32201);
    // Each case pairs the password typed and the button pressed in the prompt with the expected
    // outcome: whether the page opens, whether it is read-only, and the captions of every dialog
    // shown.
    struct Case {
        const char* password;
        const char* button;
        bool opens;
        bool readOnly;
        QStringList dialogs;
    };
    const Case cases[] = {
        {"total", "OKButton", true, false, {"AboutBox"}},
        {"mestre", "OKButton", true, false, {"AboutBox"}},
        {"", "Button1", true, true, {"AboutBox"}},              // "Acesso 'somente leitura'"
        {"errada", "OKButton", false, false, {"AboutBox", "AboutBox2"}},
        {"", "Button2", false, false, {"AboutBox"}},            // "Cancela"
    };
    startOnLine();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " " + c.button);
        DialogAnswerer answers(QString::fromLatin1(c.password), QString::fromLatin1(c.button));
        openParameters();
        // The wait ends once the expected number of dialogs has appeared. The extra 300 ms lets
        // any further dialog or the page's opening show up before the exact list is compared.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.shown.size() == c.dialogs.size(); }, waitMs));
        QTest::qWait(300);
        EXPECT_EQ(answers.shown, c.dialogs);
        EXPECT_EQ(pageOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(get<QPushButton>("Button4")->isEnabled(), !c.readOnly);
            EXPECT_EQ(get("minrede")->isEnabled(), !c.readOnly);
            EXPECT_EQ(get<QLabel>("Panel4")->text().isEmpty(), !c.readOnly);
            get<QPushButton>("Button5")->click();
        }
        // Each case must see polling back in the live state before the next one triggers the
        // action again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().pollState == TPollState::live; }, waitMs));
    }
    EXPECT_TRUE(form->linkState().linkOpen);
}

TEST_F(ParameterPageEndToEnd, SynchronisingControllerShowsItsOwnControls)
{
    // Model code 4 makes the page decode the synchronising controls: "cgr" is shown and "rtc" is
    // hidden.
    controller.setModelCode(4);
    startOnLine();
    // The page shows the controls of the model it decodes, and the panel
    // follows the model on the TCP link as on the serial one.
    DialogAnswerer answers(QString{});
    openParameters();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageOpen(); }, waitMs));
    EXPECT_TRUE(answers.shown.isEmpty()) << "no parameter password, no prompt";
    EXPECT_TRUE(get("cgr")->isVisible());
    EXPECT_FALSE(get("rtc")->isVisible());
    EXPECT_EQ(get<QComboBox>("cgr")->currentText(), "Disjuntor Tipo 1");
    EXPECT_TRUE(get<QAbstractButton>("ea65")->isChecked()) << "input 6: Reset remoto";
    // Input 6 can be edited on the first opening.
    for (const char* n : {"ea60", "ativ_ea60", "ativ_ea61", "atraso_ea6", "_ea6"})
        EXPECT_TRUE(get(n)->isEnabled()) << n;
    // The output-5 combo's index is the raw register value, so a value of 3 selects the fourth
    // entry.
    EXPECT_EQ(get<QComboBox>("saida5")->currentIndex(), controller.reg(32245));
    EXPECT_TRUE(get("saida5")->isEnabled());
    EXPECT_EQ(form->findChild<TFrontPanel*>(QStringLiteral("r47"))->variant(), TPanelVariant::Solvane);
}

// A read whose list and choice words lie outside their sets, after one whose
// words were sound: the page shows no choice for them, and "Ok" writes back
// what was read.
TEST_F(ParameterPageEndToEnd, OutOfRangeChoicesAfterSoundOnesShowNothingAndGoBackAsRead)
{
    controller.setParameter(32222, 9); // input 1 "Pressostato"
    controller.setParameter(32265, 2); // "Eletrônico J1939 (CAN)"
    controller.setParameter(32243, 5); // output 3 "Pré-aquecedor"
    startOnLine();
    DialogAnswerer answers(QString{});
    openParameters();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageOpen(); }, waitMs));
    // These checks confirm the first, in-range read was decoded, so the later blanks come from the
    // out-of-range words and not from a page that never filled in.
    ASSERT_TRUE(get<QAbstractButton>("ea19")->isChecked());
    ASSERT_TRUE(get<QAbstractButton>("tmotor2")->isChecked());
    ASSERT_EQ(get<QComboBox>("saida3")->currentIndex(), 5);
    // Input 1 holding a function ("Pressostato") keeps "ea29" disabled; once no function is
    // decoded on input 1 it becomes enabled.
    ASSERT_FALSE(get("ea29")->isEnabled());
    get<QPushButton>("Button5")->click();

    // The out-of-range words are set while the page is closed, so the next opening reads them
    // fresh.
    controller.setParameter(32222, 11);
    controller.setParameter(32265, 7);
    controller.setParameter(32243, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return action("Parametrizao1")->isEnabled(); }, waitMs));
    openParameters();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageOpen(); }, waitMs));
    for (const char* n : {"ea10", "ea11", "ea19", "ea1a", "tmotor1", "tmotor2", "tmotor3"})
        EXPECT_FALSE(get<QAbstractButton>(n)->isChecked()) << n;
    EXPECT_EQ(get<QComboBox>("saida3")->currentIndex(), -1);
    EXPECT_EQ(get<QComboBox>("saida3")->placeholderText(), "fora da faixa: 20");
    EXPECT_TRUE(get("ea29")->isEnabled()) << "no function left on input 1";

    controller.clearWrites();
    get<QPushButton>("Button4")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pageOpen(); }, waitMs)) << reports.join(u'|').toStdString();
    ASSERT_EQ(controller.writes().size(), 1u);
    const TSimController::TWriteRecord& w = controller.writes()[0];
    // The write starts at 20201 and carries 65 words. A word's index is its read register minus
    // 32201: 32222 goes to index 21, 32243 to 42 and 32265 to 64. Each index must hold exactly the
    // value read.
    ASSERT_EQ(w.first, 20201);
    ASSERT_EQ(w.values.size(), 65u);
    EXPECT_EQ(w.values[21], 11);
    EXPECT_EQ(w.values[64], 7);
    EXPECT_EQ(w.values[42], 20);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

namespace {
struct ParameterPageSerialEndToEnd : SimulatorWindow {
    // Overriding the link puts the simulated controller on the pseudo-terminal instead of loopback
    // TCP.
    TSimLink simLink() const override { return TSimLink::rtu; }
};
} // namespace

TEST_F(ParameterPageSerialEndToEnd, PageOpensOverThePseudoTerminalInTheControllersVariant)
{
    // An empty master password leaves only the full and restricted ones set; "restrito" is typed
    // at each prompt.
    controller.setParameterPasswords("total", "restrito", "");
    controller.protect(32222);
    // Model 2 is expected to show "rtc", and model 4 to show "cgr" and report synchronising.
    for (std::uint16_t model : {2, 4}) {
        SCOPED_TRACE(model);
        controller.setModelCode(model);
        start(pty->slavePath(), true);
        TForm1& form = *this->form;
        // The serial link gets a 15-second wait for the first live block instead of the shared
        // 'waitMs'.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.linkState().liveBlock; }, 15000));
        DialogAnswerer answers(QStringLiteral("restrito"));
        form.findChild<QAction*>(QStringLiteral("Parametrizao1"))->trigger();
        auto* tab1 = form.findChild<QWidget*>(QStringLiteral("tab1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab1->isVisible(); }, 15000));
        EXPECT_EQ(answers.shown, QStringList{"AboutBox"});
        auto* page = form.parameterPage();
        EXPECT_EQ(page->synchronising(), model == 4);
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("rtc"))->isVisible(), model == 2);
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("cgr"))->isVisible(), model == 4);
        // Input 1's function word is protected: the whole input is locked.
        EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("e1"))->isEnabled());
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("ea60"))->isEnabled(), model == 4);
        EXPECT_EQ(page->findChild<QSpinBox*>(QStringLiteral("maxrede"))->value(), controller.reg(32202));
        // Register 32222 maps to copy index 21, which is 32222 minus 32201, with the top bit
        // masked off as in the TCP test.
        EXPECT_EQ(form.linkState().parameterCopy[21], controller.reg(32222) & 0x7FFF);
        page->cancelButton()->click();
        EXPECT_FALSE(tab1->isVisible());
        // Dropping the window lets the next model start with a new window and a fresh first read.
        this->form.reset();
    }
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}
