#pragma once
// Finds the controllers on one line: asks every unit address of a range for
// the head of its status block, with a short time-out, at the line's own
// settings and, when asked, at others too (a serial port is reopened at each).
// Driven by the event loop; it never blocks, tells its progress and can be
// cancelled at any time.
//
// A plain time-out hides the faults a user most needs named, so what was heard
// when no valid reply came is classified too: our own request echoed by the
// adapter (the scan then goes on skipping the echo), a reply under another
// unit's address (a controller that answers late, or one answering under an
// address other than the one it listens to), the other framing on the line,
// and damaged bytes (a controller at other line settings).
#include "link/ControllerLink.h"
#include "link/ControllerRegisters.h"
#include "link/FrameBus.h"
#include "link/LinkDescription.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TLineScanner : public QObject {
    Q_OBJECT
public:
    // One way of speaking on a serial line.
    struct TLineSetting {
        std::uint32_t baud = 19200;
        TParityScheme parity = psNone;
        TDataBits dataBits = db8;
        TStopBits stopBits = sb1;
        TTransmissionMode framing = tmRTU;

        bool operator==(const TLineSetting&) const = default;
        static TLineSetting of(const TLinkDescription& line);
        void applyTo(TLinkDescription& line) const;
        // "19200 8N1 RTU".
        QString text() const;
        // 'N', 'E' or 'O'.
        char parityLetter() const;
    };

    // A unit that answered.
    struct TFound {
        std::uint8_t address = 0;
        // Non-zero: a device answered, but refused the status block with this
        // exception; it is no R47 controller, and the fields below stay empty.
        std::uint8_t exceptionCode = 0;
        std::uint16_t modelCode = 0;   // 32501: 2 R47 Pmo, 4 R47 Solvane
        QString modelName;
        std::uint16_t modelNumber = 0; // 32502
        // As the controller's display shows it ("R4771201042"); empty when it has none.
        QString seriesNumber;
        TLineSetting setting;     // the settings it answered at (serial)
        bool tcp = false;         // behind a gateway: no settings of ours
        bool echoingLine = false; // it answered behind an adapter that echoes our requests

        bool isController() const { return exceptionCode == 0; }
    };

    // Something heard that was no valid reply of the unit asked.
    struct TClue {
        enum class TKind : std::uint8_t {
            echo,         // our own request came back: the adapter echoes (the scan skips it from then on)
            otherFraming, // the other framing (ASCII on RTU, or RTU on ASCII) was heard
            damaged,      // bytes that make no valid frame: often a unit at other line settings
            lateReply,    // a unit's reply came after its time-out; asked again with a longer one, it answered
            otherAddress, // a reply carried another unit's address, and that unit itself does not answer
            otherUnit,    // a reply from a unit outside the range, or from one already found
        };
        TKind kind = TKind::damaged;
        TLineSetting setting;
        bool tcp = false;
        std::uint8_t asked = 0;     // the unit asked (the first time it was heard)
        std::uint8_t heardUnit = 0; // lateReply, otherAddress, otherUnit: the address the reply carried
        int times = 1;              // how often it was heard at this setting

        // In words, for logs and r47ctl.
        QString text() const;
    };

    enum class TEnd : std::uint8_t { complete, cancelled, failed };

    // The head of the status block: model code (32501), model number, day
    // count, a word unused here, and the number of the series line (32505).
    // One short read proves a controller and names it.
    static constexpr std::uint16_t probeFirst = ControllerRegisters::statusFirst;
    static constexpr std::uint16_t probeCount = 5;
    // How long a unit whose reply came late is waited for when asked again:
    // the program's usual reply time-out.
    static constexpr int slowReplyTimeoutMs = 1000;

    explicit TLineScanner(QObject* parent = nullptr);
    ~TLineScanner() override;

    // The line: a gateway, or a serial port whose own settings are tried first.
    void setLine(const TLinkDescription& line) { m_line = line; }
    void setAddresses(std::uint8_t first, std::uint8_t last);
    void setReplyTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Settings tried after the line's own, on a serial port (a gateway's
    // serial side is set on the gateway). Duplicates are tried once.
    void setOtherSettings(std::vector<TLineSetting> settings) { m_others = std::move(settings); }
    // The usual settings of a Modbus line, the most common first: RTU with
    // eight data bits and ASCII with seven, every parity, 19200 and 9600 baud
    // then the others.
    static std::vector<TLineSetting> usualSettings();

    // Starts the scan; what an earlier scan found is forgotten.
    void start();
    // Ends the scan soon (never inside this call): finished(cancelled) follows,
    // and what was found so far stays in found().
    void cancel();
    bool isRunning() const { return m_phase != TPhase::idle; }

    const std::vector<TFound>& found() const { return m_found; }
    const std::vector<TClue>& clues() const { return m_clues; }
    // Why the line would not open or was lost (finished(failed)).
    const TLinkFailure& failure() const { return m_failure; }
    bool lineLost() const { return m_lost; }
    int done() const { return m_done; }
    int total() const { return m_total; }
    // The settings tried, in order (the line's own first).
    const std::vector<TLineSetting>& plan() const { return m_plan; }

    static QString modelName(std::uint16_t modelCode);
    // The series number as the display shows it, from the five words read.
    static QString seriesNumber(const std::vector<std::uint16_t>& head);

signals:
    // Addresses dealt with so far, of all the settings.
    void progress(int done, int total);
    // The scan moved on to the next setting (index into plan()).
    void settingStarted(int index);
    void unitFound(const TLineScanner::TFound& unit);
    void clueFound(const TLineScanner::TClue& clue);
    void finished(TLineScanner::TEnd end);

private:
    // The pass over the range at one setting, then the units heard under
    // their own address while another was asked, again with a longer time-out.
    enum class TPhase : std::uint8_t { idle, asking, rechecking };

    // A reply under another unit's address, until that unit is asked again.
    struct TForeign {
        std::uint8_t asked = 0;
        std::uint8_t heardUnit = 0;
        int times = 1;
    };

    void beginSetting();
    void openLink(int timeoutMs);
    void dropLink();
    void linkStateChanged(TLinkOpenState state);
    void askNext();
    void ask(std::uint8_t unit);
    void readDone(std::uint8_t unit, const TLinkOutcome& outcome);
    // Names what was heard instead of a valid reply; true when the line was
    // found to echo and the link is being reopened to skip it.
    bool heardNothingValid(std::uint8_t unit, const TLinkOutcome& outcome);
    void foreignReply(std::uint8_t asked, std::uint8_t heardUnit);
    void rechecked(std::uint8_t unit, bool answered);
    void frameSeen(const TFrameEvent& event);
    void nextSetting();
    void finish(TEnd end);
    // Runs step on the event loop, never inside a link's own callback; a step
    // of a scan that has ended since does nothing.
    void later(std::function<void()> step);
    void addClue(TClue::TKind kind, std::uint8_t asked, std::uint8_t heardUnit, int times = 1);
    bool isFound(std::uint8_t address) const;
    bool isSerial() const { return !m_line.isTcp(); }
    const TLineSetting& setting() const { return m_plan[static_cast<std::size_t>(m_settingIndex)]; }

    TLinkDescription m_line;
    std::uint8_t m_first = 1;
    std::uint8_t m_last = 247;
    int m_timeoutMs = 100;
    std::vector<TLineSetting> m_others;

    std::vector<TLineSetting> m_plan;
    int m_settingIndex = 0;
    TPhase m_phase = TPhase::idle;
    std::unique_ptr<TControllerLink> m_link;
    bool m_linkReady = false;  // the link in force has opened
    TFrameBus m_bus;
    bool m_echo = false;       // the link skips an echo of its request
    std::uint8_t m_next = 1;   // the next address of the pass
    std::uint8_t m_asked = 0;  // the address whose outcome is awaited (0: none)
    std::vector<std::uint8_t> m_request; // the request of that address as sent
    std::vector<std::uint8_t> m_heard;   // and every byte heard since
    // Units heard replying under their address while another was asked, to
    // ask again with a longer time-out at the end of the setting's pass.
    std::vector<TForeign> m_foreign;
    std::size_t m_recheckIndex = 0;
    std::vector<TFound> m_found;
    std::vector<TClue> m_clues;
    TLinkFailure m_failure;
    bool m_lost = false;
    int m_done = 0;
    int m_total = 0;
    // Bumped by every start and end: a step queued for an earlier scan does nothing.
    unsigned m_generation = 0;
};
