/*
 * Tests the modal connection editor by driving its widgets from the event loop. editWith starts a
 * timer that finds the dialog once it is up and runs a test lambda on it; the lambda ends the
 * dialog with OK or Cancel. Widgets are looked up by object name. The fixture routes the messages
 * the editor would display into shown, so validation can be checked. The assertions after each
 * dialog check what OK applies to the TModbusConnection, what Cancel leaves alone, and when the
 * port is reopened.
 */
#include "ModbusTestSupport.h"

#include "modbus/ModbusConnection.h"
#include "modbus/dialog/ModbusConnectionEditForm.h"
#include "modbus/ModbusError.h"
#include "modbus/dialog/RadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs `answer` on the dialog once it is up (it is modal, so this has to come
// from the event loop), then shows the dialog for the connection.
bool editWith(TModbusConnection& connection, std::function<void(QDialog*)> answer)
{
    // A timer on this stack frame: it goes away with the frame even when the
    // dialog's outcome is an exception.
    QTimer poll;
    // The timer keeps firing every 5 ms until the modal dialog is the active modal widget, because
    // EditModbusConnection blocks and only its nested event loop runs the timer.
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopped before answering, so that events processed while answer runs cannot call it
            // a second time.
            poll.stop();
            answer(dialog);
        }
    });
    poll.start();
    // The return value tells whether the dialog was accepted: OK gives true and Cancel false in
    // these tests.
    return EditModbusConnection(connection, "Conexão Modbus RTU");
}

template <class T>
T* child(QDialog* dialog, const char* name)
{
    // The widget is found by object name among all descendants; a missing name fails the test with
    // that name.
    T* widget = dialog->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void setText(QDialog* dialog, const char* edit, const QString& text)
{
    child<QLineEdit>(dialog, edit)->setText(text);
}

void click(QDialog* dialog, const char* button)
{
    child<QPushButton>(dialog, button)->click();
}

void choose(QDialog* dialog, const char* group, int index)
{
    child<TRadioGroup>(dialog, group)->setItemIndex(index);
}

class ConnectionEditForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Displayed messages are collected instead of shown. TearDown removes the hook so that no
        // later display call reaches a fixture that no longer exists.
        setModbusExceptionDisplay([this](const QString& message) { shown << message; });
    }
    void TearDown() override { setModbusExceptionDisplay(nullptr); }

    void hook(TPtyPair& pty)
    {
        // With hooking on, the connection takes its handle from OnGetHookedPortHandle, here the
        // pseudo-terminal's master side; the pair passed in must outlive the open connection.
        connection.SetHookExistingPort(true);
        connection.OnGetHookedPortHandle = [&pty](TModbusConnection*, std::uint32_t& handle) {
            handle = static_cast<std::uint32_t>(pty.master);
        };
    }

    TModbusConnection connection;
    QStringList shown;
};

} // namespace

// 31250 is not in the list, so the combo shows Custom and the custom edit is visible. ASCII mode
// is index 1, and its silent interval is labelled in milliseconds.
TEST_F(ConnectionEditForm, LoadsTheConnectionAndShowsTheCustomRate)
{
    connection.SetCustomBaudRate(31250);
    connection.SetTransmissionMode(tmASCII);
    connection.SetMaxRetries(3);
    connection.SetPort("ttyUSB3");
    bool checked = false;
    const bool accepted = editWith(connection, [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Conexão Modbus RTU");
        EXPECT_EQ(child<QComboBox>(d, "PortComboBox")->currentText(), "ttyUSB3");
        EXPECT_TRUE(child<QComboBox>(d, "PortComboBox")->isEditable());
        EXPECT_EQ(child<QComboBox>(d, "BaudRateComboBox")->currentText(), "Custom");
        EXPECT_EQ(child<QComboBox>(d, "BaudRateComboBox")->count(), 16);
        EXPECT_TRUE(child<QLineEdit>(d, "CustomBaudRateEdit")->isVisible());
        EXPECT_EQ(child<QLineEdit>(d, "CustomBaudRateEdit")->text(), "31250");
        EXPECT_EQ(child<QLineEdit>(d, "MaxRetriesEdit")->text(), "3");
        EXPECT_EQ(child<TRadioGroup>(d, "TransmissionModeRadioGroup")->itemIndex(), 1);
        EXPECT_EQ(child<TRadioGroup>(d, "ThreadPriorityRadioGroup")->itemIndex(), 3);
        EXPECT_EQ(child<QLabel>(d, "Label3")->text(), "Silent &Interval [milliseconds]:");
        EXPECT_EQ(child<QTabWidget>(d, "PageControl1")->currentWidget()->objectName(), "SerialCommTabSheet");
        // Choosing 9600 hides the custom edit; OK applies it.
        child<QComboBox>(d, "BaudRateComboBox")->setCurrentIndex(br9600);
        EXPECT_FALSE(child<QLineEdit>(d, "CustomBaudRateEdit")->isVisible());
        checked = true;
        click(d, "OKButton");
    });
    ASSERT_TRUE(checked);
    EXPECT_TRUE(accepted);
    // OK applies the 9600 selection but leaves the stored custom rate at 31250.
    EXPECT_EQ(connection.BaudRate(), br9600);
    EXPECT_EQ(connection.CustomBaudRate(), 31250u);
    EXPECT_EQ(connection.Port(), "ttyUSB3");
}

TEST_F(ConnectionEditForm, ControlsFollowTheSelections)
{
    editWith(connection, [&](QDialog* d) {
        auto* dtr = child<QCheckBox>(d, "DTREnabledCheckBox");
        auto* rts = child<QCheckBox>(d, "RTSEnabledCheckBox");
        const struct {
            int flow;
            bool dtrEnabled, rtsEnabled;
        } lines[] = {{fcNone, true, true}, {fcRtsToggle, true, false}, {fcRtsCts, true, false}, {fcDtrDsr, false, true}};
        for (const auto& l : lines) {
            choose(d, "FlowControlRadioGroup", l.flow);
            EXPECT_EQ(dtr->isEnabled(), l.dtrEnabled) << l.flow;
            EXPECT_EQ(rts->isEnabled(), l.rtsEnabled) << l.flow;
        }
        choose(d, "TransmissionModeRadioGroup", tmRTU);
        EXPECT_EQ(child<QLabel>(d, "Label3")->text(), "Silent &Interval [character times]:");

        // ASCII defaults set 7 data bits, even parity, ASCII mode and a silent interval of 1000,
        // and keep fcDtrDsr, the last flow control chosen in the loop.
        click(d, "ASCIIDefaultsButton");
        EXPECT_EQ(child<TRadioGroup>(d, "DataBitsRadioGroup")->itemIndex(), db7);
        EXPECT_EQ(child<TRadioGroup>(d, "ParitySchemeRadioGroup")->itemIndex(), psEven);
        EXPECT_EQ(child<TRadioGroup>(d, "TransmissionModeRadioGroup")->itemIndex(), tmASCII);
        EXPECT_EQ(child<QLineEdit>(d, "SilentIntervalEdit")->text(), "1000");
        EXPECT_EQ(child<TRadioGroup>(d, "FlowControlRadioGroup")->itemIndex(), fcDtrDsr) << "flow control is kept";
        click(d, "RTUDefaultsButton");
        EXPECT_EQ(child<TRadioGroup>(d, "DataBitsRadioGroup")->itemIndex(), db8);
        EXPECT_EQ(child<QLineEdit>(d, "SilentIntervalEdit")->text(), "4");

        // On the second page both defaults buttons are disabled. Server mode then disables the
        // client-only edits, while the send timeout stays editable.
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(1);
        EXPECT_FALSE(child<QPushButton>(d, "RTUDefaultsButton")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(d, "ASCIIDefaultsButton")->isEnabled());
        choose(d, "ConnectionModeRadioGroup", cmServer);
        for (const char* name : {"RefetchDelayEdit", "ReceiveTimeoutEdit", "MaxRetriesEdit", "TurnaroundDelayEdit", "Label4"})
            EXPECT_FALSE(d->findChild<QWidget*>(name)->isEnabled()) << name;
        EXPECT_TRUE(child<QLineEdit>(d, "SendTimeoutEdit")->isEnabled());
        click(d, "CancelButton");
    });
}

TEST_F(ConnectionEditForm, InvalidNumbersKeepTheDialogOpenWithTheMessage)
{
    connection.SetSendTimeout(700);
    const struct {
        const char* edit;
        const char* text;
        const char* message;
    } cases[] = {
        {"SendTimeoutEdit", "abc", "'abc' is not a valid integer value"},
        {"MaxRetriesEdit", "0", "Value must be between 1 and 4294967295"},
        {"ReceiveTimeoutEdit", "4294967296", "Value must be between 0 and 4294967295"},
        {"SilentIntervalEdit", "-1", "Value must be between 0 and 4294967295"},
    };
    // Each bad value keeps the dialog open after OK, puts focus on the bad edit with its page
    // shown, and displays exactly one message. Retries start at 1, other values at 0, and
    // 4294967296 is one past the top.
    for (const auto& c : cases) {
        shown.clear();
        bool stayedOpen = false;
        const bool accepted = editWith(connection, [&](QDialog* d) {
            setText(d, c.edit, c.text);
            click(d, "OKButton");
            stayedOpen = d->isVisible();
            auto* edit = child<QLineEdit>(d, c.edit);
            EXPECT_EQ(d->focusWidget(), edit) << c.edit;
            EXPECT_TRUE(edit->isVisible()) << c.edit << ": its page is shown";
            click(d, "CancelButton");
        });
        EXPECT_TRUE(stayedOpen) << c.edit;
        EXPECT_FALSE(accepted);
        EXPECT_EQ(shown, QStringList{c.message}) << c.edit;
    }
    // None of the refused dialogs changed the send timeout set before them.
    EXPECT_EQ(connection.SendTimeout(), 700u) << "nothing applied";
}

TEST_F(ConnectionEditForm, ServerModeNeitherChecksNorAppliesClientSettings)
{
    connection.SetMaxRetries(2);
    // In server mode, invalid retries and turnaround text are neither checked nor applied, while
    // the send timeout of 55 is applied.
    const bool accepted = editWith(connection, [&](QDialog* d) {
        choose(d, "ConnectionModeRadioGroup", cmServer);
        setText(d, "MaxRetriesEdit", "0");
        setText(d, "TurnaroundDelayEdit", "x");
        setText(d, "SendTimeoutEdit", "55");
        click(d, "OKButton");
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(connection.ConnectionMode(), cmServer);
    EXPECT_EQ(connection.MaxRetries(), 2u);
    EXPECT_EQ(connection.SendTimeout(), 55u);
}

TEST_F(ConnectionEditForm, CustomRateZeroIsRefused)
{
    const bool accepted = editWith(connection, [&](QDialog* d) {
        child<QComboBox>(d, "BaudRateComboBox")->setCurrentIndex(brCustom);
        setText(d, "CustomBaudRateEdit", "0");
        click(d, "OKButton");
        click(d, "CancelButton");
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(shown, QStringList{"Value must be between 1 and 4294967295"});
    // The refusal leaves the baud rate at its default, br19200.
    EXPECT_EQ(connection.BaudRate(), br19200);
}

TEST_F(ConnectionEditForm, LeavingAnInvalidPageIsRefused)
{
    editWith(connection, [&](QDialog* d) {
        auto* pages = child<QTabWidget>(d, "PageControl1");
        setText(d, "SilentIntervalEdit", "many");
        // The tab cannot change while its page holds an invalid value; the message is shown once,
        // and after the value is corrected the switch goes through.
        pages->setCurrentIndex(1);
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_EQ(shown, QStringList{"'many' is not a valid integer value"});
        setText(d, "SilentIntervalEdit", "5");
        pages->setCurrentIndex(1);
        EXPECT_EQ(pages->currentIndex(), 1);
        click(d, "CancelButton");
    });
}

TEST_F(ConnectionEditForm, CancelLeavesTheConnectionAlone)
{
    const bool accepted = editWith(connection, [&](QDialog* d) {
        setText(d, "SendTimeoutEdit", "5");
        child<QComboBox>(d, "PortComboBox")->setEditText("ttyS7");
        click(d, "CancelButton");
    });
    EXPECT_FALSE(accepted);
    // Cancel keeps the defaults: a 1000 send timeout and port COM1.
    EXPECT_EQ(connection.SendTimeout(), 1000u);
    EXPECT_EQ(connection.Port(), "COM1");
}

TEST_F(ConnectionEditForm, BaudRateAppliesLiveButANewPortReopens)
{
    TPtyPair hooked;
    // The connection is opened on a hooked pseudo-terminal so the first edit runs on an active
    // port.
    hook(hooked);
    connection.Open();
    int closes = 0;
    connection.OnAfterClose = [&](TModbusConnection*) { ++closes; };
    editWith(connection, [&](QDialog* d) {
        child<QComboBox>(d, "BaudRateComboBox")->setCurrentIndex(br115200);
        click(d, "OKButton");
    });
    EXPECT_EQ(connection.BaudRate(), br115200);
    // A new baud rate is applied to the open port without closing it.
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(connection.Active());

    // A named port needs the hook off, which itself needs a closed port; the
    // dialog does not edit the hook, so change it here and reopen by name.
    connection.Close();
    connection.SetHookExistingPort(false);
    TPtyPair first, second;
    connection.SetPort(QString::fromStdString(first.slavePath));
    connection.Open();
    closes = 0;
    editWith(connection, [&](QDialog* d) {
        child<QComboBox>(d, "PortComboBox")->setEditText(QString::fromStdString(second.slavePath));
        setText(d, "SendTimeoutEdit", "250");
        click(d, "OKButton");
    });
    // Changing the port name closes the port once and opens it again by the new name, and the
    // other edits are applied as well.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(connection.Active());
    EXPECT_EQ(connection.Port(), QString::fromStdString(second.slavePath));
    EXPECT_EQ(connection.SendTimeout(), 250u);
    connection.OnAfterClose = nullptr; // `closes` ends with this test, the connection with the fixture
}

TEST_F(ConnectionEditForm, AFailedReopenReachesTheCaller)
{
    TPtyPair pty;
    connection.SetPort(QString::fromStdString(pty.slavePath));
    connection.Open();
    try {
        // The reopen on a missing path fails inside the dialog. The EModbusError leaves editWith,
        // so FAIL is reached only when nothing was raised.
        editWith(connection, [&](QDialog* d) {
            child<QComboBox>(d, "PortComboBox")->setEditText("/dev/r47-no-such-port");
            click(d, "OKButton");
        });
        FAIL() << "no error";
    } catch (const EModbusError& e) {
        EXPECT_STREQ(e.what(), "Could not open serial port");
    }
    // After the failure the port is closed, but the new name has already been stored.
    EXPECT_FALSE(connection.Active());
    EXPECT_EQ(connection.Port(), "/dev/r47-no-such-port");
}

TEST_F(ConnectionEditForm, StrictFrameEndIsOffByDefaultAndAppliedOnlyWithOk)
{
    EXPECT_FALSE(connection.StrictFrameEnd());
    editWith(connection, [&](QDialog* d) {
        auto* strict = child<QCheckBox>(d, "StrictFrameEndCheckBox");
        EXPECT_FALSE(strict->isChecked());
        // The strict frame-end box is disabled in ASCII mode and enabled in RTU mode.
        choose(d, "TransmissionModeRadioGroup", tmASCII);
        EXPECT_FALSE(strict->isEnabled()) << "an ASCII frame always ends at its CR LF";
        choose(d, "TransmissionModeRadioGroup", tmRTU);
        EXPECT_TRUE(strict->isEnabled());
        strict->setChecked(true);
        click(d, "CancelButton");
    });
    // Checking the box and pressing Cancel does not change the connection.
    EXPECT_FALSE(connection.StrictFrameEnd());
    editWith(connection, [&](QDialog* d) {
        child<QCheckBox>(d, "StrictFrameEndCheckBox")->setChecked(true);
        click(d, "OKButton");
    });
    EXPECT_TRUE(connection.StrictFrameEnd());
    editWith(connection, [&](QDialog* d) {
        // After OK the setting is stored, and the next dialog loads it as checked.
        EXPECT_TRUE(child<QCheckBox>(d, "StrictFrameEndCheckBox")->isChecked());
        click(d, "CancelButton");
    });
}
