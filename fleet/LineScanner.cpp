/*
 * Scans a line as a chain of steps posted on the event loop through later(). start plans the
 * settings, beginSetting opens a link per setting, the link's open state triggers askNext, ask
 * sends one probe read, and readDone records a find or, through heardNothingValid and the bytes
 * the frame bus saw, a clue, then queues the next ask. After a pass over the range, units heard
 * under their own address are asked again with a longer time-out before nextSetting. m_generation
 * ties each queued step to the scan that queued it.
 */
#include "fleet/LineScanner.h"

#include "link/LinkFactory.h"
#include "link/ReplyClassifier.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>

namespace {
TFraming framingOf(TTransmissionMode mode)
{
    // Only ASCII is told apart for the classifier; every other mode is treated as RTU.
    return mode == tmASCII ? TFraming::ascii : TFraming::rtu;
}
} // namespace

// ---------------------------------------------------------------- settings

TLineScanner::TLineSetting TLineScanner::TLineSetting::of(const TLinkDescription& line)
{
    return TLineSetting{line.baud, line.parity, line.dataBits, line.stopBits, line.framing};
}

void TLineScanner::TLineSetting::applyTo(TLinkDescription& line) const
{
    line.baud = baud;
    line.parity = parity;
    line.dataBits = dataBits;
    line.stopBits = stopBits;
    line.framing = framing;
}

char TLineScanner::TLineSetting::parityLetter() const
{
    // Any parity other than even or odd is shown as none.
    return parity == psEven ? 'E' : parity == psOdd ? 'O' : 'N';
}

QString TLineScanner::TLineSetting::text() const
{
    return QStringLiteral("%1 %2%3%4 %5")
        .arg(baud)
        .arg(dataBits == db7 ? 7 : 8)
        .arg(QChar::fromLatin1(parityLetter()))
        .arg(stopBits == sb2 ? 2 : 1)
        .arg(framing == tmASCII ? QStringLiteral("ASCII") : QStringLiteral("RTU"));
}

std::vector<TLineScanner::TLineSetting> TLineScanner::usualSettings()
{
    std::vector<TLineSetting> settings;
    // Seven baud rates, each with three RTU and three ASCII settings, give 42 settings, 19200 and
    // 9600 first.
    for (const std::uint32_t baud : {19200u, 9600u, 38400u, 57600u, 115200u, 4800u, 2400u}) {
        for (const TParityScheme parity : {psNone, psEven, psOdd})
            settings.push_back(TLineSetting{baud, parity, db8, sb1, tmRTU});
        // ASCII characters need seven bits; 7E1 is the usual ASCII line.
        for (const TParityScheme parity : {psEven, psNone, psOdd})
            settings.push_back(TLineSetting{baud, parity, db7, sb1, tmASCII});
    }
    return settings;
}

QString TLineScanner::TClue::text() const
{
    // A clue behind a gateway has no line settings of ours, so it names the gateway instead.
    const QString at = tcp ? QStringLiteral("behind the gateway") : QStringLiteral("at ") + setting.text();
    const QString often = times > 1 ? QStringLiteral(" (%1 times)").arg(times) : QString();
    switch (kind) {
    case TKind::echo:
        return QStringLiteral("our own request came back %1 (asking unit %2): the adapter echoes what it sends; "
                              "the scan skips the echo from then on")
            .arg(at)
            .arg(asked);
    case TKind::otherFraming:
        return QStringLiteral("the other framing was heard %1 (asking unit %2)%3: a controller may speak %4")
            .arg(at)
            .arg(asked)
            .arg(often, setting.framing == tmASCII ? QStringLiteral("RTU") : QStringLiteral("ASCII"));
    case TKind::damaged:
        return QStringLiteral("damaged bytes came %1 (asking unit %2)%3: a controller at other line settings, or "
                              "noise on the line")
            .arg(at)
            .arg(asked)
            .arg(often);
    case TKind::lateReply:
        return QStringLiteral("unit %1 answered after the time-out %2; asked again with %3 ms it answered: give a "
                              "longer time-out")
            .arg(heardUnit)
            .arg(at)
            .arg(slowReplyTimeoutMs);
    case TKind::otherAddress:
        return QStringLiteral("asking unit %1 %2, a reply came from unit %3%4, and unit %3 itself does not answer: "
                              "a controller answers under another address than the one it listens to")
            .arg(asked)
            .arg(at)
            .arg(heardUnit)
            .arg(often);
    case TKind::otherUnit:
        return QStringLiteral("asking unit %1 %2, a reply came from unit %3%4")
            .arg(asked)
            .arg(at)
            .arg(heardUnit)
            .arg(often);
    }
    // A kind outside the enum's values gives an empty text.
    return {};
}

QString TLineScanner::modelName(std::uint16_t modelCode)
{
    switch (modelCode) {
    case 2: return QStringLiteral("R47 Pmo");
    case 4: return QStringLiteral("R47 Solvane");
    default: return QStringLiteral("model %1").arg(modelCode);
    }
}

QString TLineScanner::seriesNumber(const std::vector<std::uint16_t>& head)
{
    if (head.size() < probeCount)
        return {};
    const std::uint16_t model = head[0];
    const std::uint16_t number = head[1];
    const std::uint16_t line = head[4];
    if (number == 0 && line == 0)
        return {};
    // The display's page of the series line: five digits after the model number.
    const QString digits = QStringLiteral("%1").arg(line, 5, 10, QChar(u'0'));
    // Models below 3 get the plain form; model 4 with the same words gives "R47S71-01042".
    return model < 3 ? QStringLiteral("R47") + QString::number(number) + digits
                     : QStringLiteral("R47S") + QString::number(number) + u'-' + digits;
}

// ---------------------------------------------------------------- the scan

TLineScanner::TLineScanner(QObject* parent)
    : QObject(parent)
{
    // Every link the scan opens is set on this bus, so frameSeen gets the raw bytes of whichever
    // link is in force.
    m_bus.subscribe([this](const TFrameEvent& event) { frameSeen(event); });
}

TLineScanner::~TLineScanner()
{
    // Bumping first makes any step still queued find a different generation and do nothing.
    ++m_generation;
    dropLink();
}

void TLineScanner::setAddresses(std::uint8_t first, std::uint8_t last)
{
    // first is kept in 1..247, and last is never below first: 0..300 becomes 1..247, and 10..5
    // becomes 10..10.
    m_first = std::clamp<std::uint8_t>(first, 1, 247);
    m_last = std::clamp<std::uint8_t>(last, m_first, 247);
}

void TLineScanner::later(std::function<void()> step)
{
    // The generation is taken now; the step runs only if no start or finish has happened since and
    // the scan is still running.
    const unsigned generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, step = std::move(step)] {
            if (generation == m_generation && isRunning())
                step();
        },
        Qt::QueuedConnection);
}

void TLineScanner::start()
{
    if (isRunning())
        return;
    ++m_generation;
    m_found.clear();
    m_clues.clear();
    m_foreign.clear();
    m_failure = TLinkFailure{};
    m_lost = false;
    // The line's own settings always come first; others are added only on a serial port, each
    // once.
    m_plan = {TLineSetting::of(m_line)};
    if (isSerial()) {
        for (const TLineSetting& s : m_others)
            if (std::find(m_plan.begin(), m_plan.end(), s) == m_plan.end())
                m_plan.push_back(s);
    }
    // Example: three settings over units 1..10 make 30; the subtraction is done in int, so 1..247
    // counts 247.
    m_total = static_cast<int>(m_plan.size()) * (m_last - m_first + 1);
    m_done = 0;
    m_settingIndex = 0;
    // Echo skipping starts as the line says; once detected it stays on for the later settings of
    // this scan.
    m_echo = m_line.echoQueryBeforeReply;
    m_phase = TPhase::asking;
    later([this] { beginSetting(); });
}

void TLineScanner::cancel()
{
    // Queued rather than run here, and a cancel that arrives after the scan has ended on its own
    // is dropped by the generation check.
    if (isRunning())
        later([this] { finish(TEnd::cancelled); });
}

void TLineScanner::beginSetting()
{
    m_phase = TPhase::asking;
    m_next = m_first;
    // Foreign replies belong to one setting's pass, so they are cleared with each new setting.
    m_foreign.clear();
    emit settingStarted(m_settingIndex);
    emit progress(m_done, m_total);
    openLink(m_timeoutMs);
}

void TLineScanner::openLink(int timeoutMs)
{
    // dropLink detaches the old link's callbacks before closing it, so that close does not reach
    // linkStateChanged or readDone.
    dropLink();
    TLinkDescription d = m_line;
    if (isSerial())
        setting().applyTo(d);
    d.replyTimeoutMs = timeoutMs;
    d.maxRetries = 1;
    // Each request goes to another unit than the one before: a late reply is
    // heard as its unit's, so nothing need wait for it.
    d.lateReplyWindowMs = 0;
    d.echoQueryBeforeReply = m_echo;
    m_link = TLinkFactory::make(d);
    m_link->setFrameBus(&m_bus);
    m_link->onStateChanged = [this](TLinkOpenState state) { linkStateChanged(state); };
    m_link->onReadDone = [this](std::uint8_t unit, std::uint16_t, std::uint16_t, const TLinkOutcome& outcome) {
        readDone(unit, outcome);
    };
    m_link->open();
}

void TLineScanner::dropLink()
{
    m_asked = 0;
    m_linkReady = false;
    if (!m_link)
        return;
    m_link->onStateChanged = nullptr;
    m_link->onReadDone = nullptr;
    m_link->setFrameBus(nullptr);
    m_link->close();
    m_link.reset();
}

void TLineScanner::linkStateChanged(TLinkOpenState state)
{
    // Only the first open starts asking. A close before the link ever opened is ignored; a
    // failure, or a close after opening, ends the scan as failed, and m_lost tells whether the
    // line had been open.
    if (state == TLinkOpenState::open && !m_linkReady) {
        m_linkReady = true;
        later([this] { askNext(); });
    } else if (state == TLinkOpenState::failed || (state == TLinkOpenState::closed && m_linkReady)) {
        m_failure = m_link->failure();
        // A close carries no failure from the link, so where and why are filled in here.
        if (state == TLinkOpenState::closed) {
            m_failure.where = m_line.where();
            m_failure.systemText = QStringLiteral("the line closed");
        }
        m_lost = m_linkReady;
        later([this] { finish(TEnd::failed); });
    }
}

bool TLineScanner::isFound(std::uint8_t address) const
{
    return std::any_of(m_found.begin(), m_found.end(), [address](const TFound& f) { return f.address == address; });
}

void TLineScanner::askNext()
{
    // At most one probe is in flight; without an open link, or while an outcome is still awaited,
    // nothing is sent.
    if (!m_link || !m_linkReady || m_asked != 0)
        return;
    if (m_phase == TPhase::asking) {
        // Addresses found at an earlier setting are skipped but still counted, so done() reaches
        // total() at the end.
        while (m_next <= m_last && isFound(m_next)) {
            ++m_next;
            ++m_done;
            emit progress(m_done, m_total);
        }
        if (m_next <= m_last) {
            ask(m_next);
        } else if (!m_foreign.empty()) {
            m_phase = TPhase::rechecking;
            m_recheckIndex = 0;
            openLink(slowReplyTimeoutMs);
        } else {
            nextSetting();
        }
        return;
    }
    if (m_recheckIndex < m_foreign.size())
        ask(m_foreign[m_recheckIndex].heardUnit);
    else
        nextSetting();
}

void TLineScanner::ask(std::uint8_t unit)
{
    // m_asked is set before the send so that frameSeen keeps the request's own sent frame.
    m_asked = unit;
    m_request.clear();
    m_heard.clear();
    try {
        m_link->send(TLinkRequest::read(unit, probeFirst, probeCount));
    } catch (const std::exception& e) {
        m_failure = TLinkFailure{};
        m_failure.where = m_line.where();
        m_failure.systemText = QString::fromLocal8Bit(e.what());
        m_lost = true;
        later([this] { finish(TEnd::failed); });
    }
}

void TLineScanner::frameSeen(const TFrameEvent& event)
{
    if (m_asked == 0 || event.bytes.empty())
        return;
    // A sent frame restarts the capture, so received bytes are always those heard after the
    // current request.
    if (event.kind == TFrameKind::sent) {
        m_request = event.bytes;
        m_heard.clear();
    } else if (event.kind == TFrameKind::received) {
        m_heard.insert(m_heard.end(), event.bytes.begin(), event.bytes.end());
    }
}

void TLineScanner::readDone(std::uint8_t unit, const TLinkOutcome& outcome)
{
    // An outcome for another unit, or a read never sent, leaves m_asked set, which blocks askNext
    // until the state change ends or replaces the link.
    if (unit != m_asked || outcome.kind == TLinkOutcome::TKind::notSent)
        return; // a closing link: its state change tells why
    m_asked = 0;
    // A reply counts as a controller only with exactly five words; an exception reply still marks
    // a device at that address.
    const bool answered = outcome.ok() && outcome.words.size() == probeCount;
    if (answered || outcome.kind == TLinkOutcome::TKind::exception) {
        TFound f;
        f.address = unit;
        f.setting = setting();
        f.tcp = !isSerial();
        f.echoingLine = m_echo;
        if (answered) {
            f.modelCode = outcome.words[0];
            f.modelName = modelName(f.modelCode);
            f.modelNumber = outcome.words[1];
            f.seriesNumber = seriesNumber(outcome.words);
        } else {
            f.exceptionCode = outcome.exceptionCode;
        }
        m_found.push_back(f);
        emit unitFound(f);
    } else if (heardNothingValid(unit, outcome)) {
        return; // asked again once the link skips the echo
    }
    // In the pass the address moves on; in the recheck the result becomes a lateReply or
    // otherAddress clue.
    if (m_phase == TPhase::asking) {
        ++m_next;
        ++m_done;
        emit progress(m_done, m_total);
    } else {
        rechecked(unit, isFound(unit));
        ++m_recheckIndex;
    }
    later([this] { askNext(); });
}

bool TLineScanner::heardNothingValid(std::uint8_t unit, const TLinkOutcome& outcome)
{
    const TFraming framing = isSerial() ? framingOf(setting().framing) : TFraming::rtu;
    // A copy, so the echo can be cut off without touching m_heard.
    std::vector<std::uint8_t> heard = m_heard;
    if (TReplyClassifier::startsWithEcho(m_request, heard.data(), heard.size(), framing)) {
        // On a serial line not yet skipping echoes, the first echo switches skipping on and
        // reopens the link. Otherwise the echo is cut off and what followed it is classified.
        if (isSerial() && !m_echo) {
            // An adapter that echoes answers every address with our own
            // request: from now on the link skips it, and this unit is asked again.
            m_echo = true;
            addClue(TClue::TKind::echo, unit, 0);
            later([this] { openLink(m_phase == TPhase::asking ? m_timeoutMs : slowReplyTimeoutMs); });
            return true;
        }
        heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(m_request.size()));
    }
    const TReplyClassifier::TResult r = TReplyClassifier::classify(m_request, heard, unit, framing);
    // The link's own foreign outcome wins; otherwise the classifier's reading of the bytes names
    // the unit.
    const std::uint8_t other = outcome.kind == TLinkOutcome::TKind::foreign ? outcome.heardUnit
                               : r.kind == TReplyClassifier::TKind::otherUnit ? r.unit
                                                                              : std::uint8_t{0};
    // A reply carrying the address that was asked is not foreign and goes on to be classified.
    if (other != 0 && other != unit) {
        foreignReply(unit, other);
        return false;
    }
    switch (r.kind) {
    case TReplyClassifier::TKind::silence: break;
    case TReplyClassifier::TKind::echo: addClue(TClue::TKind::echo, unit, 0); break;
    case TReplyClassifier::TKind::asciiOnRtu:
    case TReplyClassifier::TKind::rtuOnAscii: addClue(TClue::TKind::otherFraming, unit, 0); break;
    // Every other classification counts as damaged bytes.
    default: addClue(TClue::TKind::damaged, unit, 0); break;
    }
    return false;
}

void TLineScanner::foreignReply(std::uint8_t asked, std::uint8_t heardUnit)
{
    // A unit of the range not found yet is asked again at the end of the pass:
    // it answered late, or it answers under an address it does not listen to.
    const bool askAgain = m_phase == TPhase::asking && heardUnit >= m_first && heardUnit <= m_last &&
                          !isFound(heardUnit);
    // Example: with range 1..10 and unit 5 asked, a reply from an unfound unit 4 is saved for the
    // recheck, while one from unit 20 becomes an otherUnit clue at once.
    if (!askAgain) {
        addClue(TClue::TKind::otherUnit, asked, heardUnit);
        return;
    }
    const auto known = std::find_if(m_foreign.begin(), m_foreign.end(),
                                    [heardUnit](const TForeign& f) { return f.heardUnit == heardUnit; });
    // Repeats from one heard unit add to a single entry, which keeps the first unit asked.
    if (known != m_foreign.end())
        ++known->times;
    else
        m_foreign.push_back(TForeign{asked, heardUnit, 1});
}

void TLineScanner::rechecked(std::uint8_t unit, bool answered)
{
    const auto f = std::find_if(m_foreign.begin(), m_foreign.end(),
                                [unit](const TForeign& each) { return each.heardUnit == unit; });
    if (f == m_foreign.end())
        return;
    // An answer at the longer time-out means the unit was only late; silence means it answers
    // under an address it does not listen to.
    addClue(answered ? TClue::TKind::lateReply : TClue::TKind::otherAddress, f->asked, unit, f->times);
}

void TLineScanner::addClue(TClue::TKind kind, std::uint8_t asked, std::uint8_t heardUnit, int times)
{
    // One clue per kind and unit heard at each setting, however often it came.
    for (TClue& c : m_clues) {
        // Clues merge on kind, unit heard, setting and gateway, not on the unit asked, so asked
        // stays the first one and only the first emits clueFound.
        if (c.kind == kind && c.heardUnit == heardUnit && c.setting == setting() && c.tcp == !isSerial()) {
            c.times += times;
            return;
        }
    }
    TClue clue;
    clue.kind = kind;
    clue.setting = setting();
    clue.tcp = !isSerial();
    clue.asked = asked;
    clue.heardUnit = heardUnit;
    clue.times = times;
    m_clues.push_back(clue);
    emit clueFound(clue);
}

void TLineScanner::nextSetting()
{
    dropLink();
    // Past the last setting the scan is complete; otherwise the next pass begins on a fresh link.
    if (++m_settingIndex >= static_cast<int>(m_plan.size())) {
        finish(TEnd::complete);
        return;
    }
    beginSetting();
}

void TLineScanner::finish(TEnd end)
{
    dropLink();
    m_phase = TPhase::idle;
    // Bumping the generation before emitting means no step queued by this scan runs after
    // finished, even if a slot starts a new scan.
    ++m_generation;
    emit finished(end);
}
