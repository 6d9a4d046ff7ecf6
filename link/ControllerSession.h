#pragma once
// One controller on a link: its unit address, its register image, the poll
// cycle that keeps the image, where the replies come in (with the watchdog
// that notices a controller gone silent) and the communication password. A
// front end opens one per controller it watches; several may share one link
// (units on one line or behind one gateway), each taking only its own unit's
// outcomes. Headless: what a window shows of it is the window's business.
#include "link/CommunicationPasswordCheck.h"
#include "link/ControllerLink.h"
#include "link/LinkState.h"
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

private:
    void tick();
    // TPollEvents
    void startParameterDecode() override {}
    void checkCommunicationPassword() override;
    void applyPanelVariant(std::uint16_t modelCode) override { m_model = modelCode; }

    TControllerLink& m_link;
    std::uint8_t m_unit;
    TLinkState m_state;
    TCommunicationPasswordCheck m_password;
    TReplyIntake m_intake;
    QTimer m_timer;
    std::optional<std::uint16_t> m_code;
    std::uint16_t m_model = 0;
    bool m_passwordRefused = false;
    std::uint64_t m_sent = 0;
    std::uint64_t m_valid = 0;
};
