#pragma once
// One controller on a link: its unit address, its register image, the poll
// cycle that keeps the image, where the replies come in (with the watchdog
// that notices a controller gone silent) and the communication password. A
// front end opens one per controller it watches; several may share one link
// (units on one line or behind one gateway), each taking only its own unit's
// outcomes. Headless: what a window shows of it is the window's business.
// A window that shows one unit drives a session too, with a few more doors:
// it paces the poll with its own timer, hears the poll's consequences (the
// parameter decode, the password dialog, the model's panel, redraws) and
// edits the image for the parameter page's writes.
#include "link/CommunicationPasswordCheck.h"
#include "link/ControllerLink.h"
#include "link/LinkState.h"
#include "link/PollCycle.h"
#include "link/PollEvents.h"
#include "link/ReplyIntake.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class TControllerSession : public QObject, private TPollEvents {
    Q_OBJECT
public:
    TControllerSession(TControllerLink& link, std::uint8_t unit, QObject* parent = nullptr);
    ~TControllerSession() override;

    // The code given when the controller asks for its communication password
    // (none: the session stops there, refused).
    void setCommunicationCode(std::optional<std::uint16_t> code) { m_code = code; }
    void setPollIntervalMs(int ms);
    int pollIntervalMs() const { return m_timer.interval(); }

    // Polls from now on, one step per interval, while the link is open; the
    // first step leaves at once. stop() ends the polling; the image stays.
    void start();
    void stop();
    bool running() const { return m_state.linkOpen; }

    // A read's outcome on the link: taken when it is this unit's (true).
    bool take(std::uint8_t unit, std::uint16_t first, const TLinkOutcome& outcome);
    // The only session on its link takes the link's read outcomes itself.
    void listenToLink();

    std::uint8_t unit() const { return m_unit; }
    // The session moves to another link or unit (the window's panel put on a
    // unit of the registry) while its link is closed: its image, and whatever
    // holds on to it, stay; the next connection starts it afresh.
    void rebind(TControllerLink& link, std::uint8_t unit);
    const TLinkState& state() const { return m_state; }
    // The controller stopped answering the poll: the image is old.
    bool valuesOld() const { return m_intake.silent(); }
    // ...because it refuses the poll with this exception (0: it is silent).
    std::uint8_t refusedWith() const { return m_intake.refusedWith(); }
    const QDateTime& lastValidReply() const { return m_intake.lastValidReply(); }
    // The model its status names (2: R47 Pmo, 4: R47 Solvane; 0 before the first).
    std::uint16_t modelCode() const { return m_model; }
    // The controller asked for a communication password the session could not give.
    bool passwordRefused() const { return m_passwordRefused; }
    std::uint64_t pollsSent() const { return m_sent; }
    std::uint64_t validReplies() const { return m_valid; }

    // A valid poll reply has been stored in the image.
    std::function<void()> onStored;
    // The values went old, or came back live.
    std::function<void(TReplyWatchdog::TChange)> onWatchdogChanged;

    // ---- For a front end that shows the unit and paces the poll itself.

    // The serial line's rules: replies are stored register by register (see
    // TReplyIntake::TStoring), and a refused password drops the line without
    // a word. Off: the gateway's (a block per reply, the refusal explained).
    void setSerialLine(bool serial);
    bool serialLine() const { return m_serialLine; }
    // The poll's consequences go to `events` (none: the session's own
    // handling): the parameter decode, the password check (run by `events`
    // through passwordCheck(), with its own dialog), the model's panel and
    // the read-backs. The session still notes the model.
    void setPollEvents(TPollEvents* events) { m_events = events; }
    // The communication password check on this unit's image.
    TCommunicationPasswordCheck& passwordCheck() { return *m_password; }
    // The image as the parameter page edits it (the codes it enters, the
    // block it writes, the reads it asks for before the poll goes on).
    TLinkState& mutableState() { return m_state; }

    // The link opened, or closed, while the front end paces the poll: the
    // image and the watchdog start over; no timer of the session's runs.
    void linkOpened();
    void linkClosed();
    // One poll step at the front end's pace: the request of this step, sent
    // through `through` (the link in force, which may stand in for the
    // session's own), or none while the link is closed. What the link throws
    // reaches the caller.
    std::optional<TPollRequest> pollStep(TControllerLink& through);
    // A poll request is about to leave (the front end hides what it no longer shows).
    std::function<void(const TPollRequest&)> onPollLeaving;

    // See TReplyWatchdog::setSilentAfterMs.
    void setSilentAfterMs(qint64 ms) { m_intake.setSilentAfterMs(ms); }
    // The serial client counted its failed attempts up to its limit.
    void markSilent() { m_intake.markSilent(); }
    // The time a valid reply counts as received: now, or a replay's recorded time.
    void setClock(std::function<QDateTime()> clock) { m_intake.clock = std::move(clock); }
    // Replies have been stored while the live block is polled, or a serial
    // read ended (its rules redraw whatever the outcome): the panel is due.
    std::function<void()> onPanelDue;

private:
    void tick();
    // TPollEvents
    void startParameterDecode() override;
    void checkCommunicationPassword() override;
    void applyPanelVariant(std::uint16_t modelCode) override;
    void readBackArrived(std::uint8_t block) override;

    TControllerLink* m_link;
    std::uint8_t m_unit;
    TLinkState m_state;
    std::optional<TCommunicationPasswordCheck> m_password;
    TReplyIntake m_intake;
    QTimer m_timer;
    std::optional<std::uint16_t> m_code;
    std::uint16_t m_model = 0;
    bool m_passwordRefused = false;
    bool m_serialLine = false;
    TPollEvents* m_events = nullptr;
    std::uint64_t m_sent = 0;
    std::uint64_t m_valid = 0;
};
