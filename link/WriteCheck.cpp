/*
 * Follows what became of each write sent from one "Ok", with one entry per write purpose. sent*()
 * records the write as waiting, along with what a read-back must match. confirmed() or failed()
 * then moves it to written, not written or readBack. readBackWanted() tells the caller which
 * blocks to read; the *Read() calls, readBackMissed() and linkLost() settle what is left.
 * finished() and report() give the outcome until clear() or begin() starts over.
 */
#include "link/WriteCheck.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

// Clearing first drops entries and the miss count from any earlier check; the timeout is kept only
// to word failure reasons.
void TWriteCheck::begin(int timeoutMs)
{
    clear();
    m_active = true;
    m_timeoutMs = timeoutMs;
}

void TWriteCheck::clear()
{
    m_active = false;
    m_readBackMisses = 0;
    m_entries.clear();
    m_block.clear();
}

// There is at most one entry per purpose, because sent() replaces an existing entry rather than
// adding a second one.
TWriteCheck::TEntry* TWriteCheck::find(TWritePurpose purpose)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [purpose](const TEntry& e) { return e.purpose == purpose; });
    return it == m_entries.end() ? nullptr : &*it;
}

// Sending the same purpose again resets its verdict, reason and read-back mark. Sending also marks
// the check active even if begin() was not called.
void TWriteCheck::sent(TWritePurpose purpose)
{
    m_active = true;
    TEntry fresh;
    fresh.purpose = purpose;
    if (TEntry* e = find(purpose))
        *e = fresh;
    else
        m_entries.push_back(fresh);
}

void TWriteCheck::sentClock()
{
    sent(TWritePurpose::clock);
}

// The hours and interval are the baseline that statusRead() compares against.
void TWriteCheck::sentMark(std::uint16_t hours, std::uint16_t interval)
{
    m_hoursBefore = hours;
    m_interval = interval;
    sent(TWritePurpose::maintenance);
}

// The words are kept so that parametersRead() can compare the read-back word by word.
void TWriteCheck::sentBlock(std::span<const std::uint16_t> words)
{
    m_block.assign(words.begin(), words.end());
    sent(TWritePurpose::parameters);
}

// A purpose that was never sent is ignored.
void TWriteCheck::settle(TWritePurpose purpose, TVerdict verdict, const QString& reason)
{
    TEntry* e = find(purpose);
    if (!e)
        return;
    e->verdict = verdict;
    e->reason = reason;
}

void TWriteCheck::confirmed(TWritePurpose purpose)
{
    const TEntry* e = find(purpose);
    // An acknowledgment of a write already read back changes nothing.
    if (e && e->verdict == TVerdict::waiting)
        settle(purpose, TVerdict::written);
}

// Only a write still waiting is judged, so a late failure cannot overturn a verdict already
// reached.
void TWriteCheck::failed(const TWriteFailure& failure)
{
    TEntry* e = find(failure.purpose);
    if (!e || e->verdict != TVerdict::waiting)
        return;
    if (failure.exceptionCode != 0) {
        // A refusal is an answer: the controller did not take the write.
        settle(failure.purpose, TVerdict::notWritten, TControllerLink::reason(failure, m_timeoutMs));
        return;
    }
    // A failure without an exception code leaves the outcome open; the reason is kept so that the
    // read-back result can be appended to it.
    e->verdict = TVerdict::readBack;
    e->reason = TControllerLink::reason(failure, m_timeoutMs);
}

void TWriteCheck::linkLost()
{
    for (TEntry& e : m_entries) {
        if (e.verdict == TVerdict::waiting) {
            e.verdict = TVerdict::unknown;
            e.reason = QStringLiteral("a ligação caiu antes da confirmação");
        } else if (e.verdict == TVerdict::readBack) {
            e.verdict = TVerdict::unknown;
            e.reason += QStringLiteral(", e a ligação caiu antes da leitura de confirmação");
        }
    }
}

// A key write never asks for a read-back.
std::uint8_t TWriteCheck::readBackWanted() const
{
    std::uint8_t bits = 0;
    for (const TEntry& e : m_entries) {
        if (e.verdict != TVerdict::readBack)
            continue;
        switch (e.purpose) {
        case TWritePurpose::parameters: bits |= TReadBack::parameters; break;
        case TWritePurpose::maintenance: bits |= TReadBack::status; break;
        case TWritePurpose::clock: bits |= TReadBack::live; break;
        case TWritePurpose::key: break;
        }
    }
    return bits;
}

// Misses are counted only while some read-back is wanted, and one counter serves every block. Only
// clear() or begin() resets it, so the third miss in the whole check turns every entry still
// awaiting a read-back into unknown.
void TWriteCheck::readBackMissed()
{
    if (readBackWanted() == 0 || ++m_readBackMisses < maxReadBackMisses)
        return;
    for (TEntry& e : m_entries) {
        if (e.verdict == TVerdict::readBack) {
            e.verdict = TVerdict::unknown;
            e.reason += QStringLiteral(", e a leitura de confirmação também ficou sem resposta");
        }
    }
}

// A read-back shorter than the sent block counts the missing words as different. For example, 3
// words sent and 2 read back marks register 32203.
void TWriteCheck::parametersRead(std::span<const std::uint16_t> words)
{
    TEntry* e = find(TWritePurpose::parameters);
    if (!e || e->verdict != TVerdict::readBack)
        return;
    e->readBackUsed = true;
    // Bit 15 is the controller's protection mark, which it keeps whatever is written.
    QStringList differ;
    for (std::size_t k = 0; k < m_block.size(); ++k) {
        if (k >= words.size() || (words[k] & 0x7FFF) != (m_block[k] & 0x7FFF))
            differ << QString::number(32201 + k);
    }
    if (differ.isEmpty()) {
        e->verdict = TVerdict::written;
        return;
    }
    e->verdict = TVerdict::notWritten;
    // With 11 differing registers, the first 8 are listed, followed by "e mais 3".
    constexpr int shown = 8;
    const QString list = differ.size() <= shown ? differ.join(QStringLiteral(", "))
                                                : QStringList(differ.mid(0, shown)).join(QStringLiteral(", ")) +
                                                      QStringLiteral(" e mais %1").arg(differ.size() - shown);
    e->reason += QStringLiteral("; a leitura de volta mostra outros valores em %1").arg(list);
}

// With the interval known, only a change to exactly the interval proves the mark. For example, 120
// hours before and 500 read back with an interval of 500 counts as written. With the interval
// unknown (0), any rise proves it.
void TWriteCheck::statusRead(std::uint16_t hours)
{
    TEntry* e = find(TWritePurpose::maintenance);
    if (!e || e->verdict != TVerdict::readBack)
        return;
    e->readBackUsed = true;
    // A mark sets the hours to the next maintenance to the full interval. Its
    // date is no proof: a controller may move it when its clock is set.
    if (m_interval == 0 ? hours > m_hoursBefore : hours == m_interval && m_hoursBefore != m_interval) {
        e->verdict = TVerdict::written;
        return;
    }
    // Unchanged hours that were already at the interval, or unchanged hours with the interval
    // unknown, cannot show whether the mark took.
    if (hours == m_hoursBefore && (m_interval == 0 || hours == m_interval)) {
        e->verdict = TVerdict::unknown;
        e->reason += QStringLiteral("; a leitura de volta não o mostra, pois a manutenção já estava marcada");
        return;
    }
    e->verdict = TVerdict::notWritten;
    e->reason += QStringLiteral("; a leitura de volta mostra a manutenção como estava");
}

void TWriteCheck::liveRead(std::uint16_t reg32128, std::uint16_t reg32129, QTime pcTime)
{
    TEntry* e = find(TWritePurpose::clock);
    if (!e || e->verdict != TVerdict::readBack)
        return;
    e->readBackUsed = true;
    // The hour is the high byte of 32128; the minute and second are the low and high bytes of
    // 32129.
    const int hour = reg32128 >> 8, minute = reg32129 & 0xFF, second = reg32129 >> 8;
    const int controller = (hour * 60 + minute) * 60 + second;
    const int pc = pcTime.msecsSinceStartOfDay() / 1000;
    constexpr int day = 24 * 3600;
    // The distance wraps around midnight. For example, a controller at 23:59:58 (86398) and a PC
    // at 00:00:01 (1) are 86397 apart, so the code uses 86400 - 86397 = 3, which is within
    // tolerance.
    const int apart = std::abs(controller - pc) % day;
    if (hour < 24 && minute < 60 && second < 60 && std::min(apart, day - apart) <= clockToleranceS) {
        e->verdict = TVerdict::written;
        return;
    }
    e->verdict = TVerdict::notWritten;
    e->reason += QStringLiteral("; a leitura de volta mostra o relógio do controlador em %1:%2:%3")
                     .arg(hour, 2, 10, QLatin1Char('0'))
                     .arg(minute, 2, 10, QLatin1Char('0'))
                     .arg(second, 2, 10, QLatin1Char('0'));
}

// An active check with no entries counts as finished.
bool TWriteCheck::finished() const
{
    return m_active && std::none_of(m_entries.begin(), m_entries.end(), [](const TEntry& e) {
               return e.verdict == TVerdict::waiting || e.verdict == TVerdict::readBack;
           });
}

bool TWriteCheck::allWritten() const
{
    return std::all_of(m_entries.begin(), m_entries.end(),
                       [](const TEntry& e) { return e.verdict == TVerdict::written; });
}

bool TWriteCheck::anyReadBack() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const TEntry& e) { return e.readBackUsed; });
}

QString TWriteCheck::text(const TEntry& e)
{
    static const char* const written[] = {"", "Os parâmetros foram gravados no controlador",
                                          "O relógio do controlador foi acertado",
                                          "A próxima manutenção foi marcada no controlador"};
    static const char* const unknown[] = {"", "Não se sabe se os parâmetros foram gravados no controlador",
                                          "Não se sabe se o relógio do controlador foi acertado",
                                          "Não se sabe se a próxima manutenção foi marcada no controlador"};
    // Both arrays are indexed by the purpose's enum value, so their order must follow
    // TWritePurpose.
    const auto index = static_cast<std::size_t>(e.purpose);
    switch (e.verdict) {
    case TVerdict::written:
        return QString::fromUtf8(written[index]) +
               (e.readBackUsed ? QStringLiteral(": a confirmação não chegou a tempo, mas a leitura de volta "
                                                "mostra o que foi enviado.")
                               : QStringLiteral("."));
    case TVerdict::notWritten: return TControllerLink::what(e.purpose) + QStringLiteral(": ") + e.reason + u'.';
    case TVerdict::unknown: return QString::fromUtf8(unknown[index]) + QStringLiteral(": ") + e.reason + u'.';
    case TVerdict::waiting:
    case TVerdict::readBack: break;
    }
    return {};
}

// A write acknowledged directly is left out; one proved only by a read-back is reported.
QString TWriteCheck::report() const
{
    QStringList lines;
    for (const TEntry& e : m_entries) {
        if (e.verdict != TVerdict::written || e.readBackUsed)
            lines << text(e);
    }
    return lines.join(u'\n');
}
