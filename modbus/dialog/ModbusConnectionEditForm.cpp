/*
 * A modal Qt dialog that edits every setting of a TModbusConnection on two tab pages: the serial
 * line, and transaction management. load copies the connection's values into the widgets, mapping
 * out-of-range values to a fixed index. updateControls then shows, hides or enables widgets to
 * suit the baud choice, flow control, transmission mode, connection mode and current page. Leaving
 * a page, or pressing OK, validates the numeric edits and brings the faulty edit into view; apply
 * writes the values back, closing and reopening an active connection when a setting that needs it
 * changed. EditModbusConnection runs these in order: load, exec, then apply on acceptance.
 */
#include "modbus/dialog/ModbusConnectionEditForm.h"

#include "modbus/SerialPortList.h"

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"
#include "modbus/dialog/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {
// Largest value of a std::uint32_t, so any value checkedValue accepts with this as its maximum
// fits the cast to std::uint32_t it returns.
constexpr long long maxCardinal = 4294967295LL;
// Second item-data role holding the bare port name; addItem stores the port under Qt::UserRole as
// well.
constexpr int portNameRole = Qt::UserRole + 1;

// Integer in min..max, or EModbusError after `focus` was called.
std::uint32_t checkedValue(QLineEdit* edit, long long min, long long max, const std::function<void(QLineEdit*)>& focus)
{
    bool ok = false;
    // toLongLong fails on empty or non-numeric text, which gives the "not a valid integer"
    // message; "-5" against a minimum of 0 parses but fails the range test.
    const long long value = edit->text().toLongLong(&ok);
    if (!ok || value < min || value > max) {
        // Focus comes before the throw, so the edit, and its page, are already showing when the
        // caller displays the message.
        focus(edit);
        if (!ok)
            throw EModbusError("'" + edit->text().toStdString() + "' is not a valid integer value");
        throw EModbusError::format("Value must be between %d and %d", min, max);
    }
    return static_cast<std::uint32_t>(value);
}

QLineEdit* makeEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// The buddy makes the '&' mnemonic in the label text move focus to that widget.
QLabel* makeLabel(const QString& name, const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}
} // namespace

TModbusConnectionEditForm::TModbusConnectionEditForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("TModbusConnectionEditForm");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QFont("Tahoma", 8));
    resize(440, 416);

    // Tabs are added serial first, so index 0 is the serial page; pageChanged relies on this.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");

    // ---- serial page ----
    SerialCommTabSheet = new QWidget;
    SerialCommTabSheet->setObjectName("SerialCommTabSheet");
    PortComboBox = new QComboBox(SerialCommTabSheet);
    PortComboBox->setObjectName("PortComboBox");
    // Editable so a port missing from the list can be typed; NoInsert keeps typed text out of the
    // item list.
    PortComboBox->setEditable(true);
    PortComboBox->setInsertPolicy(QComboBox::NoInsert);
    Label1 = makeLabel("Label1", "Serial &Port:", PortComboBox, SerialCommTabSheet);
    BaudRateComboBox = new QComboBox(SerialCommTabSheet);
    BaudRateComboBox->setObjectName("BaudRateComboBox");
    // apply casts the current index straight to TBaudRate, so this item order must follow that
    // enum; "Custom" is the last item, index 15.
    BaudRateComboBox->addItems({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
        "56000", "57600", "115200", "128000", "256000", "Custom"});
    Label2 = makeLabel("Label2", "&Baud Rate [bps]:", BaudRateComboBox, SerialCommTabSheet);
    CustomBaudRateEdit = makeEdit("CustomBaudRateEdit", SerialCommTabSheet);
    EchoCheckBox = new QCheckBox("Echo Query Before Reply", SerialCommTabSheet);
    EchoCheckBox->setObjectName("EchoCheckBox");
    // The radio groups are made without a parent; adding them to the grid below gives them the
    // page as parent. Item order is the index that apply casts to the matching enum.
    DataBitsRadioGroup = new TRadioGroup("DataBitsRadioGroup", "&Data Bits:", {"7 bits", "8 bits"}, 2);
    ParitySchemeRadioGroup = new TRadioGroup("ParitySchemeRadioGroup", "P&arity:", {"None", "Odd", "Even"}, 1);
    StopBitsRadioGroup = new TRadioGroup("StopBitsRadioGroup", "&Stop Bits:", {"1 bit", "2 bits"}, 2);
    FlowControlRadioGroup = new TRadioGroup(
        "FlowControlRadioGroup", "&Flow Control:", {"None", "RTS Toggle", "RTS/CTS", "DTR/DSR"}, 1);
    TransmissionModeRadioGroup =
        new TRadioGroup("TransmissionModeRadioGroup", "&Transmission Mode:", {"RTU", "ASCII"}, 2);
    auto* lines = new QGroupBox("&Enabled lines:", SerialCommTabSheet);
    lines->setObjectName("EnabledLinesGroupBox");
    EnabledLinesGroupBox = lines;
    DTREnabledCheckBox = new QCheckBox("DTR", lines);
    DTREnabledCheckBox->setObjectName("DTREnabledCheckBox");
    RTSEnabledCheckBox = new QCheckBox("RTS", lines);
    RTSEnabledCheckBox->setObjectName("RTSEnabledCheckBox");
    auto* linesLayout = new QHBoxLayout(lines);
    linesLayout->addWidget(DTREnabledCheckBox);
    linesLayout->addWidget(RTSEnabledCheckBox);
    SilentIntervalEdit = makeEdit("SilentIntervalEdit", SerialCommTabSheet);
    Label3 = makeLabel("Label3", "Silent &Interval:", SilentIntervalEdit, SerialCommTabSheet);
    StrictFrameEndCheckBox = new QCheckBox("Frame ends by silence only (strict)", SerialCommTabSheet);
    StrictFrameEndCheckBox->setObjectName("StrictFrameEndCheckBox");

    auto* serial = new QGridLayout(SerialCommTabSheet);
    serial->addWidget(Label1, 0, 0);
    serial->addWidget(PortComboBox, 0, 1);
    serial->addWidget(Label2, 1, 0);
    serial->addWidget(BaudRateComboBox, 1, 1);
    serial->addWidget(CustomBaudRateEdit, 2, 1);
    serial->addWidget(EchoCheckBox, 3, 0, 1, 2);
    serial->addWidget(DataBitsRadioGroup, 4, 0);
    serial->addWidget(StopBitsRadioGroup, 4, 1);
    serial->addWidget(ParitySchemeRadioGroup, 5, 0);
    serial->addWidget(FlowControlRadioGroup, 5, 1);
    serial->addWidget(TransmissionModeRadioGroup, 6, 0);
    serial->addWidget(lines, 6, 1);
    serial->addWidget(Label3, 7, 0);
    serial->addWidget(SilentIntervalEdit, 7, 1);
    serial->addWidget(StrictFrameEndCheckBox, 8, 0, 1, 2);

    // ---- transaction page ----
    TransactionMgmtTabSheet = new QWidget;
    TransactionMgmtTabSheet->setObjectName("TransactionMgmtTabSheet");
    ConnectionModeRadioGroup = new TRadioGroup("ConnectionModeRadioGroup", "&Connection Mode:", {"Client", "Server"}, 2);
    RefetchDelayEdit = makeEdit("RefetchDelayEdit", TransactionMgmtTabSheet);
    Label4 = makeLabel("Label4", "&Refetch Delay [ms]:", RefetchDelayEdit, TransactionMgmtTabSheet);
    SendTimeoutEdit = makeEdit("SendTimeoutEdit", TransactionMgmtTabSheet);
    Label5 = makeLabel("Label5", "&Send Timeout [ms]:", SendTimeoutEdit, TransactionMgmtTabSheet);
    ReceiveTimeoutEdit = makeEdit("ReceiveTimeoutEdit", TransactionMgmtTabSheet);
    Label6 = makeLabel("Label6", "R&eceive Timeout [ms]:", ReceiveTimeoutEdit, TransactionMgmtTabSheet);
    MaxRetriesEdit = makeEdit("MaxRetriesEdit", TransactionMgmtTabSheet);
    Label7 = makeLabel("Label7", "&Maximum Retries:", MaxRetriesEdit, TransactionMgmtTabSheet);
    TurnaroundDelayEdit = makeEdit("TurnaroundDelayEdit", TransactionMgmtTabSheet);
    Label8 = makeLabel("Label8", "T&urnaround Delay [ms]:", TurnaroundDelayEdit, TransactionMgmtTabSheet);
    ThreadPriorityRadioGroup = new TRadioGroup("ThreadPriorityRadioGroup", "&Thread Priority:",
        {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest", "Time Critical"}, 2);
    auto* transaction = new QGridLayout(TransactionMgmtTabSheet);
    transaction->addWidget(ConnectionModeRadioGroup, 0, 0, 1, 2);
    const std::pair<QLabel*, QLineEdit*> rows[] = {{Label4, RefetchDelayEdit}, {Label5, SendTimeoutEdit},
        {Label6, ReceiveTimeoutEdit}, {Label7, MaxRetriesEdit}, {Label8, TurnaroundDelayEdit}};
    // Rows start below the connection mode group, which takes row 0; after the loop, row is one
    // past the last edit and holds the priority group.
    int row = 1;
    for (const auto& [label, edit] : rows) {
        transaction->addWidget(label, row, 0);
        transaction->addWidget(edit, row++, 1);
    }
    transaction->addWidget(ThreadPriorityRadioGroup, row, 0, 1, 2);

    PageControl1->addTab(SerialCommTabSheet, "Serial Communication");
    PageControl1->addTab(TransactionMgmtTabSheet, "Modbus Transaction Management");

    RTUDefaultsButton = makeButton("RTUDefaultsButton", "&RTU Defaults", this);
    ASCIIDefaultsButton = makeButton("ASCIIDefaultsButton", "AS&CII Defaults", this);
    OKButton = makeButton("OKButton", "OK", this);
    // Enter presses OK, so it also goes through the validation in done.
    OKButton->setDefault(true);
    CancelButton = makeButton("CancelButton", "Cancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RTUDefaultsButton);
    buttons->addWidget(ASCIIDefaultsButton);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    // Ports of this machine, stable USB adapter names first; the list shows
    // each port's kernel name and description and the box keeps only the
    // port, which may also be typed.
    for (const TSerialPortEntry& entry : TSerialPortList::available()) {
        // The list shows entry.shown, while the port itself is kept as item data for the activated
        // handler below.
        PortComboBox->addItem(entry.shown, entry.port);
        PortComboBox->setItemData(PortComboBox->count() - 1, entry.port, portNameRole);
        PortComboBox->setItemData(PortComboBox->count() - 1, entry.toolTip, Qt::ToolTipRole);
    }
    // activated fires only on a user's choice; it replaces the shown text, which an editable box
    // would copy into its edit, with the bare port name.
    connect(PortComboBox, qOverload<int>(&QComboBox::activated), this,
        [this](int index) { PortComboBox->setEditText(PortComboBox->itemData(index, portNameRole).toString()); });

    // currentIndexChanged also fires on programmatic changes, such as those made in load.
    connect(BaudRateComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { updateControls(); });
    connect(FlowControlRadioGroup, &TRadioGroup::itemIndexChanged, this, [this] { updateControls(); });
    connect(TransmissionModeRadioGroup, &TRadioGroup::itemIndexChanged, this, [this] { updateControls(); });
    connect(ConnectionModeRadioGroup, &TRadioGroup::itemIndexChanged, this, [this] { updateControls(); });
    // Switching tabs validates the page being left and can switch back; see pageChanged.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });
    // RTU defaults: "8 bits", "1 bit", RTU mode and a silent interval of 4 character times. The
    // ASCII button below picks "7 bits", "1 bit", ASCII and 1000 milliseconds; both set even
    // parity.
    connect(RTUDefaultsButton, &QPushButton::clicked, this, [this] { setDefaults(1, 0, 0, "4"); });
    connect(ASCIIDefaultsButton, &QPushButton::clicked, this, [this] { setDefaults(0, 0, 1, "1000"); });
    // accept goes through the overridden done, which validates both pages first.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    PageControl1->setCurrentWidget(SerialCommTabSheet);
    // Sets the initial enabled and visible state; load calls it again once values are in.
    updateControls();
}

void TModbusConnectionEditForm::load(const TModbusConnection& c)
{
    // setEditText shows the port even when it is not among the listed items.
    PortComboBox->setEditText(c.Port());
    // A baud value above 15 falls back to index 8, "19200"; the other clamps below likewise map
    // unknown values to one fixed item, such as "Normal" (3) for thread priority.
    BaudRateComboBox->setCurrentIndex(c.BaudRate() > 15 ? 8 : c.BaudRate());
    CustomBaudRateEdit->setText(QString::number(c.CustomBaudRate()));
    EchoCheckBox->setChecked(c.EchoQueryBeforeReply());
    StrictFrameEndCheckBox->setChecked(c.StrictFrameEnd());
    DataBitsRadioGroup->setItemIndex(c.DataBits() > 1 ? 1 : c.DataBits());
    ParitySchemeRadioGroup->setItemIndex(c.Parity() > 2 ? 2 : c.Parity());
    StopBitsRadioGroup->setItemIndex(c.StopBits() > 1 ? 0 : c.StopBits());
    FlowControlRadioGroup->setItemIndex(c.FlowControl() > 3 ? 0 : c.FlowControl());
    DTREnabledCheckBox->setChecked(c.DTREnabled());
    RTSEnabledCheckBox->setChecked(c.RTSEnabled());
    TransmissionModeRadioGroup->setItemIndex(c.TransmissionMode() > 1 ? 0 : c.TransmissionMode());
    SilentIntervalEdit->setText(QString::number(c.SilentInterval()));
    ConnectionModeRadioGroup->setItemIndex(c.ConnectionMode() > 1 ? 0 : c.ConnectionMode());
    ThreadPriorityRadioGroup->setItemIndex(c.ThreadPriority() > 6 ? 3 : c.ThreadPriority());
    RefetchDelayEdit->setText(QString::number(c.RefetchDelay()));
    SendTimeoutEdit->setText(QString::number(c.SendTimeout()));
    ReceiveTimeoutEdit->setText(QString::number(c.ReceiveTimeout()));
    MaxRetriesEdit->setText(QString::number(c.MaxRetries()));
    TurnaroundDelayEdit->setText(QString::number(c.TurnaroundDelay()));
    // Radio group changes made here may not all reach updateControls through signals, so it runs
    // once more with every value in place.
    updateControls();
}

void TModbusConnectionEditForm::updateControls()
{
    // The custom rate edit is hidden unless "Custom" is chosen; apply and validation also read it
    // only in that case.
    CustomBaudRateEdit->setVisible(BaudRateComboBox->currentIndex() == brCustom);
    const int flow = FlowControlRadioGroup->itemIndex();
    // DTR can be set except under DTR/DSR flow control; RTS can be set only under None or DTR/DSR.
    DTREnabledCheckBox->setEnabled(flow != fcDtrDsr);
    RTSEnabledCheckBox->setEnabled(flow == fcNone || flow == fcDtrDsr);
    Label3->setText(QString("Silent &Interval [%1]:")
            .arg(TransmissionModeRadioGroup->itemIndex() == tmASCII ? "milliseconds" : "character times"));
    // An ASCII frame always ends at its CR LF.
    StrictFrameEndCheckBox->setEnabled(TransmissionModeRadioGroup->itemIndex() == tmRTU);
    // The defaults buttons act only on serial settings, so they are enabled only while that page
    // shows.
    const bool serialPage = PageControl1->currentWidget() == SerialCommTabSheet;
    RTUDefaultsButton->setEnabled(serialPage);
    ASCIIDefaultsButton->setEnabled(serialPage);
    // In server mode, refetch delay, receive timeout, retries and turnaround delay are greyed out;
    // the send timeout stays editable.
    const bool client = ConnectionModeRadioGroup->itemIndex() != cmServer;
    for (QWidget* w : std::initializer_list<QWidget*>{Label4, RefetchDelayEdit, Label6, ReceiveTimeoutEdit, Label7,
             MaxRetriesEdit, Label8, TurnaroundDelayEdit})
        w->setEnabled(client);
    // The echo only concerns replies a client waits for.
    EchoCheckBox->setEnabled(client);
}

void TModbusConnectionEditForm::setDefaults(int dataBits, int stopBits, int mode, const QString& silentInterval)
{
    // Only data bits, parity, stop bits, mode and silent interval change; port, baud rate and flow
    // control are left as they are.
    DataBitsRadioGroup->setItemIndex(dataBits);
    ParitySchemeRadioGroup->setItemIndex(psEven);
    StopBitsRadioGroup->setItemIndex(stopBits);
    TransmissionModeRadioGroup->setItemIndex(mode);
    SilentIntervalEdit->setText(silentInterval);
    updateControls();
}

void TModbusConnectionEditForm::focusEdit(QLineEdit* edit)
{
    // A disabled edit cannot take focus, so the page stays as it is; the caller still throws its
    // error.
    if (!edit->isEnabled())
        return;
    // The offending edit may sit on the other page: show that page first.
    for (int i = 0; i < PageControl1->count(); ++i) {
        if (PageControl1->widget(i)->isAncestorOf(edit) && PageControl1->currentIndex() != i) {
            // Blocking signals keeps pageChanged from running and validating again. That is why
            // currentPage_ is set and updateControls called here by hand.
            const QSignalBlocker block(PageControl1);
            PageControl1->setCurrentIndex(i);
            currentPage_ = i;
            updateControls();
        }
    }
    edit->setFocus();
}

void TModbusConnectionEditForm::validateSerialPage()
{
    const auto focus = [this](QLineEdit* edit) { focusEdit(edit); };
    // A line cannot run at 0 bit/s, so a custom rate starts at 1.
    if (BaudRateComboBox->currentIndex() == brCustom)
        checkedValue(CustomBaudRateEdit, 1, maxCardinal, focus);
    // Keeps the echo box's enabled state in step with the connection mode, as updateControls does.
    EchoCheckBox->setEnabled(ConnectionModeRadioGroup->itemIndex() != cmServer);
    checkedValue(SilentIntervalEdit, 0, maxCardinal, focus);
}

void TModbusConnectionEditForm::validateTransactionPage()
{
    const auto focus = [this](QLineEdit* edit) { focusEdit(edit); };
    // Refetch delay, retries and turnaround delay are checked only in client mode, but the send
    // and receive timeouts are always checked, including the receive timeout that server mode
    // greys out.
    const bool client = ConnectionModeRadioGroup->itemIndex() != cmServer;
    if (client)
        checkedValue(RefetchDelayEdit, 0, maxCardinal, focus);
    checkedValue(SendTimeoutEdit, 0, maxCardinal, focus);
    checkedValue(ReceiveTimeoutEdit, 0, maxCardinal, focus);
    if (client) {
        // At least one attempt is required: "0" fails with the range message.
        checkedValue(MaxRetriesEdit, 1, maxCardinal, focus);
        checkedValue(TurnaroundDelayEdit, 0, maxCardinal, focus);
    }
}

void TModbusConnectionEditForm::pageChanged(int index)
{
    // Already on this page, for example after focusEdit switched with signals blocked, so there is
    // nothing to validate.
    if (index == currentPage_)
        return;
    try {
        // currentPage_ is the page being left; 0 is the serial page.
        if (currentPage_ == 0)
            validateSerialPage();
        else
            validateTransactionPage();
        // The tracked page advances only when the page being left is valid.
        currentPage_ = index;
    } catch (const std::exception& e) {
        const QSignalBlocker block(PageControl1);
        // On error, go back to the page last recorded. focusEdit may already have moved
        // currentPage_ to the faulty edit's page, so this lands there; signals are blocked so this
        // handler is not re-entered.
        PageControl1->setCurrentIndex(currentPage_);
        showModbusException(QString::fromStdString(e.what()));
    }
    // Refreshes the defaults buttons for whichever page now shows.
    updateControls();
}

void TModbusConnectionEditForm::done(int result)
{
    // Only acceptance is validated; Cancel, Escape or closing the window dismiss the dialog
    // without checks.
    if (result == QDialog::Accepted) {
        try {
            validateSerialPage();
            validateTransactionPage();
        } catch (const std::exception& e) {
            showModbusException(QString::fromStdString(e.what()));
            // Returning without calling QDialog::done keeps the dialog open so the value can be
            // corrected.
            return;
        }
    }
    QDialog::done(result);
}

void TModbusConnectionEditForm::apply(TModbusConnection& c)
{
    const bool client = ConnectionModeRadioGroup->itemIndex() != cmServer;
    const QString port = PortComboBox->currentText();
    bool reopen = false;
    // Only an active connection is closed, and only when the port, flow control, DTR or RTS,
    // transmission mode or connection mode differ. Baud rate, data bits, parity, stop bits and the
    // timing values are applied without closing.
    if (c.Active()
        && (port != c.Port() || FlowControlRadioGroup->itemIndex() != c.FlowControl()
            || DTREnabledCheckBox->isChecked() != c.DTREnabled() || RTSEnabledCheckBox->isChecked() != c.RTSEnabled()
            || TransmissionModeRadioGroup->itemIndex() != c.TransmissionMode()
            || ConnectionModeRadioGroup->itemIndex() != c.ConnectionMode())) {
        c.Close();
        reopen = true;
    }
    // If a setter throws, the connection is reopened when it was closed here, then the error
    // passes on; setters that already ran keep their new values.
    try {
        c.SetPort(port);
        c.SetBaudRate(static_cast<TBaudRate>(BaudRateComboBox->currentIndex()));
        // When "Custom" is not chosen, the stored custom rate is left unchanged.
        if (BaudRateComboBox->currentIndex() == brCustom)
            c.SetCustomBaudRate(static_cast<std::uint32_t>(CustomBaudRateEdit->text().toLongLong()));
        c.SetEchoQueryBeforeReply(EchoCheckBox->isChecked());
        c.SetDataBits(static_cast<TDataBits>(DataBitsRadioGroup->itemIndex()));
        c.SetParity(static_cast<TParityScheme>(ParitySchemeRadioGroup->itemIndex()));
        c.SetStopBits(static_cast<TStopBits>(StopBitsRadioGroup->itemIndex()));
        c.SetFlowControl(static_cast<TFlowControl>(FlowControlRadioGroup->itemIndex()));
        c.SetDTREnabled(DTREnabledCheckBox->isChecked());
        c.SetRTSEnabled(RTSEnabledCheckBox->isChecked());
        c.SetTransmissionMode(static_cast<TTransmissionMode>(TransmissionModeRadioGroup->itemIndex()));
        c.SetSilentInterval(static_cast<std::uint32_t>(SilentIntervalEdit->text().toLongLong()));
        c.SetStrictFrameEnd(StrictFrameEndCheckBox->isChecked());
        c.SetConnectionMode(static_cast<TConnectionMode>(ConnectionModeRadioGroup->itemIndex()));
        c.SetThreadPriority(static_cast<TThreadPriority>(ThreadPriorityRadioGroup->itemIndex()));
        // In server mode, refetch delay, retries and turnaround delay keep their earlier values on
        // the connection.
        if (client)
            c.SetRefetchDelay(static_cast<std::uint32_t>(RefetchDelayEdit->text().toLongLong()));
        c.SetSendTimeout(static_cast<std::uint32_t>(SendTimeoutEdit->text().toLongLong()));
        c.SetReceiveTimeout(static_cast<std::uint32_t>(ReceiveTimeoutEdit->text().toLongLong()));
        if (client) {
            c.SetMaxRetries(static_cast<std::uint32_t>(MaxRetriesEdit->text().toLongLong()));
            c.SetTurnaroundDelay(static_cast<std::uint32_t>(TurnaroundDelayEdit->text().toLongLong()));
        }
    } catch (...) {
        if (reopen)
            c.Open();
        throw;
    }
    // The reopen uses the new settings, since all setters have run.
    if (reopen)
        c.Open();
}

// Returns false when the dialog is cancelled, leaving the connection untouched. Returns true after
// apply, whose exceptions reach the caller.
bool EditModbusConnection(TModbusConnection& connection, const QString& caption)
{
    TModbusConnectionEditForm form;
    form.setWindowTitle(caption);
    form.load(connection);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.apply(connection);
    return true;
}
