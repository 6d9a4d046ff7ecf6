// The overview's order and filter, and the alarm log's CSV.
#include "fleet/AlarmLog.h"
#include "fleet/FleetOrder.h"
#include "common/TestFiles.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The defaults make an open, answering, alarm-free row. Every row shares one where, so only a row
// whose where is changed afterwards differs there.
TFleetUnitStatus row(const char* name, bool alarm = false, bool silent = false,
                     TLinkOpenState link = TLinkOpenState::open, const char* state = "Rede Alimentando")
{
    TFleetUnitStatus s;
    s.name = QString::fromUtf8(name);
    s.alarm = alarm;
    s.silent = silent;
    s.linkState = link;
    s.stateText = QString::fromUtf8(state);
    s.modeText = QStringLiteral("Automatico");
    s.where = QStringLiteral("127.0.0.1:5905");
    return s;
}

// arrange returns positions into rows, leaving filtered rows out. This maps those positions to
// names, so order and filtering are checked together.
std::vector<QString> names(const std::vector<TFleetUnitStatus>& rows, const std::vector<std::size_t>& order)
{
    std::vector<QString> out;
    for (std::size_t i : order)
        out.push_back(rows[i].name);
    return out;
}

} // namespace

// Alarmed rows come first, then silent or failed-link rows, then the rest, each group by name.
// Clínica is both alarmed and silent and sorts among the alarms, so alarm outranks silence.
TEST(FleetOrder, AlarmsThenSilentOrDownThenTheRestEachByName)
{
    const std::vector<TFleetUnitStatus> rows{
        row("Escola"),
        row("Banco", false, true),
        row("Usina", true, false, TLinkOpenState::open, "Alta Temperatura"),
        row("Aeroporto"),
        row("Fábrica", false, false, TLinkOpenState::failed),
        row("Clínica", true, true, TLinkOpenState::open, "Sobrecarga"),
    };
    EXPECT_EQ(names(rows, TFleetOrder::arrange(rows, {})),
              (std::vector<QString>{QStringLiteral("Clínica"), QStringLiteral("Usina"), QStringLiteral("Banco"),
                                    QStringLiteral("Fábrica"), QStringLiteral("Aeroporto"), QStringLiteral("Escola")}));
}

// Every whitespace-separated word must appear, in any case, in the name, the state text or where.
// "ttyUSB" hits only the row whose where was changed. "grupo alimentando" matches despite the
// double space. "hospital escola" matches nothing, since no single row holds both words. An empty
// filter keeps every row in alarm-first order.
TEST(FleetOrder, TheFilterKeepsRowsWithEveryWordInAnyCase)
{
    std::vector<TFleetUnitStatus> rows{
        row("Hospital Norte"),
        row("Hospital Sul", true, false, TLinkOpenState::open, "Sobrecarga"),
        row("Escola", false, false, TLinkOpenState::open, "Grupo  Alimentando"),
    };
    rows[2].where = QStringLiteral("/dev/ttyUSB0");
    struct TCase {
        const char* filter;
        std::vector<QString> shown;
    };
    const std::vector<TCase> cases{
        {"", {QStringLiteral("Hospital Sul"), QStringLiteral("Escola"), QStringLiteral("Hospital Norte")}},
        {"hospital", {QStringLiteral("Hospital Sul"), QStringLiteral("Hospital Norte")}},
        {"  HOSPITAL   norte ", {QStringLiteral("Hospital Norte")}},
        {"sobrecarga", {QStringLiteral("Hospital Sul")}},
        {"ttyUSB", {QStringLiteral("Escola")}},
        {"grupo alimentando", {QStringLiteral("Escola")}},
        {"hospital escola", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(names(rows, TFleetOrder::arrange(rows, QString::fromUtf8(c.filter))), c.shown) << c.filter;
}

// A field is quoted only if it holds a comma, a quote, a newline or a carriage return, and inner
// quotes are doubled. Empty or accented text stays bare.
TEST(AlarmLog, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    struct TCase {
        const char* text;
        const char* field;
    };
    const std::vector<TCase> cases{
        {"Usina 2", "Usina 2"},
        {"", ""},
        {"Usina, bloco B", "\"Usina, bloco B\""},
        {"o \"grande\"", "\"o \"\"grande\"\"\""},
        {"duas\nlinhas", "\"duas\nlinhas\""},
        {"retorno\r", "\"retorno\r\""},
        {"Clínica São José", "Clínica São José"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TAlarmLog::csvField(QString::fromUtf8(c.text)), QString::fromUtf8(c.field)) << c.text;
}

// The header and each record end in CRLF. The comma and quotes in the unit name force quoting, and
// an event without state text ends with an empty field after its comma.
TEST(AlarmLog, ExportsEveryEventAsOneCsvRecord)
{
    TAlarmLog log;
    // Stamped at a fixed offset of three hours behind UTC, so the local-time check below holds in
    // any test machine's zone.
    const QDateTime at(QDate(2026, 3, 14), QTime(9, 26, 53), QTimeZone(-3 * 3600));
    log.add(TFleetEvent{at, QStringLiteral("Usina, bloco \"B\""), TFleetEvent::TKind::alarmRaised,
                        QStringLiteral("Alta Temperatura")});
    log.add(TFleetEvent{at.addSecs(65), QStringLiteral("Escola"), TFleetEvent::TKind::wentSilent, QString()});
    const QString expected = QStringLiteral("Hora,Unidade,Evento,Estado\r\n") + TAlarmLog::timeText(at) +
                             QStringLiteral(",\"Usina, bloco \"\"B\"\"\",Em alarme,Alta Temperatura\r\n") +
                             TAlarmLog::timeText(at.addSecs(65)) + QStringLiteral(",Escola,Sem resposta,\r\n");
    EXPECT_EQ(log.csv(), expected);
    // The time is the local time with its offset, whatever zone the event was stamped in.
    const QDateTime local = at.toLocalTime();
    EXPECT_TRUE(TAlarmLog::timeText(at).startsWith(local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))));
    // Reading the text back as ISO 8601 gives the same instant, so the written offset matches the
    // local time shown.
    EXPECT_EQ(QDateTime::fromString(TAlarmLog::timeText(at), Qt::ISODate), at);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alarmes.csv"));
    ASSERT_FALSE(log.save(path).failed());
    // The saved file is the same CSV in UTF-8, behind three leading bytes.
    EXPECT_EQ(readFile(path), QByteArrayLiteral("\xEF\xBB\xBF") + expected.toUtf8());
}

// Adding maxEvents + 5 events one second apart drops the 5 oldest. The first kept is at +5 s and
// the last at +(maxEvents + 4) s, so the log keeps insertion order and trims from the front.
TEST(AlarmLog, KeepsTheNewestEventsUpToItsLimit)
{
    TAlarmLog log;
    const QDateTime at(QDate(2026, 1, 1), QTime(0, 0));
    for (std::size_t i = 0; i < TAlarmLog::maxEvents + 5; ++i)
        log.add(TFleetEvent{at.addSecs(static_cast<qint64>(i)), QStringLiteral("U"), TFleetEvent::TKind::cameBack, {}});
    ASSERT_EQ(log.size(), TAlarmLog::maxEvents);
    EXPECT_EQ(log.events().front().time, at.addSecs(5));
    EXPECT_EQ(log.events().back().time, at.addSecs(static_cast<qint64>(TAlarmLog::maxEvents + 4)));
}
