#pragma once
// One row of the traffic monitor: a frame seen on the link, described in the
// monitor's columns (time, direction, unit, function, registers, response
// time, meaning, hex bytes). A row keeps only the frame's bytes and what it answers; the texts
// are made when asked for, so a long log costs little until it is shown.
#include "link/FrameEvent.h"
#include "link/FrameView.h"

#include <QString>

#include <cstdint>
#include <vector>

class TFrameDescription {
public:
    // Which of the monitor's filters a row falls under.
    enum class TCategory : std::uint8_t { request, reply, error };

    // The request a reply answers, as far as the row needs it.
    struct TRequest {
        std::uint8_t function = 0; // 0: unknown
        std::uint16_t first = 0;
        std::uint16_t count = 0;   // registers read or written; the value of a function 6
        std::vector<std::uint8_t> bytes; // as sent, to recognise its echo
        std::uint8_t unit = 0;
        qint64 timeMs = -1; // when it was sent; -1: no request seen yet
    };

    // The rows of one event: a request or a time-out makes one; bytes heard
    // make one row per frame found in them (a TCP read may hold several, or
    // the rest of one begun in the previous read: 'carry' holds that part
    // between two reads), then one for any bytes left over.
    static std::vector<TFrameDescription> describe(const TFrameEvent& event, const TRequest& request,
                                                   std::vector<std::uint8_t>* carry = nullptr);
    // What a request frame asks for, for the replies that follow it.
    static TRequest requestOf(const TFrameEvent& sent);

    // The Portuguese name of a Modbus exception code.
    static QString exceptionName(std::uint8_t code);

    // A whole, valid frame heard from the unit 'request' went to.
    bool wholeReplyOf(const TRequest& request) const;
    // ...of its function and, for a read, its size: what could be its answer.
    bool answers(const TRequest& request) const;
    // 'reply' is of the shape of an answer to 'function' (for a read, of 'count' words).
    static bool answersShape(const TFrameView& reply, std::uint8_t function, std::uint16_t count);
    // It came when no request waited for it: after its request's time-out, or
    // after the reply that answered it. Shown as such, and as an error.
    void setLate() { m_late = true; }
    bool late() const { return m_late; }
    // A whole, valid frame heard from a unit other than the one asked: on a
    // shared line it is not our answer, whatever it holds.
    bool fromOtherUnit() const;
    // Milliseconds from the request in force to these bytes, or to its
    // time-out; -1 for a request or when none was seen.
    qint64 elapsedMs() const { return m_elapsedMs; }
    // The words of a read reply that answers its request, with the first
    // register they hold; empty for every other row.
    std::vector<std::uint16_t> readWords(std::uint16_t* firstRegister) const;

    qint64 timeMs() const { return m_timeMs; }
    TFrameKind kind() const { return m_kind; }
    TCategory category() const;
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    // Memory the row holds, for the log's bound.
    std::size_t heldBytes() const { return sizeof *this + m_bytes.capacity(); }

    QString timeText() const; // local time, hh:mm:ss.zzz
    QString direction() const;
    QString unit() const;
    QString function() const;
    QString registers() const;
    QString elapsed() const;
    QString hex() const;
    QString meaning() const;
    // Every column, separated by tabs.
    QString line() const;

    enum TColumn : int {
        timeColumn,
        directionColumn,
        unitColumn,
        functionColumn,
        registersColumn,
        elapsedColumn,
        meaningColumn,
        hexColumn,
        columnCount
    };
    static QString columnTitle(int column);
    QString column(int column) const;

private:
    // A frame (or what is left of one), or our own request heard back.
    enum class TPiece : std::uint8_t { frame, echo };

    TFrameView view() const;
    QString frameMeaning() const;

    qint64 m_timeMs = 0;
    TFrameKind m_kind = TFrameKind::sent;
    TFraming m_framing = TFraming::rtu;
    TPiece m_piece = TPiece::frame;
    TFrameView::TCheck m_check = TFrameView::TCheck::notAFrame;
    bool m_exception = false;
    bool m_late = false;
    std::uint8_t m_requestFunction = 0;
    std::uint8_t m_requestUnit = 0;
    // Of a whole frame heard, kept from its parse: the log asks of every
    // reply whether it answers, and parsing it again would check its CRC again.
    std::uint8_t m_unit = 0;
    std::uint8_t m_function = 0;
    std::int16_t m_byteCount = -1; // the first data byte (a read reply's byte count); -1: none
    qint64 m_elapsedMs = -1;
    std::uint16_t m_requestFirst = 0;
    std::uint16_t m_requestCount = 0;
    std::vector<std::uint8_t> m_bytes;
};
