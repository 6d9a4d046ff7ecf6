/*
 * Drives TWriteCheck through scripted write outcomes and read-backs, then checks the verdict it
 * reaches and the report it writes. Each check is set up in the same order: begin with the timeout
 * in milliseconds, declare what was sent (sentBlock, sentClock, sentMark), then feed
 * confirmations, failures, link loss and read-back values. A failure with exception code 0 stands
 * for a timeout, which leaves the outcome open until a read-back settles it. A controller
 * exception settles the entry at once as not written. readBackWanted tells the caller which reads
 * it still has to make.
 */
#include "link/WriteCheck.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using V = TWriteCheck::TVerdict;

// Builds 65 registers holding 100, 101, ..., 164, so every position has its own value and a
// read-back that differs at one index can be told apart from the sent block.
std::array<std::uint16_t, 65> block()
{
    std::array<std::uint16_t, 65> b{};
    for (std::size_t k = 0; k < b.size(); ++k)
        b[k] = static_cast<std::uint16_t>(100 + k);
    return b;
}

// A parameter-write failure with exception code 0. The expected reports render it as "no valid
// reply within" the timeout given to begin, which is 1000 ms here.
const TWriteFailure timeOut{TWritePurpose::parameters, 0};

// One scripted scenario: events is run on a freshly begun check that has already sent the block,
// and the first entry must end with verdict.
struct Case {
    const char* name;
    std::function<void(TWriteCheck&)> events;
    V verdict;
    const char* says; // part of the report; empty: no report
};

} // namespace

TEST(WriteCheck, ParameterBlockVerdicts)
{
    const auto sent = block();
    auto changed = sent;
    // Indices 3 and 40 differ from what was sent. The expected report names them 32204 and 32241,
    // so index k of the block is reported as register 32201 + k.
    changed[3] = 999;
    changed[40] = 7;
    auto protectedCopy = sent;
    // Sets the high bit on index 3 (103 becomes 0x8067). The comparison has to ignore that bit,
    // because this case still expects written.
    protectedCopy[3] |= 0x8000; // the controller keeps its protection mark

    const Case cases[] = {
        {"acknowledged", [](TWriteCheck& c) { c.confirmed(TWritePurpose::parameters); }, V::written, ""},
        {"refused", [](TWriteCheck& c) { c.failed({TWritePurpose::parameters, 2}); }, V::notWritten,
         "Os parâmetros não foram gravados no controlador: o controlador recusou a escrita (exceção 02"},
        {"late, read back equal",
         [&](TWriteCheck& c) {
             c.failed(timeOut);
             // Timeout followed by an identical read-back: the write is judged done, and the
             // report says so instead of staying silent.
             c.parametersRead(sent);
         },
         V::written, "a leitura de volta mostra o que foi enviado"},
        {"late, read back with the controller's protection bit",
         [&](TWriteCheck& c) {
             c.failed(timeOut);
             c.parametersRead(protectedCopy);
         },
         V::written, "Os parâmetros foram gravados"},
        {"late acknowledgment after the read-back changes nothing",
         [&](TWriteCheck& c) {
             c.failed(timeOut);
             c.parametersRead(changed);
             // The read-back has already found other values, so a confirmation arriving afterwards
             // must not turn notWritten into written.
             c.confirmed(TWritePurpose::parameters);
         },
         V::notWritten, "outros valores em 32204, 32241"},
        {"link lost while waiting",
         [](TWriteCheck& c) { c.linkLost(); }, V::unknown,
         "Não se sabe se os parâmetros foram gravados no controlador: a ligação caiu antes da confirmação"},
        {"link lost before the read-back",
         [](TWriteCheck& c) {
             // The timeout opened a read-back, but losing the link before any read-back leaves the
             // outcome unknown, and the report gives both reasons.
             c.failed(timeOut);
             c.linkLost();
         },
         V::unknown, "sem resposta válida do controlador em 1000 ms, e a ligação caiu"},
        {"read-back unanswered",
         [](TWriteCheck& c) {
             c.failed(timeOut);
             // Exactly maxReadBackMisses unanswered read-backs are needed before the check gives
             // up with unknown.
             for (int i = 0; i < TWriteCheck::maxReadBackMisses; ++i)
                 c.readBackMissed();
         },
         V::unknown, "a leitura de confirmação também ficou sem resposta"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new check for each case, so that no verdict or report carries over from the previous
        // scenario.
        TWriteCheck check;
        check.begin(1000);
        check.sentBlock(sent);
        // After sentBlock and before any event, the entry has no verdict yet, so the check is not
        // finished.
        EXPECT_FALSE(check.finished());
        k.events(check);
        ASSERT_TRUE(check.finished());
        EXPECT_EQ(check.entries().at(0).verdict, k.verdict);
        // With a single entry, allWritten must match that entry being written.
        EXPECT_EQ(check.allWritten(), k.verdict == V::written);
        // An empty says means no report at all; of these cases, only the plain acknowledgement
        // expects that.
        if (*k.says) {
            EXPECT_TRUE(check.report().contains(QString::fromUtf8(k.says))) << check.report().toStdString();
        } else {
            EXPECT_TRUE(check.report().isEmpty()) << check.report().toStdString();
        }
    }
}

// Three writes are sent. Only parameters gets confirmed, while clock and maintenance time out, so
// readBackWanted asks for the live and status reads and not for the parameter block.
TEST(WriteCheck, OnlyAnUnconfirmedWriteAsksForItsBlock)
{
    TWriteCheck check;
    check.begin(1000);
    check.sentClock();
    check.sentMark(100, 250);
    check.sentBlock(block());
    // Nothing is wanted while no write has failed.
    EXPECT_EQ(check.readBackWanted(), 0);
    check.confirmed(TWritePurpose::parameters);
    check.failed({TWritePurpose::clock, 0});
    check.failed({TWritePurpose::maintenance, 0});
    // The clock is checked from the live read and the maintenance mark from the status read; the
    // confirmed parameter block needs no read.
    EXPECT_EQ(check.readBackWanted(), TReadBack::live | TReadBack::status);
    EXPECT_FALSE(check.finished());
    // A read-back of another block settles nothing.
    check.parametersRead(block());
    // The parameter read-back neither finishes the check nor clears any wanted read.
    EXPECT_EQ(check.readBackWanted(), TReadBack::live | TReadBack::status);
}

TEST(WriteCheck, ClockAndMaintenanceReadBacks)
{
    // r128 carries hours in its high byte; r129 carries seconds in its high byte and minutes in
    // its low byte.
    struct ClockCase {
        const char* name;
        std::uint16_t r128, r129; // hours in the high byte; seconds high, minutes low
        QTime pc;
        V verdict;
    } clocks[] = {
        {"same second", 14 << 8, (9 << 8) | 5, QTime(14, 5, 9), V::written},
        {"3 s apart", 14 << 8, (6 << 8) | 5, QTime(14, 5, 9), V::written},
        {"across midnight", 23 << 8, (59 << 8) | 59, QTime(0, 0, 2), V::written},
        {"an hour apart", 13 << 8, (9 << 8) | 5, QTime(14, 5, 9), V::notWritten},
        {"garbage", 0xFF00, 0xFFFF, QTime(14, 5, 9), V::notWritten},
    };
    // Example: "3 s apart" reads 14:05:06 against the clock's 14:05:09 and still counts as
    // written. "Across midnight" reads 23:59:59 against 00:00:02, which is also 3 s once the day
    // wraps, while a one-hour gap or 255 in the hour byte is notWritten.
    for (const ClockCase& k : clocks) {
        SCOPED_TRACE(k.name);
        TWriteCheck check;
        check.begin(1000);
        check.sentClock();
        check.failed({TWritePurpose::clock, 0});
        check.liveRead(k.r128, k.r129, k.pc);
        ASSERT_TRUE(check.finished());
        EXPECT_EQ(check.entries().at(0).verdict, k.verdict);
    }

    struct MarkCase {
        const char* name;
        std::uint16_t before, interval, after;
        V verdict;
    } marks[] = {
        {"hours back to the interval", 120, 250, 250, V::written},
        {"interval shortened since", 280, 250, 250, V::written},
        {"unchanged", 120, 250, 120, V::notWritten},
        {"only counted down", 120, 250, 119, V::notWritten},
        {"already at the interval", 250, 250, 250, V::unknown},
        {"interval not known, hours up", 120, 0, 250, V::written},
        {"interval not known, unchanged", 120, 0, 120, V::unknown},
    };
    // The mark counts as written when the hours read back reach the interval or rise. It is
    // notWritten when they stay put or only count down. It is unknown when they were already at
    // the interval, or when the interval is 0 (not known) and the hours did not rise.
    for (const MarkCase& k : marks) {
        SCOPED_TRACE(k.name);
        TWriteCheck check;
        check.begin(1000);
        check.sentMark(k.before, k.interval);
        check.failed({TWritePurpose::maintenance, 0});
        check.statusRead(k.after);
        ASSERT_TRUE(check.finished());
        EXPECT_EQ(check.entries().at(0).verdict, k.verdict);
        // Only a mark judged not written must carry the maintenance sentence in the report.
        if (k.verdict == V::notWritten) {
            EXPECT_TRUE(check.report().contains(QStringLiteral("A próxima manutenção não foi marcada")));
        }
    }
}
