#include "app/WindowTools.h"

#include "app/ErrorReport.h"
#include "app/Form1.h"

#include "diag/TrendFeed.h"
#include "diag/widgets/TrendView.h"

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

    // ---- Tendências. The buffer fills from the start, view open or not: a
    // technician who opens it after a fault sees the minutes before it. Per
    // poll that costs a request frame parsed and a 64-byte sample appended.
    auto* trendFeed = new TTrendFeed(m_window.frames(), m_window.linkState(), this);
    connect(&m_window, &TForm1::registersStored, trendFeed, &TTrendFeed::stored);
    m_trends->setEnabled(true);
    connect(m_trends, &QAction::triggered, this, [this, trendFeed] {
        ErrorReport::guard([&] {
            auto* view = m_window.findChild<TTrendView*>(QStringLiteral("TrendView"));
            if (!view) {
                view = new TTrendView(trendFeed->buffer(), &m_window);
                view->setGuard(ErrorReport::guard);
                connect(trendFeed, &TTrendFeed::sampled, view, &TTrendView::samplesChanged);
                connect(view, &TTrendView::failed, view, [](const QString& message) { ErrorReport::show(message); });
            }
            view->show();
            view->raise();
            view->activateWindow();
        });
    });
}

TWindowTools::~TWindowTools() = default;
