#pragma once
// One user's link on a shared line (TSharedLine): a whole TControllerLink
// that its owner opens, closes and sends through as if the line were its
// own, so a controller session needs nothing new to share one. It hears the
// outcomes of its own requests only; what others asked on the line comes to
// onOthersReadDone, and onLineIdle says when nobody has a request waiting (a
// background poll that must give way sends then). Its state follows the
// line's while it wants the line open; closing it closes the line only when
// no other user wants it.
#include "link/ControllerLink.h"

#include <functional>
#include <memory>

class TSharedLine;

class TLineUser : public TControllerLink {
public:
    // Sends the calls without a unit to 'unit'.
    TLineUser(std::shared_ptr<TSharedLine> line, std::uint8_t unit);
    ~TLineUser() override;
    TLineUser(const TLineUser&) = delete;
    TLineUser& operator=(const TLineUser&) = delete;

    void readHoldingRegisters(std::uint16_t first, std::uint16_t count) override;
    void writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose) override;
    void writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                TWritePurpose purpose) override;
    // Forgets this user's writes still waiting: their outcomes, when they
    // come, are no longer told to it.
    void forgetPendingWrites() override;
    int replyTimeoutMs() const override;
    std::uint8_t ownUnit() const override { return m_unit; }
    void send(const TLinkRequest& request) override;
    using TControllerLink::readHoldingRegisters;
    using TControllerLink::writeMultipleRegisters;
    using TControllerLink::writeSingleRegister;

    void open() override;
    void close() override;
    void abort() override;
    // The line's one frame bus: the last user to set one has it.
    void setFrameBus(TFrameBus* bus) override;
    bool asciiFraming() const override;

    TSharedLine& line() { return *m_line; }
    const TSharedLine& line() const { return *m_line; }
    bool wantsOpen() const { return m_wantsOpen; }
    // This user's requests not ended yet.
    std::size_t pending() const;

    // A read that another user of the line asked for ended.
    std::function<void(std::uint8_t unit, std::uint16_t first, std::uint16_t count, const TLinkOutcome&)>
        onOthersReadDone;
    // No request of any user waits on the line.
    std::function<void()> onLineIdle;

private:
    friend class TSharedLine;
    // From the line: one of this user's requests ended.
    void ownReadDone(std::uint8_t unit, std::uint16_t first, std::uint16_t count, const TLinkOutcome& outcome);
    // 'older': the older callbacks hear it too (not for a write that never left a closed link).
    void ownWriteDone(std::uint8_t unit, TWritePurpose purpose, const TLinkOutcome& outcome, bool older);
    void othersReadDone(std::uint8_t unit, std::uint16_t first, std::uint16_t count, const TLinkOutcome& outcome);
    void lineIdle();
    // The line's link changed state; followed while this user wants it open.
    void follow(TLinkOpenState state);
    void leave(bool abort);

    std::shared_ptr<TSharedLine> m_line;
    // False once the user is gone: a callback that let it go is not followed by more.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::uint8_t m_unit;
    bool m_wantsOpen = false;
};
