#pragma once
// Works out, from what the link saw, why it is not working and what to check:
// a port that would not open, a gateway that refused or closed, and, on an open
// link, what came back instead of the replies (nothing, our own request, another
// unit, damaged frames, the other framing, replies too late). Counters of the
// link since it opened, one outcome per request. Fed by the window with its
// frame events, its link failures and its reply watchdog's verdict, which it
// never contradicts.
#include "link/FrameEvent.h"
#include "link/LinkFailure.h"
#include "link/ReplyClassifier.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class TLinkDiagnostics {
public:
    enum class TFinding : std::uint8_t {
        none,       // nothing to say: no link yet, or it was closed on purpose
        ok,         // the controller answers
        portMissing,
        portBusy,
        permissionDenied,
        portError,
        connectionRefused,
        connectionTimeout,
        connectionFailed,
        peerClosed,
        silence,    // no byte came back
        echo,       // our own request came back, and nothing after it
        echoBeforeReply, // our request came back, then the reply, on a link not set up for the echo
        otherUnit,  // another unit answered
        badCheck,   // frames with a wrong CRC or LRC
        garbled,    // bytes that make no frame
        asciiOnRtu,
        rtuOnAscii,
        refused,    // the controller answers every request with an exception
        late,       // the replies come after their requests timed out
    };

    // One outcome per request, so that the requests add up:
    // requests = replies + exceptions + invalid + crcErrors + otherUnit
    //            + timeouts (+ 1 while one still waits).
    // Late replies answer requests already counted as timed out.
    struct TCounters {
        std::uint64_t requests = 0;
        std::uint64_t replies = 0;    // valid replies of our unit, exceptions apart
        std::uint64_t exceptions = 0; // exception replies of our unit
        std::uint64_t invalid = 0;    // our echo, a frame cut short, bytes that make no frame
        std::uint64_t crcErrors = 0;  // frames whose CRC or LRC does not hold
        std::uint64_t otherUnit = 0;  // requests another unit answered, and ours did not
        std::uint64_t timeouts = 0;   // requests that got no byte back in time
        std::uint64_t late = 0;       // replies of our unit that came with no request waiting
    };

    // Requests without a valid reply, in a row, before the silence or the
    // damage is called a fault: the same count after which the window marks
    // the panel's values as old, so both say it at the same moment.
    static const int failuresBeforeFinding;

    explicit TLinkDiagnostics(std::uint8_t unit = 1, bool tcp = false);

    void setLink(bool tcp) { m_tcp = tcp; }
    // The link takes a reply that follows our own request's echo (the serial
    // master's "Echo Query Before Reply"; a TCP gateway's replies are always
    // found after it). Without it, such a reply is refused, and named.
    void setEchoExpected(bool on) { m_echoExpected = on; }
    bool echoExpected() const { return m_echoExpected; }
    // The counters count from here.
    void linkOpened();
    // Closed on purpose or after a failure (which comes separately).
    void linkClosed();
    void failed(const TLinkFailure& failure);
    void frame(const TFrameEvent& event);
    // The window's reply watchdog made the values old, or live again: while
    // they are old the link is never called good.
    void valuesOld(bool old);

    TFinding finding() const { return m_finding; }
    // The finding is something wrong.
    bool fault() const { return m_finding != TFinding::none && m_finding != TFinding::ok; }
    const TCounters& counters() const { return m_counters; }
    // A request has left and its outcome is not known yet.
    bool waiting() const { return m_pending; }
    bool linkOpen() const { return m_open; }
    // The remedy is to switch the serial master's echo setting on.
    bool offersEchoSetting() const { return m_finding == TFinding::echoBeforeReply && !m_tcp; }

    // One short line, for the status bar.
    QString summary() const;
    // What was seen, in a sentence or two.
    QString explanation() const;
    // What to check, most likely first.
    QStringList checks() const;

    // The group owning a device file, or an empty text.
    static QString deviceGroup(const QString& path);

private:
    // What the bytes heard after one request came to.
    enum class TOutcome : std::uint8_t {
        nothing, reply, exception, echo, echoBeforeReply, asciiOnRtu, rtuOnAscii, otherUnit, badCheck, garbled,
    };
    struct THeard {
        TOutcome outcome = TOutcome::nothing;
        bool answered = false;   // our unit's valid reply (or exception) is among them
        std::size_t used = 0;    // bytes up to the end of that reply
        std::uint8_t unit = 0;   // another unit that answered
        std::uint8_t exceptionCode = 0;
        int late = 0;            // our unit's replies of another shape: late answers to earlier requests
    };
    THeard scan(const std::vector<std::uint8_t>& heard, bool afterRequest) const;
    void closeRequest();
    void outcome(const THeard& heard);
    void unsolicited(const std::vector<std::uint8_t>& bytes);
    void decide();

    std::uint8_t m_unit;
    bool m_tcp;
    bool m_echoExpected = false;
    bool m_open = false;
    bool m_valuesOld = false;
    TFinding m_finding = TFinding::none;
    TCounters m_counters;
    TLinkFailure m_failure;
    QString m_group; // of a port we may not open

    bool m_pending = false;
    std::vector<std::uint8_t> m_request;
    std::vector<std::uint8_t> m_heard;
    TFraming m_framing = TFraming::rtu;

    int m_failuresInARow = 0;
    std::uint64_t m_answers = 0; // valid replies and exceptions since the link opened
    std::uint8_t m_lastException = 0;
    std::uint8_t m_otherUnit = 0;
    // What was seen since the last valid reply, by the finding it points at.
    std::array<int, 32> m_evidence{};
};
