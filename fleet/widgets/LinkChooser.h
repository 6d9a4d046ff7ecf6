#pragma once
// Chooses a unit's line: a gateway's address, or a serial port with the very
// port list and line settings of "Config Conexão" (the serial settings dialog
// is shown on a connection of its own that is never opened). The result is
// the registry's link text.
#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TModbusConnection;

class TLinkChooser : public QDialog {
    Q_OBJECT
public:
    explicit TLinkChooser(const QString& link, QWidget* parent = nullptr);
    ~TLinkChooser() override;

    // The chosen line as the registry writes it ("tcp://..." or "serial:...").
    QString link() const;
    // The serial line's settings, as the settings dialog leaves them.
    TModbusConnection& serialLine() const { return *m_line; }

    // The serial settings dialog on the chooser's own connection.
    void editSerialLine();

private:
    void showLine();
    void updateControls();

    std::unique_ptr<TModbusConnection> m_line;
    QRadioButton* m_tcp = nullptr;
    QRadioButton* m_serial = nullptr;
    QLineEdit* m_host = nullptr;
    QSpinBox* m_port = nullptr;
    QLabel* m_lineText = nullptr;
    QWidget* m_serialButton = nullptr;
};
