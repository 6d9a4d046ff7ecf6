// The trend buffer: bounded by age and by count, state marks only where the
// state changes, samples read from a live block at the display's scales, and
// the exact CSV it exports.
#include "DiagTestSupport.h"
#include "diag/TrendBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using diagtest::battery;
using diagtest::speed;

// Builds a sample with only the speed series set (1800 by default) and an optional state code; a
// nullopt state stands for a reply that did not carry register 32147.
TTrendSample sampleAt(qint64 timeMs, std::optional<std::uint16_t> state = std::nullopt, std::uint16_t rpm = 1800)
{
    TTrendSample s;
    s.timeMs = timeMs;
    s.set(speed, rpm);
    s.stateCode = state;
    return s;
}

// The live block 32101..32150 as the poll reads it, all zero but `words`.
std::vector<std::uint16_t> liveBlock(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> words)
{
    std::vector<std::uint16_t> block(50, 0);
    // Register 32101 lands at index 0 and 32150 at index 49, so callers pass only registers in
    // that range.
    for (const auto& [reg, value] : words)
        block[reg - 32101u] = value;
    return block;
}

} // namespace

TEST(TrendBuffer, DropsSamplesOlderThanItsWindowBehindTheNewest)
{
    // With a 10 000 ms window and a cap of 1000, only age trims here. Of the 26 samples from 0 to
    // 25 000 ms, those 15 000 to 25 000 ms remain, which is 11. A sample exactly one window behind
    // the newest is kept.
    TTrendBuffer buffer(10'000, 1000);
    for (qint64 t = 0; t <= 25'000; t += 1000)
        buffer.add(sampleAt(1'700'000'000'000 + t));
    ASSERT_EQ(buffer.samples().size(), 11u);
    EXPECT_EQ(buffer.samples().front().timeMs, 1'700'000'015'000);
    EXPECT_EQ(buffer.samples().back().timeMs, 1'700'000'025'000);
}

TEST(TrendBuffer, AFastPollDropsTheOldestAtTheCap)
{
    // Twelve samples 50 ms apart span only 550 ms, so the cap of 5 alone trims them. The seven
    // oldest go, leaving 350 to 550 ms.
    TTrendBuffer buffer(TTrendBuffer::defaultWindowMs, 5);
    for (qint64 t = 0; t < 12; ++t)
        buffer.add(sampleAt(1'700'000'000'000 + t * 50));
    ASSERT_EQ(buffer.samples().size(), 5u);
    EXPECT_EQ(buffer.samples().front().timeMs, 1'700'000'000'350);
    EXPECT_EQ(buffer.samples().back().timeMs, 1'700'000'000'550);
}

TEST(TrendBuffer, TheDefaultCapHoldsAFastPollToItsBound)
{
    TTrendBuffer buffer;
    // Every sample carries state 64, so only the first one marks. That sample falls to the cap,
    // and its mark goes with it.
    for (qint64 t = 0; t < 10'000; ++t)
        buffer.add(sampleAt(1'700'000'000'000 + t * 20, 64));
    EXPECT_EQ(buffer.samples().size(), TTrendBuffer::defaultMaxSamples);
    EXPECT_EQ(buffer.marks().size(), 0u) << "the only mark was older than every sample kept";
}

TEST(TrendBuffer, ATimeBeforeTheNewestStartsAfresh)
{
    TTrendBuffer buffer;
    buffer.add(sampleAt(1'700'000'060'000, 68));
    buffer.add(sampleAt(1'700'000'061'000, 69));
    // A time earlier than the newest clears both samples and marks. The restarted sample then
    // marks its state as if it came first.
    buffer.add(sampleAt(1'700'000'000'000, 64)); // a replay started again
    ASSERT_EQ(buffer.samples().size(), 1u);
    ASSERT_EQ(buffer.marks().size(), 1u);
    EXPECT_EQ(buffer.marks().front().stateCode, 64);
    EXPECT_EQ(buffer.marks().front().timeMs, 1'700'000'000'000);
}

TEST(TrendBuffer, SamplesFurtherApartThanTheGapHaveNoDataBetween)
{
    TTrendBuffer buffer;
    // At the default settings, 2000 to 9000 (7 s) and 15 000 to 21 000 (6 s) are gaps, while 10
    // 000 to 15 000 (5 s) joins.
    for (qint64 t : {0, 1000, 2000, 9000, 10'000, 15'000, 21'000})
        buffer.add(sampleAt(1'700'000'000'000 + t));
    const std::vector<std::pair<qint64, qint64>> expected{{1'700'000'002'000, 1'700'000'009'000},
                                                          {1'700'000'015'000, 1'700'000'021'000}};
    EXPECT_EQ(buffer.gaps(), expected) << "5 s apart is no gap yet";
}

TEST(TrendBuffer, MarksOnlyWhereTheStateChanges)
{
    struct Step {
        std::optional<std::uint16_t> state;
        const char* mark; // nullptr: no mark at this sample
    };
    // The nullopt step keeps 66 as the last known state, so the following 66 does not mark. A code
    // without a known text is shown as "Estado" plus its number.
    const Step steps[] = {
        {64, "Parada"},   {64, nullptr}, {66, "Partida"},          {66, nullptr},
        {std::nullopt, nullptr}, // a reply without 32147 neither marks nor forgets the state
        {66, nullptr},    {67, "Estado 67"}, {69, "Grupo Alimentando"}, {69, nullptr},
        {3, "Alta Temperatura"}, {64, "Parada"},
    };
    TTrendBuffer buffer;
    std::vector<TTrendMark> expected;
    qint64 t = 1'700'000'000'000;
    for (const Step& step : steps) {
        t += 1000;
        buffer.add(sampleAt(t, step.state));
        // Every step that expects a mark has a state, so dereferencing it is valid here.
        if (step.mark)
            expected.push_back({t, *step.state, QString::fromUtf8(step.mark)});
    }
    ASSERT_EQ(buffer.marks().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(buffer.marks()[i].timeMs, expected[i].timeMs) << i;
        EXPECT_EQ(buffer.marks()[i].stateCode, expected[i].stateCode) << i;
        EXPECT_EQ(buffer.marks()[i].text, expected[i].text) << i;
    }
}

TEST(TrendBuffer, MarksGoWithTheSamplesOfTheirTime)
{
    // The 6000 ms sample pushes the one at 0 out of the 5 s window, taking the 64 mark with it.
    // The repeated 66 adds no second mark.
    TTrendBuffer buffer(5'000, 100);
    buffer.add(sampleAt(1'700'000'000'000, 64));
    buffer.add(sampleAt(1'700'000'003'000, 66));
    buffer.add(sampleAt(1'700'000'006'000, 66));
    ASSERT_EQ(buffer.marks().size(), 1u);
    EXPECT_EQ(buffer.marks().front().stateCode, 66);
}

TEST(TrendBuffer, ALiveBlockGivesEverySeriesAtTheDisplayScale)
{
    // Raw words at display scale: 601 gives 60.1 Hz and 598 gives 59.8 Hz, 137 gives 13.7 V. State
    // 65 with 32130 = 125 s reads "Resfriamento 02:05".
    const auto block = liveBlock({{32101, 221}, {32109, 383}, {32112, 380}, {32113, 52}, {32116, 601},
                                  {32117, 1803}, {32118, 87}, {32120, 137}, {32147, 65}, {32130, 125},
                                  {32148, 598}});
    TTrendBuffer buffer;
    buffer.addBlock(1'700'000'000'000, 32101, block);
    ASSERT_EQ(buffer.samples().size(), 1u);
    const TTrendSample& s = buffer.samples().front();
    struct Expect {
        const char* key;
        double value;
    };
    const Expect expected[] = {{"mainsRN", 221}, {"mainsTR", 383}, {"generatorWU", 380}, {"currentL1", 52},
                               {"generatorHz", 60.1}, {"mainsHz", 59.8}, {"engineSpeed", 1803},
                               {"waterTemperature", 87}, {"battery", 13.7}, {"mainsSN", 0}};
    for (const Expect& e : expected) {
        std::size_t i = 0;
        // A linear search by key; an unknown key ends at count, which the next assertion reports.
        while (i < TTrendSeries::count && QLatin1String(TTrendSeries::at(i).key) != QLatin1String(e.key))
            ++i;
        ASSERT_LT(i, TTrendSeries::count) << e.key;
        ASSERT_TRUE(s.has(i)) << e.key;
        EXPECT_DOUBLE_EQ(s.value(i), e.value) << e.key;
    }
    ASSERT_EQ(buffer.marks().size(), 1u);
    EXPECT_EQ(buffer.marks().front().text, "Resfriamento 02:05");
}

TEST(TrendBuffer, APartialBlockLeavesTheOtherSeriesWithoutValue)
{
    const std::vector<std::uint16_t> block{220, 221, 222, 0, 0, 0, 381, 382, 383, 0};
    TTrendBuffer buffer;
    // Only ten words are given, so speed, battery and the state register 32147 lie outside the
    // block. They stay unset, and with no state there is no mark.
    buffer.addBlock(1'700'000'000'000, 32101, block); // 32101..32110
    ASSERT_EQ(buffer.samples().size(), 1u);
    const TTrendSample& s = buffer.samples().front();
    EXPECT_TRUE(s.has(0));
    EXPECT_DOUBLE_EQ(s.value(2), 222);
    EXPECT_FALSE(s.has(speed));
    EXPECT_FALSE(s.has(battery));
    EXPECT_FALSE(s.stateCode.has_value());
    EXPECT_TRUE(buffer.marks().empty());

    // A block of none of the series (the parameters) is no sample at all.
    buffer.addBlock(1'700'000'001'000, 32201, std::vector<std::uint16_t>(80, 7));
    EXPECT_EQ(buffer.samples().size(), 1u);
}

TEST(TrendBuffer, CsvHasOneHeaderAndOneRowPerSampleWithGapsLeftEmpty)
{
    TTrendBuffer buffer;
    // CSV columns follow series order, not register order. Mains R-S..T-R read 32107..32109, and
    // generator U-N..W-N read 32104..32106. Frequency 600 prints as 60.0, battery 128 as 12.8, and
    // state 68 reads "Rede Alimentando".
    buffer.addBlock(1'772'355'600'250, 32101,
                    liveBlock({{32101, 220}, {32102, 221}, {32103, 219}, {32107, 381}, {32108, 382}, {32109, 380},
                               {32113, 52}, {32114, 48}, {32115, 50}, {32148, 600}, {32147, 68}, {32120, 128}}));
    // Ten registers only: everything past 32110 is a gap in this row.
    buffer.addBlock(1'772'355'601'000, 32101, std::vector<std::uint16_t>{218, 222, 220, 0, 0, 0, 380, 383, 379, 0});
    // 32130 = 179 s prints as "Resfriamento 02:59".
    buffer.addBlock(1'772'355'602'005, 32101,
                    liveBlock({{32104, 221}, {32105, 220}, {32106, 222}, {32110, 382}, {32111, 381}, {32112, 383},
                               {32116, 602}, {32117, 1806}, {32118, 79}, {32120, 138}, {32147, 65}, {32130, 179}}));

    const QString expected = QStringLiteral(
        "Hora,Rede R-N (V),Rede S-N (V),Rede T-N (V),Rede R-S (V),Rede S-T (V),Rede T-R (V),"
        "GMG U-N (V),GMG V-N (V),GMG W-N (V),GMG U-V (V),GMG V-W (V),GMG W-U (V),"
        "Frequência rede (Hz),Frequência GMG (Hz),Corrente L1 (A),Corrente L2 (A),Corrente L3 (A),"
        "Rotação do motor (rpm),Temperatura da água (°C),Bateria (V),Código de estado,Estado\n"
        "2026-03-01T09:00:00.250+00:00,220,221,219,381,382,380,0,0,0,0,0,0,60.0,0.0,52,48,50,0,0,12.8,68,Rede Alimentando\n"
        "2026-03-01T09:00:01.000+00:00,218,222,220,380,383,379,0,0,0,0,,,,,,,,,,,,\n"
        "2026-03-01T09:00:02.005+00:00,0,0,0,0,0,0,221,220,222,382,381,383,0.0,60.2,0,0,0,1806,79,13.8,65,"
        "Resfriamento 02:59\n");
    EXPECT_EQ(buffer.csv(QTimeZone::utc()).toStdString(), expected.toStdString());
}

TEST(TrendBuffer, CsvTimesCarryTheirOffsetFromUtc)
{
    TTrendBuffer buffer;
    buffer.add(sampleAt(1'772'355'600'250, 64));
    // A fixed -3 h zone shifts 09:00:00.250 UTC to 06:00:00.250 and appends its offset "-03:00".
    const QStringList lines = buffer.csv(QTimeZone(-3 * 3600)).split(u'\n');
    ASSERT_EQ(lines.size(), 3); // header, one row, the empty text after the last LF
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2026-03-01T06:00:00.250-03:00,"))) << lines[1].toStdString();
    // Only speed is set, so temperature and battery stay empty before the state code and its text.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",1800,,,64,Parada"))) << lines[1].toStdString();
}
