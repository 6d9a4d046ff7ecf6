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
#include <QTime>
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
    link.pollState = TPollState::parameters;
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
    unconfirmedEdits = false;
    parts.pages->hide();
    Timer2->stop();
    // "Cancela" during the write-back sequence stops what has not left yet.
    if (sequence.running()) {
        sequence.stop();
        Timer7->stop();
        parts.transferPanel->hide();
    }
    page->preto();
    // Writes already sent are still followed, and told when they are settled.
    if (check.active()) {
        page->okButton()->setEnabled(false);
        followCheck();
    }
}

void TParameterEditor::Button4Click()
{
    // One "Ok" at a time: the next waits until this one's writes are settled.
    okWasEnabled = page->okButton()->isEnabled();
    page->okButton()->setEnabled(false);
    check.begin(parts.replyTimeoutMs());
    sequence.start();
    parts.transferPanel->show();
    Timer7->setInterval(parts.writeBackFirstStepMs);
    Timer7->start();
}

void TParameterEditor::Timer7Timer()
{
    Timer7->setInterval(parts.writeBackNextStepMs);
    try {
        switch (sequence.tick(link.linkOpen, page->clockTick()->isChecked(), page->maintenanceTick()->isChecked())) {
        case TWriteBackSequence::TAction::sendClock: Button11Click(); break;
        case TWriteBackSequence::TAction::sendMark:
            Button10Click();
            link.pollState = TPollState::statusWithoutCode;
            break;
        case TWriteBackSequence::TAction::sendBlock: salvar(); break;
        case TWriteBackSequence::TAction::none: break;
        }
        if (!sequence.running()) {
            Timer7->stop();
            if (check.active())
                followCheck();
        }
    } catch (const std::exception& e) {
        // The sequence stops where it failed; the page keeps the user's edits.
        sequence.stop();
        Timer7->stop();
        parts.transferPanel->hide();
        check.clear();
        page->okButton()->setEnabled(okWasEnabled);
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
    link.pollState = TPollState::statusWithoutCode;
    if (link.linkOpen) {
        const std::span block(link.parameterCopy.data(), R::parameterWriteCount);
        parts.controller().writeMultipleRegisters(R::parameterWriteFirst, block, TWritePurpose::parameters);
        // The page stays until the controller confirms the block: a write
        // that does not arrive must not take the user's edits with it.
        check.sentBlock(block);
        return;
    }
    // Nothing could leave (no controller attached): the page closes as it is.
    if (!check.entries().empty()) {
        followCheck();
        return;
    }
    check.clear();
    page->okButton()->setEnabled(okWasEnabled);
    closePage();
}

void TParameterEditor::closePage()
{
    unconfirmedEdits = false;
    parts.pages->hide();
    page->preto();
}

// ---------------------------------------------------------------- confirming the writes

void TParameterEditor::writeConfirmed(TWritePurpose purpose)
{
    if (!check.active())
        return;
    check.confirmed(purpose);
    followCheck();
}

void TParameterEditor::writeFailed(const TWriteFailure& failure)
{
    if (!check.active())
        return;
    check.failed(failure);
    followCheck();
}

void TParameterEditor::linkClosed()
{
    if (!check.active())
        return;
    // What has not left yet stays unsent; the page keeps the edits.
    if (sequence.running()) {
        sequence.stop();
        Timer7->stop();
    }
    check.linkLost();
    followCheck();
}

void TParameterEditor::readMissed()
{
    if (!check.active() || !link.readBackIssued)
        return;
    check.readBackMissed();
    followCheck();
}

void TParameterEditor::readBackArrived(std::uint8_t block)
{
    if (!check.active())
        return;
    if (block == TReadBack::parameters)
        check.parametersRead(std::span(link.parameterCopy.data(), R::parameterWriteCount));
    else if (block == TReadBack::status)
        check.statusRead(link.reg(R::hoursToMaintenance));
    else if (block == TReadBack::live)
        check.liveRead(link.reg(32128), link.reg(32129), QTime::currentTime());
    followCheck();
}

// Asks the poll for what still needs reading back, and ends the check once
// every write sent has its verdict and nothing more will leave.
void TParameterEditor::followCheck()
{
    link.readBack = check.readBackWanted();
    link.readBackIssued &= link.readBack;
    if (sequence.running() || !check.finished())
        return;
    concludeCheck();
}

void TParameterEditor::concludeCheck()
{
    const bool written = check.allWritten();
    const QString report = check.report();
    const bool readBack = check.anyReadBack();
    check.clear();
    link.readBack = 0;
    link.readBackIssued = 0;
    parts.transferPanel->hide();
    page->okButton()->setEnabled(okWasEnabled);
    if (written) {
        if (parts.pages->isVisible())
            closePage();
        if (readBack && parts.notice)
            parts.notice(report);
        return;
    }
    const bool kept = parts.pages->isVisible();
    unconfirmedEdits = kept;
    // Shown from the event loop, so the reply handler that settled the check returns first.
    const QString text = report + (kept ? QStringLiteral("\nA página continua aberta com as alterações; "
                                                         "confira e tente \"Ok\" de novo.")
                                        : QString());
    QTimer::singleShot(0, this, [text] { ErrorReport::show(text); });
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
    if (sequence.running())
        check.sentClock();
}

void TParameterEditor::Button10Click()
{
    if (!link.linkOpen)
        return;
    if (page->maintenanceTick()->isChecked()) {
        page->maintenanceTick()->setChecked(false);
        parts.controller().writeSingleRegister(R::maintenanceMark, R::maintenanceMarkValue,
                                               TWritePurpose::maintenance);
        if (sequence.running())
            check.sentMark(link.reg(R::hoursToMaintenance), link.reg(R::maintenanceInterval) & 0x7FFF);
    }
    link.pollState = TPollState::statusWithoutCode;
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
