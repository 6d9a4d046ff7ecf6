#include "link/ReplyWatchdog.h"

#include <gtest/gtest.h>

#include <string>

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
