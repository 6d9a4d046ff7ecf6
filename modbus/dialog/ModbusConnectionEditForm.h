#pragma once
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TModbusConnection;
class TRadioGroup;

// The settings dialog of a connection: every setting but the buffer sizes,
// HookExistingPort and RTSHoldDelay. Nothing is applied before OK validates
// both pages.
class TModbusConnectionEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TModbusConnectionEditForm(QWidget* parent = nullptr);

    void load(const TModbusConnection& connection);
    // Validation of one page; throws EModbusError and focuses the offending edit.
    void validateSerialPage();
    void validateTransactionPage();
    // Writes the dialog's values into the connection, closing and reopening it
    // when a setting that needs a closed port changes.
    void apply(TModbusConnection& connection);

    void done(int result) override;

private:
    void updateControls();
    void focusEdit(QLineEdit* edit);
    void pageChanged(int index);
    void setDefaults(int dataBits, int stopBits, int mode, const QString& silentInterval);

    QTabWidget* PageControl1;
    QWidget* SerialCommTabSheet;
    QWidget* TransactionMgmtTabSheet;
    QLabel* Label1;
    QComboBox* PortComboBox;
    QLabel* Label2;
    QComboBox* BaudRateComboBox;
    QLineEdit* CustomBaudRateEdit;
    QCheckBox* EchoCheckBox;
    QCheckBox* StrictFrameEndCheckBox;
    TRadioGroup* DataBitsRadioGroup;
    TRadioGroup* ParitySchemeRadioGroup;
    TRadioGroup* StopBitsRadioGroup;
    TRadioGroup* FlowControlRadioGroup;
    TRadioGroup* TransmissionModeRadioGroup;
    QWidget* EnabledLinesGroupBox;
    QCheckBox* DTREnabledCheckBox;
    QCheckBox* RTSEnabledCheckBox;
    QLabel* Label3;
    QLineEdit* SilentIntervalEdit;
    TRadioGroup* ConnectionModeRadioGroup;
    QLabel* Label4;
    QLineEdit* RefetchDelayEdit;
    QLabel* Label5;
    QLineEdit* SendTimeoutEdit;
    QLabel* Label6;
    QLineEdit* ReceiveTimeoutEdit;
    QLabel* Label7;
    QLineEdit* MaxRetriesEdit;
    QLabel* Label8;
    QLineEdit* TurnaroundDelayEdit;
    TRadioGroup* ThreadPriorityRadioGroup;
    QPushButton* RTUDefaultsButton;
    QPushButton* ASCIIDefaultsButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    int currentPage_ = 0;
};

// Shows the dialog for the connection; true when the user pressed OK and the
// settings were applied. An error while applying (a port that will not reopen)
// propagates to the caller.
bool EditModbusConnection(TModbusConnection& connection, const QString& caption);
