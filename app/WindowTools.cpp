#include "app/WindowTools.h"

#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "app/SessionRecording.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>

TWindowTools::TWindowTools(TForm1& window, QMenu* menu) : QObject(&window), m_window(window), m_menu(menu)
{
    const auto item = [this](const char* name, const QString& caption) {
        QAction* a = m_menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_traffic = item("Trafego1", QStringLiteral("Tráfego"));
    m_record = item("GravarSessao1", QStringLiteral("Gravar sessão..."));
    m_trends = item("Tendencias1", QStringLiteral("Tendências"));
    m_diagnostics = item("Diagnostico1", QStringLiteral("Diagnóstico"));
    for (QAction* a : {m_traffic, m_record, m_trends, m_diagnostics})
        a->setEnabled(false);

    // ---- session recording and replay
    m_recording = new TSessionRecording(m_window, m_record, this);
    m_record->setEnabled(true);
    connect(m_record, &QAction::triggered, this, [this] { ErrorReport::guard([this] { m_recording->toggle(); }); });
    // A replay needs a window with no link: it opens in a window of its own.
    m_replay = new QAction(QStringLiteral("Reproduzir sessão..."), this);
    m_replay->setObjectName(QStringLiteral("ReproduzirSessao1"));
    m_menu->insertAction(m_trends, m_replay);
    connect(m_replay, &QAction::triggered, this, [this] { ErrorReport::guard([this] { openReplay(); }); });
}

void TWindowTools::openReplay()
{
    const QString path = QFileDialog::getOpenFileName(
        &m_window, QStringLiteral("Reproduzir sessão"), QString(),
        QStringLiteral("Sessões gravadas R47 (*.r47s);;Todos os arquivos (*)"), nullptr,
        QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("--replay"), path}))
        ErrorReport::show(QStringLiteral("Não foi possível abrir a janela de reprodução."));
}

TWindowTools::~TWindowTools() = default;
