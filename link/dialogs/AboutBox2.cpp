/*
 * Builds the modal "senha incorreta" warning: two labels over a centred OK button, in a layout
 * that fixes the dialog's size, with OK accepting the dialog. Each time the dialog is shown, it
 * moves so that its frame is centred on the available area of its current screen.
 */
#include "link/dialogs/AboutBox2.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TAboutBox2::TAboutBox2(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox2"));
    setWindowTitle(QStringLiteral("AVISO! Senha incorreta"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("A senha digitada não corresponde a nenhuma das "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("senhas registradas no controlador."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog take exactly its layout's size hint, so the user cannot resize
    // it and the two label lines always fit.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OKButton, &QPushButton::clicked, this, &TAboutBox2::accept);
}

void TAboutBox2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The frame rectangle, not the client area, is centred, so the title bar counts toward the
    // placement; a dialog without a screen keeps its position.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
