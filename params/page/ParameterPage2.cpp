/*
 * Builds the second parameter page: a grid with two black caption panels in row 0, each above a
 * button in row 1. The buttons get object names and texts here but no connections, and the page
 * holds no state of its own.
 */
#include "params/page/ParameterPage2.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* blackPanel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Without auto-fill the label paints no background, so the black Window colour set below would
    // not show.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, Qt::yellow);
    l->setPalette(p);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(48);
    return l;
}

} // namespace

TParameterPage2::TParameterPage2(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet2"));
    setWindowTitle(QStringLiteral("Parâmetros 2"));
    auto* grid = new QGridLayout(this);
    auto* button3 = new QPushButton(QStringLiteral("Marcar próxima manutenção"), this);
    button3->setObjectName(QStringLiteral("Button3"));
    auto* button1 = new QPushButton(QStringLiteral("Sincronizar relógios"), this);
    button1->setObjectName(QStringLiteral("Button1"));
    grid->addWidget(blackPanel(this, "Panel11", QStringLiteral("Manutencao \nPreventiva")), 0, 0);
    grid->addWidget(button3, 1, 0);
    grid->addWidget(blackPanel(this, "Panel12", QStringLiteral("Manutencao ")), 0, 1);
    grid->addWidget(button1, 1, 1);
    // The empty row 2 and column 2 take all spare space, which keeps the panels and buttons packed
    // in the top-left corner.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(2, 1);
}
