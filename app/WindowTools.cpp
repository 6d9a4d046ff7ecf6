#include "app/WindowTools.h"

#include "app/ErrorReport.h"
#include "app/Form1.h"

#include <QAction>
#include <QMenu>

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
}

TWindowTools::~TWindowTools() = default;
