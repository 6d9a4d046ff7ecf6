/*
 * Edits one unit's link text as either a TCP gateway (host and port fields) or a serial line whose
 * settings live in the dialog's own TModbusConnection. The constructor fills in whichever side the
 * incoming text describes and leaves the other side at defaults. link() rebuilds the text from
 * whichever radio button is checked, and the serial side changes only through editSerialLine.
 */
#include "fleet/widgets/LinkChooser.h"

#include "fleet/LinkAddress.h"
#include "fleet/SerialLineLink.h"
#include "modbus/ModbusConnection.h"
#include "modbus/dialog/ModbusConnectionEditForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TLinkChooser::TLinkChooser(const QString& link, QWidget* parent)
    : QDialog(parent),
      m_line(std::make_unique<TModbusConnection>())
{
    setObjectName(QStringLiteral("linkChooser"));
    setWindowTitle(QStringLiteral("Conexão da unidade"));

    // An unreadable text starts from the usual gateway.
    TLinkDescription d = TLinkAddress::parse(link).value_or(TLinkDescription{});
    // Only a serial description is copied into m_line; for a gateway the connection keeps the
    // settings it was built with, and the label shows those.
    if (!d.isTcp())
        TSerialLineLink::applyTo(d, *m_line);

    m_tcp = new QRadioButton(QStringLiteral("Gateway TCP"), this);
    m_tcp->setObjectName(QStringLiteral("tcpChoice"));
    m_host = new QLineEdit(d.isTcp() ? d.host : QStringLiteral("127.0.0.1"), this);
    m_host->setObjectName(QStringLiteral("hostEdit"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("portEdit"));
    m_port->setRange(1, 65535);
    m_port->setValue(d.isTcp() ? d.port : 5905);

    m_serial = new QRadioButton(QStringLiteral("Porta serial"), this);
    m_serial->setObjectName(QStringLiteral("serialChoice"));
    m_lineText = new QLabel(this);
    m_lineText->setObjectName(QStringLiteral("serialLine"));
    auto* configure = new QPushButton(QStringLiteral("Configurar porta..."), this);
    configure->setObjectName(QStringLiteral("serialSettingsButton"));
    m_serialButton = configure;
    connect(configure, &QPushButton::clicked, this, &TLinkChooser::editSerialLine);

    auto* form = new QFormLayout;
    form->addRow(m_tcp);
    form->addRow(QStringLiteral("Endereço"), m_host);
    form->addRow(QStringLiteral("Porta TCP"), m_port);
    form->addRow(m_serial);
    auto* serialRow = new QHBoxLayout;
    serialRow->addWidget(m_lineText, 1);
    serialRow->addWidget(configure);
    form->addRow(serialRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancela"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    (d.isTcp() ? m_tcp : m_serial)->setChecked(true);
    // Only the TCP button is watched, because both radio buttons share this dialog as parent and
    // are auto-exclusive, so choosing serial also toggles this one. The initial check comes before
    // the connect, so updateControls is called by hand below.
    connect(m_tcp, &QRadioButton::toggled, this, &TLinkChooser::updateControls);
    showLine();
    updateControls();
}

TLinkChooser::~TLinkChooser() = default;

QString TLinkChooser::link() const
{
    // Each branch reads only its own side: the serial text comes wholly from m_line and ignores
    // host and port, and the gateway text ignores m_line.
    if (m_serial->isChecked())
        return TLinkAddress::text(TSerialLineLink::describe(*m_line));
    TLinkDescription d;
    d.transport = TLinkDescription::TTransport::tcp;
    d.host = m_host->text().trimmed();
    d.port = static_cast<quint16>(m_port->value());
    return TLinkAddress::text(d);
}

void TLinkChooser::editSerialLine()
{
    // Accepting the settings dialog also selects the serial choice; the label is redrawn whether
    // or not it was accepted.
    if (EditModbusConnection(*m_line, QStringLiteral("Conexão Modbus RTU")))
        m_serial->setChecked(true);
    showLine();
}

void TLinkChooser::showLine()
{
    // Example: no port, 9600 baud, 8 data bits, no parity, 1 stop bit and RTU give "(nenhuma
    // porta)  9600 8N1 RTU". Any parity but even or odd prints N, and any framing but ASCII prints
    // RTU.
    const QString port = m_line->Port().isEmpty() ? QStringLiteral("(nenhuma porta)") : m_line->Port();
    const TLinkDescription d = TSerialLineLink::describe(*m_line);
    const char parity = d.parity == psEven ? 'E' : d.parity == psOdd ? 'O' : 'N';
    m_lineText->setText(QStringLiteral("%1  %2 %3%4%5 %6")
                            .arg(port)
                            .arg(d.baud)
                            .arg(d.dataBits == db7 ? 7 : 8)
                            .arg(QLatin1Char(parity))
                            .arg(d.stopBits == sb2 ? 2 : 1)
                            .arg(d.framing == tmASCII ? QStringLiteral("ASCII") : QStringLiteral("RTU")));
}

void TLinkChooser::updateControls()
{
    // Only the gateway fields follow the choice; the serial button stays usable, since an accepted
    // configuration selects serial by itself.
    const bool tcp = m_tcp->isChecked();
    m_host->setEnabled(tcp);
    m_port->setEnabled(tcp);
}
