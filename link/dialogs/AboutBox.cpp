/*
 * Builds the modal password prompt and turns each way of closing it into a code from
 * testa_password(), kept for answer(). Every answer clears the edit, so the next showing starts
 * empty. Each showing resets the answer to cancelled, centres the dialog on its screen and focuses
 * the edit.
 */
#include "link/dialogs/AboutBox.h"

#include "link/PasswordCodes.h"
#include "link/dialogs/PasswordEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
    , lastAnswer(TPasswordCodes::cancelledCode)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Senha de acesso"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Digite a sua senha de acesso"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new TPasswordEdit(this);

    Button1 = new QPushButton(QStringLiteral("Acesso 'somente leitura'"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Only OK is the default, so Enter in the edit submits the typed text.
    Button1->setAutoDefault(false);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancela"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    // The dialog is fixed at its layout's size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The read-only button goes through the same check, with a fixed text in place of what was
    // typed.
    connect(Button1, &QPushButton::clicked, this, [this] { answerWith(TPasswordCodes::readOnlyText); });
    connect(OKButton, &QPushButton::clicked, this, [this] { answerWith(Edit1->text()); });
    connect(Button2, &QPushButton::clicked, this, &TAboutBox::reject);
}

void TAboutBox::answerWith(const QString& text)
{
    lastAnswer = TPasswordCodes::testa_password(text);
    Edit1->clear();
    accept();
}

void TAboutBox::reject()
{
    // Cancel, Escape and the close button all record the code testa_password() gives for an empty
    // text.
    lastAnswer = TPasswordCodes::testa_password(QString());
    Edit1->clear();
    QDialog::reject();
}

void TAboutBox::showEvent(QShowEvent* event)
{
    // Until a button answers, the prompt counts as cancelled.
    lastAnswer = TPasswordCodes::cancelledCode;
    QDialog::showEvent(event);
    // The dialog is placed after the base showEvent, at the centre of the screen's available area.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Edit1->setFocus();
}
