#include "app/ParameterEditor.h"

#include "app/ErrorReport.h"
#include "app/NamedTimer.h"
#include "link/ControllerLink.h"
#include "link/ControllerRegisters.h"
#include "link/LinkState.h"
#include "link/dialogs/AboutBox.h"
#include "link/dialogs/AboutBox2.h"
#include "panel/DisplayDecode.h"
#include "panel/widgets/LCD.h"
#include "panel/widgets/ParamScrollBox.h"
#include "params/ClockBlock.h"
#include "params/ParameterDecode.h"
#include "params/ParameterEncode.h"
#include "params/ParameterFile.h"
#include "params/page/ParameterFileDialog.h"
#include "params/page/ParameterPage.h"

#include <QCheckBox>
#include <QDateTime>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

namespace R = ControllerRegisters;

namespace {
// Connects a signal to a handler of the editor, with exceptions going to the error report.
template <typename Sender, typename Signal>
void route(Sender* sender, Signal signal, TParameterEditor* editor, void (TParameterEditor::*handler)())
{
    QObject::connect(sender, signal, editor, [editor, handler] { ErrorReport::guard([=] { (editor->*handler)(); }); });
}
} // namespace

TParameterEditor::TParameterEditor(TParts p)
    : QObject(p.window), parts(std::move(p)), link(parts.link), page(parts.page)
{
    setObjectName(QStringLiteral("ParameterEditor"));
    // The dialogs are the window's, so they open over it.
    AboutBox = new TAboutBox(parts.window);
    AboutBox2 = new TAboutBox2(parts.window);

    Timer2 = makeNamedTimer(this, "Timer2", 100);
    Timer2->setSingleShot(true);
    Timer5 = makeNamedTimer(this, "Timer5", 1000);
    Timer7 = makeNamedTimer(this, "Timer7", 1000);
    route(Timer2, &QTimer::timeout, this, &TParameterEditor::Timer2Timer);
    route(Timer5, &QTimer::timeout, this, &TParameterEditor::Timer5Timer);
    route(Timer7, &QTimer::timeout, this, &TParameterEditor::Timer7Timer);

    route(page, &TParameterPage::okClicked, this, &TParameterEditor::Button4Click);
    route(page, &TParameterPage::cancelClicked, this, &TParameterEditor::Button5Click);
    route(page->maintenanceSend(), &QPushButton::clicked, this, &TParameterEditor::Button10Click);
    route(page->clockSend(), &QPushButton::clicked, this, &TParameterEditor::Button11Click);
}

void TParameterEditor::start()
{
    Timer5Timer();
    Timer5->start();
}

void TParameterEditor::startDecode()
{
    Timer2->start();
}

void TParameterEditor::stop()
{
    Timer5->stop();
    Timer2->stop();
}

// ---------------------------------------------------------------- password and decode

void TParameterEditor::Timer2Timer()
{
    // Timer2 keeps ticking while the parameter password dialog is open; that
    // tick must not open it a second time.
    if (decodeRunning)
        return;
    decodeRunning = true;
    askParameterPassword();
    exibir();
    Timer2->stop();
    decodeRunning = false;
}

void TParameterEditor::askParameterPassword()
{
    if (link.parameterCode1() == 0 || !link.linkOpen)
        return;
    try {
        AboutBox->exec();
        // An answer given after the link dropped belongs to no connection.
        if (link.linkOpen)
            link.enteredCode = AboutBox->answer();
    } catch (...) {
        link.enteredCode = TLinkState::codeCancelled;
    }
}

void TParameterEditor::Parametrizao1Click()
{
    page->scrollBox()->verticalScrollBar()->setValue(0);
    link.pollState = 3;
}

void TParameterEditor::exibir()
{
    TDecodeInput in;
    in.modelCode = parts.display.modelCode();
    in.enteredCode = link.enteredCode;
    in.fullCode = link.accessCodes[0];
    in.restrictedCode = link.accessCodes[1];
    in.masterCode = link.accessCodes[2];
    in.fileLoaded = link.fileLoaded;
    link.fileLoaded = false;
    const TDecodeResult r = TParameterDecode::exibir(link.parameterCopy, in);
    link.enteredCode = r.enteredCode;

    page->setModelCode(in.modelCode);
    // The page shows the controls of the controller it decodes, also where no
    // panel variant followed its model (the TCP link, a file): otherwise the CT
    // ratio would show a value nobody read and the breaker type would be hidden.
    if (r.access != TAccess::cancelled && r.access != TAccess::refused && page->synchronising() != (in.modelCode >= 3))
        page->applyVariant(in.modelCode >= 3);
    page->programadas(r.schedules);
    switch (r.access) {
    case TAccess::cancelled:
        return;
    case TAccess::refused:
        AboutBox2->exec();
        return;
    case TAccess::readOnly:
        page->vermelho();
        break;
    case TAccess::restricted:
        page->lock(r.locked);
        break;
    case TAccess::full:
        break;
    }
    page->setValues(r.values);
    page->red_or_black();
    parts.pages->show();
    parts.pages->setCurrentWidget(page);
}

// ---------------------------------------------------------------- OK, Cancela and the write-back

void TParameterEditor::Button5Click()
{
    parts.pages->hide();
    Timer2->stop();
    // "Cancela" during the write-back sequence stops what has not left yet.
    if (sequence.running()) {
        sequence.stop();
        Timer7->stop();
        parts.transferPanel->hide();
    }
    page->preto();
}

void TParameterEditor::Button4Click()
{
    sequence.start();
    parts.transferPanel->show();
    Timer7->setInterval(TWriteBackSequence::firstStepMs);
    Timer7->start();
}

void TParameterEditor::Timer7Timer()
{
    Timer7->setInterval(TWriteBackSequence::nextStepMs);
    try {
        switch (sequence.tick(link.linkOpen, page->clockTick()->isChecked(), page->maintenanceTick()->isChecked())) {
        case TWriteBackSequence::TAction::sendClock: Button11Click(); break;
        case TWriteBackSequence::TAction::sendMark:
            Button10Click();
            link.pollState = 4;
            break;
        case TWriteBackSequence::TAction::sendBlock: salvar(); break;
        case TWriteBackSequence::TAction::none: break;
        }
        if (!sequence.running())
            Timer7->stop();
    } catch (const std::exception& e) {
        // The sequence stops where it failed; the page keeps the user's edits.
        sequence.stop();
        Timer7->stop();
        parts.transferPanel->hide();
        ErrorReport::show(QStringLiteral("A transferência foi interrompida e os parâmetros não foram enviados; "
                                         "a página continua aberta."),
                          QString::fromLocal8Bit(e.what()));
    }
}

void TParameterEditor::enviar()
{
    TParameterEncode::enviar(link.parameterCopy, page->values(), page->modelCode());
}

void TParameterEditor::salvar()
{
    enviar();
    if (link.linkOpen)
        parts.controller().writeMultipleRegisters(R::parameterWriteFirst,
                                                  std::span(link.parameterCopy.data(), R::parameterWriteCount),
                                                  TWritePurpose::parameters);
    parts.pages->hide();
    page->preto();
    link.pollState = 4;
}

// ---------------------------------------------------------------- clock and maintenance

void TParameterEditor::Timer5Timer()
{
    relogio = TClockBlock::text(QDateTime::currentDateTime());
    page->lcd(8)->setLine1Txt(relogio);
}

void TParameterEditor::Button11Click()
{
    if (!link.linkOpen)
        return;
    const std::optional<std::array<std::uint16_t, 7>> values = TClockBlock::words(relogio);
    if (!values)
        return;
    if (!page->clockTick()->isChecked())
        return;
    page->clockTick()->setChecked(false);
    parts.controller().writeMultipleRegisters(R::clockFirst, *values, TWritePurpose::clock);
}

void TParameterEditor::Button10Click()
{
    if (!link.linkOpen)
        return;
    if (page->maintenanceTick()->isChecked()) {
        page->maintenanceTick()->setChecked(false);
        parts.controller().writeSingleRegister(R::maintenanceMark, R::maintenanceMarkValue,
                                               TWritePurpose::maintenance);
    }
    link.pollState = 4;
}

// ---------------------------------------------------------------- parameter files

void TParameterEditor::Abrir1Click()
{
    const std::optional<QString> path = TParameterFileDialog::askOpen(parts.window);
    if (!path)
        return;
    if (const QString error = TParameterFile::load(*path, link.parameterCopy); !error.isEmpty()) {
        ErrorReport::show(error);
        return;
    }
    link.fileLoaded = true;
    askParameterPassword();
    exibir();
}

void TParameterEditor::Salvar1Click()
{
    enviar();
    const std::optional<QString> path = TParameterFileDialog::askSave(parts.window);
    if (!path)
        return;
    const QString file = TParameterFile::fileNameFor(*path);
    if (const TAtomicFile::TError error = TParameterFile::save(file, link.parameterCopy); error.failed())
        ErrorReport::show(TParameterFile::saveFailure(file, error));
}
