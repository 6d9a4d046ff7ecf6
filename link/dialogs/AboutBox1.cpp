/*
 * Builds the modal remote-access password prompt, whose answer is the result of testa_senha(). An
 * OK whose text tests false closes the dialog as rejected, so the caller sees a rejection whether
 * the user cancelled or typed a wrong password. Each showing empties the answer, centres the
 * dialog, focuses the edit and emits redrawDisplayPage1.
 */
#include "link/dialogs/AboutBox1.h"

#include "link/PasswordCodes.h"
#include "link/dialogs/PasswordEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Creates a label parented to the dialog, with its object name set.
QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
} // namespace

TAboutBox1::TAboutBox1(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox1"));
    setWindowTitle(QStringLiteral("Senha de acesso"));
    setModal(true);

    Label1 = label("Label1", QStringLiteral("O acesso remoto a este controlador requer"), this);
    Label2 = label("Label2", QStringLiteral("uma senha."), this);
    Label3 = label("Label3", QStringLiteral("Digite a sua senha de acesso!"), this);
    Edit1 = new TPasswordEdit(this);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancela"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Label3);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OKButton, &QPushButton::clicked, this, [this] { answerWith(Edit1->text()); });
    connect(Button2, &QPushButton::clicked, this, &TAboutBox1::reject);
}

void TAboutBox1::answerWith(const QString& text)
{
    lastAnswer = TPasswordCodes::testa_senha(text);
    Edit1->clear();
    // OK is accepted only when the check yields a value that tests true.
    if (lastAnswer)
        accept();
    else
        QDialog::reject();
}

void TAboutBox1::reject()
{
    // Cancel, Escape and the close button store the check's result for an empty text.
    lastAnswer = TPasswordCodes::testa_senha(QString());
    Edit1->clear();
    QDialog::reject();
}

void TAboutBox1::showEvent(QShowEvent* event)
{
    // Until a button answers, the prompt counts as "close the link".
    lastAnswer.reset();
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Edit1->setFocus();
    // This is emitted on every showing, after the dialog has been placed and focused.
    emit redrawDisplayPage1();
}
