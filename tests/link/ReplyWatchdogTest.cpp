#include "link/ReplyWatchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
using C = TReplyWatchdog::TChange;

// Runs a sequence of poll results: 'a' answered, 'm' missed, 's' the link's
// own failure limit, 'r' link reopened; returns the changes reported, one
// letter each: '.' none, 'S' went silent, 'B' came back.
std::string run(TReplyWatchdog& w, const std::string& events)
{
    std::string out;
    for (const char e : events) {
        C c = C::none;
        if (e == 'a')
            c = w.answered();
        else if (e == 'm')
            c = w.missed();
        else if (e == 's')
            c = w.markSilent();
        else
            w.reset();
        out += c == C::wentSilent ? 'S' : c == C::cameBack ? 'B' : '.';
    }
    return out;
}
} // namespace

TEST(ReplyWatchdog, ThreeMissesInARowMakeTheValuesOldAndOneAnswerBringsThemBack)
{
    const struct {
        const char* events;
        const char* changes;
        bool silentAtEnd;
    } cases[] = {
        {"mm", "..", false},
        {"mmm", "..S", true},
        {"mmammamm", "........", false},      // never three in a row
        {"mmmmmm", "..S...", true},           // reported once
        {"mmma", "..SB", false},
        {"mmmammm", "..SB..S", true},         // silent again after three more
        {"s", "S", true},                     // the serial client's own limit
        {"ss", "S.", true},
        {"sa", "SB", false},
        {"smm", "S..", true},
        {"mmmr", "..S.", false},              // a new link owes nothing
        {"mmmrmm", "..S...", false},
        {"a", ".", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        TReplyWatchdog w;
        EXPECT_EQ(run(w, c.events), c.changes);
        EXPECT_EQ(w.silent(), c.silentAtEnd);
    }
}

TEST(ReplyWatchdogTest, TheOldValuesMessageGivesTheLastValidReplyOrSaysNoneCame)
{
    const QDateTime last(QDate(2026, 3, 1), QTime(6, 5, 9));
    EXPECT_EQ(TReplyWatchdog::oldValuesMessage(last),
              QStringLiteral("Sem resposta do controlador; valores de 01/03/2026 06:05:09."));
    EXPECT_EQ(TReplyWatchdog::oldValuesMessage(QDateTime()),
              QStringLiteral("Sem resposta válida do controlador desde a conexão."));
}

// The links hold the line quiet after a time-out, so misses come seconds
// apart: one that comes long enough after the last valid reply makes the
// values old before the third, by the events' own times.
TEST(ReplyWatchdog, AMissLongAfterTheLastValidReplyMakesTheValuesOld)
{
    const struct {
        const char* name;
        std::vector<std::pair<char, qint64>> events; // 'a' answered, 'm' missed, at a time
        bool silentAtEnd;
    } cases[] = {
        {"one glitch between replies", {{'a', 1000}, {'m', 3000}, {'a', 6000}}, false},
        {"a second miss past the limit", {{'a', 1000}, {'m', 3000}, {'m', 5000}}, true},
        {"a miss just short of the limit", {{'a', 1000}, {'m', 4999}}, false},
        {"no reply since the opening", {{'m', 2000}, {'m', 4500}}, true},
        {"a reply starts the time over", {{'m', 2000}, {'a', 3500}, {'m', 6000}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReplyWatchdog w;
        w.setSilentAfterMs(4000);
        w.reset(1);
        for (const auto& [kind, at] : c.events) {
            if (kind == 'a')
                w.answered(at);
            else
                w.missed(0, at);
        }
        EXPECT_EQ(w.silent(), c.silentAtEnd);
    }
}

// A controller that answers with an exception refuses rather than stays
// silent; the status bar says which, and the last miss decides.
TEST(ReplyWatchdog, ExceptionsMakeTheValuesOldAsARefusal)
{
    TReplyWatchdog w;
    w.missed(1);
    w.missed(1);
    EXPECT_EQ(w.refusedWith(), 0) << "not old yet";
    EXPECT_EQ(w.missed(1), C::wentSilent);
    EXPECT_EQ(w.refusedWith(), 1);
    w.missed(0);
    EXPECT_EQ(w.refusedWith(), 0) << "now it does not answer at all";
    w.missed(2);
    EXPECT_EQ(w.refusedWith(), 2);
    EXPECT_EQ(w.markSilent(), C::none);
    EXPECT_EQ(w.refusedWith(), 0) << "the serial client's own limit counts time-outs";
    const QDateTime last = QDateTime::fromString(QStringLiteral("2026-03-01T06:05:09"), Qt::ISODate);
    EXPECT_EQ(TReplyWatchdog::oldValuesMessage(last, 1),
              QStringLiteral("O controlador recusa a leitura (exceção 01); valores de 01/03/2026 06:05:09."));
    EXPECT_EQ(TReplyWatchdog::oldValuesMessage(QDateTime(), 4),
              QStringLiteral("O controlador recusa a leitura (exceção 04) desde a conexão."));
}
