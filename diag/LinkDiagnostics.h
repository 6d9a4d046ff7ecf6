#pragma once
// Works out, from what the link saw, why it is not working and what to check:
// a port that would not open, a gateway that refused or closed, and, on an open
// link, what came back instead of the replies (nothing, our own request, another
// unit, damaged frames, the other framing). Counters of the link since it
// opened. Fed by the window with its frame events and its link failures.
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
        echo,       // our own request came back
        otherUnit,  // another unit answered
        badCheck,   // frames with a wrong CRC or LRC
        garbled,    // bytes that make no frame
        asciiOnRtu,
        rtuOnAscii,
        refused,    // the controller answers every request with an exception
    };

    struct TCounters {
        std::uint64_t requests = 0;
        std::uint64_t replies = 0;    // valid replies of our unit, exceptions apart
        std::uint64_t timeouts = 0;   // requests the link gave up waiting for
        std::uint64_t crcErrors = 0;  // frames heard whose CRC or LRC does not hold
        std::uint64_t exceptions = 0; // exception replies of our unit
    };

    // Requests without a valid reply, in a row, before the silence or the
    // damage is called a fault: the same count after which the window marks
    // the panel's values as old, so both say it at the same moment.
    static const int failuresBeforeFinding;

    explicit TLinkDiagnostics(std::uint8_t unit = 1, bool tcp = false);

    void setLink(bool tcp) { m_tcp = tcp; }
    // The counters count from here.
    void linkOpened();
    // Closed on purpose or after a failure (which comes separately).
    void linkClosed();
    void failed(const TLinkFailure& failure);
    void frame(const TFrameEvent& event);

    TFinding finding() const { return m_finding; }
    // The finding is something wrong.
    bool fault() const { return m_finding != TFinding::none && m_finding != TFinding::ok; }
    const TCounters& counters() const { return m_counters; }
    bool linkOpen() const { return m_open; }

    // One short line, for the status bar.
    QString summary() const;
    // What was seen, in a sentence or two.
    QString explanation() const;
    // What to check, most likely first.
    QStringList checks() const;

    // The group owning a device file, or an empty text.
    static QString deviceGroup(const QString& path);

private:
    using TKind = TReplyClassifier::TKind;
    void closeRequest();
    void outcome(const TReplyClassifier::TResult& result);
    void decide();

    std::uint8_t m_unit;
    bool m_tcp;
    bool m_open = false;
    TFinding m_finding = TFinding::none;
    TCounters m_counters;
    TLinkFailure m_failure;
    QString m_group; // of a port we may not open

    bool m_pending = false;
    std::vector<std::uint8_t> m_request;
    std::vector<std::uint8_t> m_heard;
    TFraming m_framing = TFraming::rtu;

    int m_failuresInARow = 0;
    int m_exceptionsInARow = 0;
    std::uint8_t m_lastException = 0;
    std::uint8_t m_otherUnit = 0;
    // How often each kind of failure was seen since the last valid reply.
    std::array<int, 10> m_evidence{};
};
