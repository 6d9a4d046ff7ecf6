// r47ctl against the simulated controller: status, parameter sets with their
// access levels and verification, the clock and the maintenance mark.
#include "CtlFixture.h"
#include "common/UnwrittenFifo.h"

#include "cli/CtlError.h"

#include "params/ParameterFile.h"
#include "params/ParameterMap.h"

#include "panel/DisplayDecode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>

#include <map>
#include <optional>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Copies registers 32201 to 32280 of the simulator, protection marks included, into the first 80
// entries of the 120-word array that the parameter file functions take; the other 40 stay zero.
std::array<std::uint16_t, 120> paramsOf(const TSimController& c)
{
    std::array<std::uint16_t, 120> copy{};
    for (int k = 0; k < 80; ++k)
        copy[k] = c.reg(static_cast<std::uint16_t>(32201 + k));
    return copy;
}

// The file of a parameter block with one word per register changed.
QByteArray edited(std::array<std::uint16_t, 120> copy, const std::map<std::uint16_t, std::uint16_t>& words)
{
    // Each word goes in at its register less 32201, as given and with no mark: register 32210
    // lands at index 9.
    for (const auto& [reg, word] : words)
        copy[reg - 32201] = word;
    return TParameterFile::image(copy);
}

// An integer parameter of every model, and a word inside its range other than the controller's.
std::pair<std::uint16_t, std::uint16_t> integerField(int skip, const TSimController& c)
{
    // Walks the fields in the map's order and passes over those that are not integers, belong to
    // one model or have no range. It also passes over as many of the remaining fields as skip
    // says, so skip 0 and skip 3 give two different registers.
    for (const TParameterField& f : TParameterMap::fields()) {
        if (f.encoding != TEncoding::integer || f.scope != TModelScope::any || f.maximum <= f.minimum || skip-- > 0)
            continue;
        // The controller's word without bit 15, the protection mark, is compared with the minimum.
        // The minimum is taken unless it is already the value, and then minimum + 1 is taken,
        // which the range allows because the maximum is above it. With minimum 0, value 0 gives 1
        // and value 5 gives 0.
        const std::uint16_t now = c.reg(f.registerNumber) & 0x7FFF;
        return {f.registerNumber, static_cast<std::uint16_t>(now == f.minimum ? f.minimum + 1 : f.minimum)};
    }
    // 0 when no field qualifies; the callers that check it assert a nonzero register.
    return {0, 0};
}
} // namespace

// "status --json" is checked against the simulator: every register it reports, the model and state
// words, the mode, the display, the lamps and every display page.
TEST_F(CtlFixture, StatusJsonHoldsTheSimulatorsRegistersAndDecode)
{
    // tcp() gives the arguments naming the fixture's link, and the command is appended to them.
    const TCtlRun r = run(tcp() << QStringLiteral("status") << QStringLiteral("--json"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonObject regs = o[u"registers"].toObject();
    // The two blocks the monitor test shows being read: 50 registers from 32101 and 13 from 32501.
    // Each key is a register number whose value must equal the simulator's word.
    ASSERT_EQ(regs.size(), 50 + 13);
    for (auto it = regs.begin(); it != regs.end(); ++it)
        EXPECT_EQ(it.value().toInt(), controller.reg(static_cast<std::uint16_t>(it.key().toInt()))) << it.key().toStdString();
    EXPECT_EQ(o[u"model"].toInt(), controller.reg(32501));
    EXPECT_EQ(o[u"state"].toInt(), controller.reg(32147));
    EXPECT_EQ(o[u"mode"].toString(), "automatic");
    // A display line is expected to be exactly 20 characters.
    EXPECT_EQ(o[u"display"].toObject()[u"line1"].toString().size(), 20);
    EXPECT_EQ(o[u"leds"].toObject().size(), 10);
    // Every page of the display, page 1 first and page 2 with its header.
    const QJsonArray pages = o[u"pages"].toArray();
    // 22 pages; the first page's first line is the same text as display.line1.
    ASSERT_EQ(pages.size(), 22);
    EXPECT_EQ(pages[0].toArray()[0].toString(), o[u"display"].toObject()[u"line1"].toString());
    // The first page's second line is the state text built from registers 32147 and 32130.
    EXPECT_EQ(pages[0].toArray()[1].toString(), TDisplayDecode::stateText(controller.reg(32147), controller.reg(32130)));
    EXPECT_EQ(pages[1].toArray()[0].toString(), "V Rede R-S  S-T  T-R");
}

namespace {
// The JSON of "status --json" as its manual page documents it, read from the
// page itself, so that the program and its documentation cannot drift apart.
struct TDocumentedMeasurement {
    // Filled from the manual's entry for one JSON measurement. When the entry states signedness,
    // isSigned and divisor are set and registers holds this name's one register. Otherwise
    // registers is the entry's whole list, and the value is not recomputed.
    QString unit;
    std::vector<int> registers;
    std::optional<bool> isSigned; // set with the divisor for a plain register
    int divisor = 0;
};
struct TDocumentedJson {
    std::map<QString, QString> fields; // top-level name -> JSON type
    std::map<QString, QString> lamps;  // name -> the panel's short name
    std::map<QString, TDocumentedMeasurement> measurements;
};

// Reads the installed troff manual and turns its \- and \(de escapes into "-" and "°", so that
// names and units compare with the JSON text.
TDocumentedJson documentedJson()
{
    TDocumentedJson doc;
    QFile manualFile(QStringLiteral(R47CTL_MANUAL));
    if (!manualFile.open(QIODevice::ReadOnly))
        return doc;
    const QString manual = QString::fromUtf8(manualFile.readAll())
                               .replace(QStringLiteral("\\-"), QStringLiteral("-"))
                               .replace(QStringLiteral("\\(de"), QStringLiteral("°"));
    // Each heading is searched for after the one before it, so the sections must stand in the
    // order JSON, Lamps, Measurements, Parameters. The Parameters heading only marks where
    // Measurements ends.
    const qsizetype start = manual.indexOf(QStringLiteral("\n.SH JSON\n"));
    const qsizetype lampsAt = manual.indexOf(QStringLiteral("\n.SS Lamps\n"), start);
    const qsizetype measurementsAt = manual.indexOf(QStringLiteral("\n.SS Measurements\n"), lampsAt);
    const qsizetype end = manual.indexOf(QStringLiteral("\n.SS Parameters\n"), measurementsAt);
    // A missing file or heading gives an empty description, which the size assertions of the test
    // then reject.
    if (start < 0 || lampsAt < 0 || measurementsAt < 0 || end < 0)
        return doc;
    // In the JSON section, a ".TP" line followed by a bold name and its type in parentheses:
    // "\fBstate\fR (number)" gives fields["state"] = "number".
    static const QRegularExpression field(QStringLiteral(R"(\n\.TP\n\\fB(\w+)\\fR \((\w+)\)\n)"));
    for (auto m = field.globalMatch(manual.mid(start, lampsAt - start)); m.hasNext();) {
        const auto match = m.next();
        doc.fields[match.captured(1)] = match.captured(2);
    }
    // In the Lamps section, any bold name followed by a word in parentheses counts, with or
    // without a ".TP" line before it.
    static const QRegularExpression lamp(QStringLiteral(R"(\\fB(\w+)\\fR \((\w+)\))"));
    for (auto m = lamp.globalMatch(manual.mid(lampsAt, measurementsAt - lampsAt)); m.hasNext();) {
        const auto match = m.next();
        doc.lamps[match.captured(1)] = match.captured(2);
    }
    // ".TP", the names, then "UNIT; register(s) N, N...; unsigned|signed; divided by D."
    static const QRegularExpression entry(QStringLiteral(R"(\n\.TP\n((?:\\fB\w+\\fR(?:, )?)+)\n([^;\n]+); registers? ([^;:\n]+))"));
    static const QRegularExpression name(QStringLiteral(R"(\\fB(\w+)\\fR)"));
    static const QRegularExpression reading(QStringLiteral(R"(^; (unsigned|signed); divided by (\d+)\.)"));
    // Only five-digit numbers count as registers, so other numbers in the register text are
    // ignored.
    static const QRegularExpression number(QStringLiteral(R"(\d{5})"));
    const QString part = manual.mid(measurementsAt, end - measurementsAt);
    for (auto m = entry.globalMatch(part); m.hasNext();) {
        const auto match = m.next();
        std::vector<int> registers;
        for (auto n = number.globalMatch(match.captured(3)); n.hasNext();)
            registers.push_back(n.next().captured(0).toInt());
        // The signedness and divisor must follow the register list at once, beginning with "; ".
        const auto how = reading.match(part.mid(match.capturedEnd(0)));
        int i = 0;
        for (auto n = name.globalMatch(match.captured(1)); n.hasNext(); ++i) {
            TDocumentedMeasurement d;
            d.unit = match.captured(2);
            const bool perName = how.hasMatch(); // one register for each name
            // When the reading is stated, names and registers pair by position, the i-th name
            // taking the i-th register; at() throws if the entry lists fewer registers than names.
            d.registers = perName ? std::vector<int>{registers.at(static_cast<std::size_t>(i))} : registers;
            if (how.hasMatch()) {
                d.isSigned = how.captured(1) == u"signed";
                d.divisor = how.captured(2).toInt();
            }
            // A name seen twice keeps its last entry.
            doc.measurements[n.next().captured(1)] = d;
        }
    }
    return doc;
}

// Names a value's type in the manual's words; Undefined falls to "null" along with Null.
QString jsonType(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Bool: return QStringLiteral("boolean");
    default: return QStringLiteral("null");
    }
}

// Checks one "status --json" output against the manual; 'regs' are the words the program read.
void expectDocumented(const QJsonObject& o, const TDocumentedJson& doc)
{
    // Every field the manual names, of its type, and nothing it does not name.
    for (const auto& [name, type] : doc.fields) {
        // Checked both ways: each field the manual names must be present with its type, and the
        // loop below rejects any key the manual does not name.
        EXPECT_TRUE(o.contains(name)) << name.toStdString();
        EXPECT_EQ(jsonType(o[name]), type) << name.toStdString();
    }
    for (const QString& key : o.keys())
        EXPECT_TRUE(doc.fields.contains(key)) << "undocumented field " << key.toStdString();
    EXPECT_EQ(o[u"schema"].toInt(), 1);

    const QJsonObject leds = o[u"leds"].toObject();
    const QJsonObject lamps = o[u"lamps"].toObject();
    // Lamps are keyed by their long names and must carry the same string as the leds object holds
    // under the panel's short name.
    EXPECT_EQ(lamps.size(), static_cast<qsizetype>(doc.lamps.size()));
    for (const auto& [name, id] : doc.lamps) {
        EXPECT_TRUE(lamps[name].isString()) << name.toStdString();
        EXPECT_EQ(lamps[name], leds[id]) << name.toStdString();
    }

    const QJsonObject regs = o[u"registers"].toObject();
    const QJsonObject measurements = o[u"measurements"].toObject();
    // State 65 is cooling down, as the test below sets it.
    const bool coolingDown = o[u"state"].toInt() == 65;
    for (const auto& [name, d] : doc.measurements) {
        SCOPED_TRACE(name.toStdString());
        // Of the two readings of 32130, only the one of the moment.
        if (name == u"coolingDownRemaining" || name == u"hourMeter") {
            // Exactly one of the pair is present: coolingDownRemaining while cooling down,
            // hourMeter otherwise. The absent one is not checked further.
            EXPECT_EQ(measurements.contains(name), coolingDown == (name == u"coolingDownRemaining"));
            if (!measurements.contains(name))
                continue;
        }
        ASSERT_TRUE(measurements[name].isObject());
        const QJsonObject m = measurements[name].toObject();
        // Each measurement holds value, unit and registers, and nothing more.
        EXPECT_EQ(m.size(), 3);
        EXPECT_TRUE(m[u"value"].isDouble());
        EXPECT_EQ(m[u"unit"].toString(), d.unit);
        QJsonArray registers;
        for (const int r : d.registers)
            registers.append(r);
        EXPECT_EQ(m[u"registers"].toArray(), registers);
        if (d.isSigned) {
            const int word = regs[QString::number(d.registers.at(0))].toInt();
            // A signed word is read as 16-bit two's complement before the division. For example,
            // 0xFFE7 is 65511 unsigned but -25 signed, so with divisor 10 the value is -2.5.
            const int raw = *d.isSigned ? static_cast<std::int16_t>(word) : word;
            EXPECT_DOUBLE_EQ(m[u"value"].toDouble(), static_cast<double>(raw) / d.divisor);
        }
    }
    for (const QString& key : measurements.keys())
        EXPECT_TRUE(doc.measurements.contains(key)) << "undocumented measurement " << key.toStdString();
}
} // namespace

// "status --json" against the simulator, checked field by field against what
// the manual documents: names, JSON types, units, and each value computed
// from its register as the manual says, for two states of the controller.
TEST_F(CtlFixture, StatusJsonFollowsTheSchemaTheManualDocuments)
{
    // Lower bounds, so that a manual which parses to almost nothing cannot pass the per-field
    // checks with nothing to check.
    const TDocumentedJson doc = documentedJson();
    ASSERT_GE(doc.fields.size(), 15u);
    ASSERT_EQ(doc.lamps.size(), 10u);
    ASSERT_GE(doc.measurements.size(), 30u);
    // The words are chosen so that a wrong scale, sign or register shows.
    controller.setReg(32116, 601);          // 60.1 Hz
    controller.setReg(32119, 457);          // 4.57 bar, 45.7 l/h
    controller.setReg(32120, 137);          // 13.7 V
    controller.setReg(32135, 0xFFE7);       // -2.5 kW
    controller.setReg(32143, 0xFFB5);       // -0.75
    controller.setReg(32148, 599);          // 59.9 Hz
    controller.setReg(32130, 0);
    controller.setReg(32131, 5400);         // 1.5 h
    // One millisecond back, since the time is given to the millisecond and may fall in the same
    // one as this reading.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    const TCtlRun r = run(tcp() << QStringLiteral("--unit") << QStringLiteral("1") << QStringLiteral("status")
                                << QStringLiteral("--json"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    expectDocumented(o, doc);
    const QJsonObject m = o[u"measurements"].toObject();
    EXPECT_DOUBLE_EQ(m[u"generatorFrequency"][u"value"].toDouble(), 60.1);
    EXPECT_DOUBLE_EQ(m[u"activePowerL1"][u"value"].toDouble(), -2.5);
    EXPECT_DOUBLE_EQ(m[u"powerFactorL1"][u"value"].toDouble(), -0.75);
    EXPECT_DOUBLE_EQ(m[u"hourMeter"][u"value"].toDouble(), 1.5);
    EXPECT_EQ(o[u"unitAddress"].toInt(), 1);
    // ISO 8601 with an explicit offset, at the time of the run.
    const QString time = o[u"time"].toString();
    // Date, time with three decimals and a signed offset such as -03:00; a "Z" suffix does not
    // match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)")).match(time).hasMatch())
        << time.toStdString();
    const QDateTime at = QDateTime::fromString(time, Qt::ISODateWithMs);
    EXPECT_TRUE(at.isValid());
    // The time must lie between the moment just before the run and now.
    EXPECT_GE(at, before);
    EXPECT_LE(at, QDateTime::currentDateTime());

    // Cooling down: 32130 is the time left, and the hour meter is not given.
    controller.setReg(32147, 65);
    controller.setReg(32130, 125);
    const TCtlRun cooling = run(tcp() << QStringLiteral("status") << QStringLiteral("--json"));
    ASSERT_EQ(cooling.exitCode, 0) << cooling.err.toStdString();
    const QJsonObject c = QJsonDocument::fromJson(cooling.out.toUtf8()).object();
    // The cooling-down checks run only if the simulator kept the state; otherwise the run is
    // reported as a failure rather than checked against another state.
    if (c[u"state"].toInt() == 65) {
        expectDocumented(c, doc);
        EXPECT_EQ(c[u"measurements"][u"coolingDownRemaining"][u"value"].toInt(), 125);
        // 125 appears as 02:05, that is two times 60 plus 5.
        EXPECT_EQ(c[u"stateText"].toString(), "Resfriamento   02:05");
    } else {
        ADD_FAILURE() << "the simulator did not keep state 65";
    }
}

// A file saved by get has two words changed; then come a dry run, the real set, and diff against
// both files.
TEST_F(CtlFixture, GetThenSetOfAnEditedFileWritesOnlyTheEditedWords)
{
    const QString saved = file(QStringLiteral("unit1.par"));
    const TCtlRun get = run(tcp() << QStringLiteral("params") << QStringLiteral("get") << saved);
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    std::array<std::uint16_t, 120> copy{};
    ASSERT_TRUE(TParameterFile::load(saved, copy).isEmpty());
    const auto before = paramsOf(controller);
    // Only the first 65 words are compared, the block that the set below writes.
    for (int k = 0; k < 65; ++k)
        ASSERT_EQ(copy[k], before[k]) << 32201 + k;

    const auto [regA, wordA] = integerField(0, controller);
    const auto [regB, wordB] = integerField(3, controller);
    ASSERT_NE(regA, 0);
    ASSERT_NE(regB, 0);
    // Two different integer fields are given in-range values that differ from the controller's.
    const QString changed = file(QStringLiteral("changed.par"), edited(copy, {{regA, wordA}, {regB, wordB}}));

    const TCtlRun dry = run(tcp() << QStringLiteral("params") << QStringLiteral("set") << changed << QStringLiteral("--dry-run"));
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    // A dry run sends no write at all.
    EXPECT_TRUE(controller.writes().empty());

    const TCtlRun set = run(tcp() << QStringLiteral("params") << QStringLiteral("set") << changed << QStringLiteral("--yes"));
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString() << set.out.toStdString();
    EXPECT_TRUE(set.out.contains(QStringLiteral("2 parameters written and verified"))) << set.out.toStdString();
    // The two changed words still go out as one write of the whole 65-word block starting at
    // 20201; the read-back at 32201 shows them.
    ASSERT_EQ(controller.writes().size(), 1u);
    EXPECT_EQ(controller.writes()[0].first, 20201);
    EXPECT_EQ(controller.writes()[0].values.size(), 65u);
    const auto after = paramsOf(controller);
    // Of the 80 words read back, the two edited ones carry the new values (their mark aside), and
    // every other word, mark included, is as before.
    for (int k = 0; k < 80; ++k) {
        const auto reg = static_cast<std::uint16_t>(32201 + k);
        if (reg == regA)
            EXPECT_EQ(after[k] & 0x7FFF, wordA);
        else if (reg == regB)
            EXPECT_EQ(after[k] & 0x7FFF, wordB);
        else
            EXPECT_EQ(after[k], before[k]) << reg;
    }

    const TCtlRun diff = run(tcp() << QStringLiteral("params") << QStringLiteral("diff") << changed);
    // diff exits 0 when the controller holds what the file holds. Against the file saved before
    // the change, it exits 1 with two lines of output.
    EXPECT_EQ(diff.exitCode, 0) << diff.out.toStdString();
    const TCtlRun diffOld = run(tcp() << QStringLiteral("params") << QStringLiteral("diff") << saved);
    EXPECT_EQ(diffOld.exitCode, 1);
    EXPECT_EQ(diffOld.out.count(u'\n'), 2) << diffOld.out.toStdString();
}

TEST_F(CtlFixture, AccessLevelsRefuseWhatTheyForbidAndWriteNothing)
{
    // Three parameter passwords are set, and the first qualifying field gets a protection mark,
    // leaving the fourth free.
    controller.setParameterPasswords("total", "restrito", "mestre");
    const auto [protectedReg, protectedWord] = integerField(0, controller);
    const auto [freeReg, freeWord] = integerField(3, controller);
    ASSERT_TRUE(controller.protect(protectedReg));
    const auto copy = paramsOf(controller);

    struct Case {
        const char* password;
        std::map<std::uint16_t, std::uint16_t> words;
        int exitCode;
        bool writes;
    };
    // Exit 14 is a refusal and 13 is a password the controller does not know; only the accepted
    // case may send a write.
    const Case cases[] = {
        {"restrito", {{protectedReg, protectedWord}}, 14, false},
        {"trovamp", {{freeReg, freeWord}}, 14, false},
        {"errada", {{freeReg, freeWord}}, 13, false},
        {"restrito", {{freeReg, freeWord}}, 0, true},
    };
    for (const Case& c : cases) {
        // The write record is cleared so that each case is judged on its own run.
        controller.clearWrites();
        const QString par = file(QStringLiteral("edit.par"), edited(copy, c.words));
        // The first line, the communication password, is left empty, and the second holds the
        // parameter password, in the order the standard input test gives them.
        const QString pw = file(QStringLiteral("pw"), QByteArray("\n") + c.password + "\n");
        const TCtlRun r = run(tcp() << QStringLiteral("--password-file") << pw << QStringLiteral("params")
                                    << QStringLiteral("set") << par << QStringLiteral("--yes"));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.password << ' ' << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(!controller.writes().empty(), c.writes) << c.password;
        // A refusal shows either as REFUSED on the output or as read-only on the error stream.
        if (c.exitCode == 14) {
            EXPECT_TRUE(r.out.contains(QStringLiteral("REFUSED")) || r.err.contains(QStringLiteral("read-only")))
                << r.out.toStdString() << r.err.toStdString();
        }
    }
}

TEST_F(CtlFixture, AReadBackThatDiffersFailsWithTheRegister)
{
    const auto [reg, word] = integerField(0, controller);
    // The simulator leaves this register as it was on a write, so the one write goes out, the
    // read-back differs, and the exit is 15 with the register named.
    controller.faults().ignoredRegister = reg;
    const QString par = file(QStringLiteral("edit.par"), edited(paramsOf(controller), {{reg, word}}));
    const TCtlRun r = run(tcp() << QStringLiteral("params") << QStringLiteral("set") << par << QStringLiteral("--yes"));
    EXPECT_EQ(r.exitCode, 15) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::number(reg))) << r.err.toStdString();
    EXPECT_EQ(controller.writes().size(), 1u);
}

// A write the controller stores but acknowledges after the time-out is
// decided by its read-back: written when it shows the values, not written when
// it does not, never "no reply" alone.
TEST_F(CtlFixture, AnUnconfirmedWriteIsDecidedByItsReadBack)
{
    struct Case {
        const char* name;
        TSimFaults fault;
        int exitCode;
        bool stored;
        const char* says;
    };
    // late answers 1500 ms after the write; lost gives no reply to one write only.
    TSimFaults late;
    late.writeDelayMs = 1500;
    TSimFaults lost;
    lost.noReply = true;
    lost.writesOnly = true;
    lost.remaining = 1;
    const Case cases[] = {
        {"late acknowledgment", late, 0, true, "the read-back shows the new values"},
        {"write lost on the way", lost, 15, false, "the read-back shows it did not take the parameters"},
    };
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // i picks both the case and a different field, so the second case does not start from the
        // first case's new value.
        const auto [reg, word] = integerField(i, controller);
        const std::uint16_t before = controller.reg(reg);
        controller.clearWrites();
        controller.faults() = c.fault;
        const QString par = file(QStringLiteral("late%1.par").arg(i), edited(paramsOf(controller), {{reg, word}}));
        const TCtlRun r = run(tcp() << QStringLiteral("params") << QStringLiteral("set") << par << QStringLiteral("--yes"));
        // Faults are cleared as soon as the run ends, before any check of this case.
        controller.faults() = TSimFaults{};
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.says))) << r.out.toStdString() << r.err.toStdString();
        // The stored word is compared without its protection mark.
        EXPECT_EQ(controller.reg(reg) & 0x7FFF, c.stored ? word : (before & 0x7FFF));
    }
}

TEST_F(CtlFixture, ClockSyncAndMaintenanceMarkWriteWhatTheWindowWrites)
{
    const TCtlRun clock = run(tcp() << QStringLiteral("clock") << QStringLiteral("sync"));
    ASSERT_EQ(clock.exitCode, 0) << clock.err.toStdString();
    const QDateTime now = QDateTime::currentDateTime();
    // Exactly one write: function 16, seven words from 20100, taken from the clock at the time of
    // the run.
    ASSERT_EQ(controller.writes().size(), 1u);
    const auto& w = controller.writes()[0];
    EXPECT_EQ(w.function, 16);
    EXPECT_EQ(w.first, 20100);
    ASSERT_EQ(w.values.size(), 7u);
    // Word 3 is the day, word 5 the year within its century, and word 6 the weekday counted with
    // Sunday as 1. Qt gives Sunday 7, and 7 % 7 + 1 = 1; Monday 1 gives 2; Saturday 6 gives 7.
    EXPECT_EQ(w.values[3], now.date().day());
    EXPECT_EQ(w.values[5], now.date().year() % 100);
    EXPECT_EQ(w.values[6], now.date().dayOfWeek() % 7 + 1);
    EXPECT_EQ(controller.clock().day, now.date().day());

    const TCtlRun mark = run(tcp() << QStringLiteral("maintenance") << QStringLiteral("mark"));
    ASSERT_EQ(mark.exitCode, 0) << mark.err.toStdString();
    ASSERT_EQ(controller.writes().size(), 2u);
    // The mark adds a second write, a single register of 200 at 20106, with function 6.
    EXPECT_EQ(controller.writes()[1].function, 6);
    EXPECT_EQ(controller.writes()[1].first, 20106);
    EXPECT_EQ(controller.writes()[1].values, std::vector<std::uint16_t>{200});
}

TEST_F(CtlFixture, EveryLinkFailureHasItsMessageAndExitCode)
{
    struct Case {
        const char* name;
        void (*fault)(TSimFaults&);
        int exitCode;
        const char* words;
    };
    // Each case sets one kind of fault, or two for the echo, and expects its own exit code from 7
    // to 12 with its words on the error stream.
    const Case cases[] = {
        {"silence", [](TSimFaults& f) { f.noReply = true; }, 7, "no reply from unit 1"},
        {"other unit", [](TSimFaults& f) { f.wrongAddress = true; }, 8, "a reply came from unit"},
        {"echo", [](TSimFaults& f) { f.echo = true; f.badCrc = true; }, 9, "our own request came back"},
        {"exception", [](TSimFaults& f) { f.exceptionCode = 2; }, 11, "illegal data address"},
        {"bad check", [](TSimFaults& f) { f.badCrc = true; }, 12, "no valid reply"},
    };
    for (const Case& c : cases) {
        // The faults are reset first so that those of the previous case do not add up.
        controller.faults() = TSimFaults{};
        c.fault(controller.faults());
        // A 300 ms time-out keeps the silent case short.
        const TCtlRun r = run(tcp() << QStringLiteral("--timeout") << QStringLiteral("300") << QStringLiteral("status"));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.words))) << c.name << ": " << r.err.toStdString();
    }
}

TEST_F(CtlFixture, WrongCommandLinesAndUnreachableLinksAreNamed)
{
    // A port that was just listened on and then closed, so nothing listens there when r47ctl
    // connects.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    struct Case {
        QStringList args;
        int exitCode;
        const char* words;
    };
    // Command-line mistakes exit 2, a refused connection 6, a missing serial port 4 and an
    // unreadable parameter file 3. "params show" with a missing file and no link gives the file's
    // code, not the missing link's.
    const Case cases[] = {
        {{QStringLiteral("status")}, 2, "give the link"},
        {tcp() << QStringLiteral("frobnicate"), 2, "unknown command"},
        {tcp() << QStringLiteral("--password") << QStringLiteral("x") << QStringLiteral("status"), 2, "never taken from the command line"},
        {{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(deadPort), QStringLiteral("status")}, 6, "cannot connect"},
        {{QStringLiteral("--serial"), dir.filePath(QStringLiteral("ttyNone")), QStringLiteral("status")}, 4, "does not exist"},
        {{QStringLiteral("params"), QStringLiteral("show"), dir.filePath(QStringLiteral("none.par"))}, 3, "none.par"},
        {{QStringLiteral("--serial"), QString(), QStringLiteral("status")}, 2, "--serial needs a port"},
    };
    for (const Case& c : cases) {
        const TCtlRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.words))) << r.err.toStdString();
    }
}

// A .par "file" that is a named pipe nobody writes into, or a device, is
// refused at once with the file's exit code; a guard lets a blocked reader go
// so that a regression fails here instead of hanging.
TEST_F(CtlFixture, AParameterFileThatIsAPipeOrADeviceIsRefusedAtOnce)
{
    TUnwrittenFifo fifo(dir.filePath(QStringLiteral("fifo.par")));
    ASSERT_TRUE(fifo.made());
    // The FIFO is never written; heldAReader, checked at the end, must then be false.
    const std::pair<QString, const char*> cases[] = {
        {fifo.path(), "it is a pipe"},
        {QStringLiteral("/dev/zero"), "it is a character device"},
    };
    for (const auto& [path, kind] : cases) {
        // Every parameter command runs on each path, and set is given --yes as for a real write.
        for (const char* command : {"show", "diff", "set"}) {
            QStringList args = tcp() << QStringLiteral("params") << QString::fromLatin1(command) << path;
            if (QLatin1String(command) == u"set")
                args << QStringLiteral("--yes"); // where it applies
            const TCtlRun r = run(args);
            EXPECT_EQ(r.exitCode, 3) << command << ' ' << r.err.toStdString();
            // The error stream must be exactly this line, with kind naming what the path is.
            EXPECT_EQ(r.err, QStringLiteral("r47ctl: cannot read the parameter file %1: not a regular file (%2)\n")
                                 .arg(path, QString::fromLatin1(kind)));
        }
    }
    EXPECT_FALSE(fifo.heldAReader());
    // No write reached the controller for any of them.
    EXPECT_TRUE(controller.writes().empty());
}

// r47ctl speaks English: a parameter file it cannot use is named by its whole
// path, though it was given relative to the folder the command ran in, and
// the reason is in English (the shared parser gives a code, not the window's
// Portuguese sentence).
TEST_F(CtlFixture, AFileThatCannotBeUsedIsNamedInEnglishByItsWholePath)
{
    QDir(dir.path()).mkdir(QStringLiteral("site"));
    file(QStringLiteral("site/empty.par"), QByteArray(""));
    // 60 bytes, where a parameter file has 130, as the expected message says.
    file(QStringLiteral("site/short.par"), QByteArray(60, '\x07'));
    // canonicalPath resolves links in the temporary folder's path, so it matches the whole path
    // that r47ctl reports.
    const QString folder = QDir(dir.path()).canonicalPath() + QStringLiteral("/site/");
    const std::pair<const char*, QString> cases[] = {
        {"nonexistent.par",
         QStringLiteral("cannot read the parameter file %1nonexistent.par: %2").arg(folder, QString::fromLocal8Bit(std::strerror(ENOENT)))},
        {"empty.par", QStringLiteral("the parameter file %1empty.par is empty").arg(folder)},
        {"short.par",
         QStringLiteral("the parameter file %1short.par is incomplete: it has 60 bytes, and a parameter file has 130").arg(folder)},
    };
    for (const auto& [name, words] : cases) {
        for (const char* command : {"show", "diff"}) {
            // Relative names, run in the site folder given as run's third argument; the second
            // argument, empty here, is what the command reads on standard input.
            const TCtlRun r = run(tcp() << QStringLiteral("params") << QString::fromLatin1(command) << QString::fromLatin1(name),
                                  {}, folder);
            EXPECT_EQ(r.exitCode, 3) << name << ' ' << command;
            EXPECT_EQ(r.err, QStringLiteral("r47ctl: ") + words + u'\n') << name << ' ' << command;
        }
    }
    EXPECT_TRUE(controller.writes().empty());
}

// Both passwords from one pipe (a script's standard input): the file is read
// once, so the parameter password is still there after the communication one.
TEST_F(CtlFixture, BothPasswordsComeFromStandardInput)
{
    controller.setCommunicationPassword("segredo");
    controller.setParameterPasswords("total", "restrito", "mestre");
    const QString saved = dir.filePath(QStringLiteral("got.par"));
    // One standard input for both passwords: the first line is the communication password, the
    // second the parameter password.
    const TCtlRun r = run(tcp() << QStringLiteral("--password-file") << QStringLiteral("/dev/stdin")
                                << QStringLiteral("params") << QStringLiteral("get") << saved,
                          "segredo\ntotal\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::array<std::uint16_t, 120> copy{};
    ASSERT_TRUE(TParameterFile::load(saved, copy).isEmpty());
    // The get got past both passwords, and the first saved word matches the controller.
    EXPECT_EQ(copy[0], paramsOf(controller)[0]);
}

TEST_F(CtlFixture, WrongCommunicationPasswordEndsTheSession)
{
    controller.setCommunicationPassword("segredo");
    const QString good = file(QStringLiteral("good"), "segredo\n");
    const QString bad = file(QStringLiteral("bad"), "outra\n");
    // The good password goes first, so the failure below is the password's and not the link's.
    EXPECT_EQ(run(tcp() << QStringLiteral("--password-file") << good << QStringLiteral("status")).exitCode, 0);
    const TCtlRun r = run(tcp() << QStringLiteral("--password-file") << bad << QStringLiteral("status"));
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Senha diferente da solicitada pelo controlador."))) << r.err.toStdString();
}

TEST_F(CtlFixture, HelpAndVersionNeedNoDisplay)
{
    QProcess p;
    // No display variable is left, so the program has no window system it could reach.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(R47CTL_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* word : {"status", "params get", "params set", "clock sync", "maintenance mark", "exit codes"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(word))) << word;
    p.start(QStringLiteral(R47CTL_PATH), {QStringLiteral("--version")});
    ASSERT_TRUE(p.waitForFinished(10000));
    // The two adjacent string literals join into one.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("r47ctl " R47_VERSION));
}

TEST_F(CtlFixture, MonitorPrintsTheExactFramesOfThePoll)
{
    const QString logPath = file(QStringLiteral("traffic.log"));
    // Two polls: the status read of the password step, then the live block.
    const TCtlRun r = run(tcp() << QStringLiteral("monitor") << QStringLiteral("--count") << QStringLiteral("2")
                                << QStringLiteral("--log") << logPath);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Each poll gives two lines, its request and its reply, so two polls give four.
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(">> 01 03 7E F5 00 0D 8C 15  unit 1: read 13 registers from 32501")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("<< 01 03 1A "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("unit 1: 13 registers"))) << lines[1].toStdString();
    // Then the live block, as the window asks for it once the password step has passed.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(">> 01 03 7D 65 00 32 CC 6C  unit 1: read 50 registers from 32101")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("unit 1: 50 registers"))) << lines[3].toStdString();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log file holds exactly what went to standard output.
    EXPECT_EQ(QString::fromUtf8(log.readAll()), r.out);
}

namespace {

// The first word of the written block that no parameter is bound to (0: none).
std::uint16_t firstUnboundWord()
{
    // Scans the 65 words of the written block, 32201 to 32265, and returns the first register that
    // no field's registerNumber names.
    for (std::uint16_t reg = 32201; reg <= 32265; ++reg) {
        bool bound = false;
        for (const TParameterField& f : TParameterMap::fields())
            bound = bound || f.registerNumber == reg;
        if (!bound)
            return reg;
    }
    return 0;
}

} // namespace

// A changed word that no parameter is bound to is listed as kept, and the controller keeps its
// value, while the bound change beside it is stored.
TEST_F(CtlFixture, AWordNoParameterIsBoundToIsKeptAsTheControllerHoldsIt)
{
    const std::uint16_t unbound = firstUnboundWord();
    ASSERT_NE(unbound, 0);
    const auto [reg, word] = integerField(0, controller);
    const auto before = paramsOf(controller);
    // The controller's word without its mark, plus one, so the file asks for a value the
    // controller does not hold: 0x8005 gives 6.
    const auto unboundWord = static_cast<std::uint16_t>((before[unbound - 32201] & 0x7FFF) + 1);
    const QString par = file(QStringLiteral("edit.par"), edited(before, {{reg, word}, {unbound, unboundWord}}));
    const TCtlRun r = run(tcp() << QStringLiteral("params") << QStringLiteral("set") << par << QStringLiteral("--yes"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    // The output lists the word as kept, and the controller still holds it exactly as before, mark
    // included.
    EXPECT_TRUE(r.out.contains(QStringLiteral("  kept    %1").arg(unbound))) << r.out.toStdString();
    EXPECT_EQ(controller.reg(unbound), before[unbound - 32201]);
    EXPECT_EQ(controller.reg(reg) & 0x7FFF, word);
}

// Protection marks on the wire: a controller with bit 15 set on an unbound word,
// on a parameter the file leaves alone and on the one it changes. The block
// written carries the first two exactly as read and the changed one without
// its mark; diff and --dry-run name the mark that goes before anything is sent.
TEST_F(CtlFixture, ProtectionMarksLeaveAsReadUnlessTheirParameterChanges)
{
    const std::uint16_t unbound = firstUnboundWord();
    ASSERT_NE(unbound, 0);
    const auto [kept, keptWord] = integerField(0, controller);
    const auto [changed, changedWord] = integerField(3, controller);
    // protect sets bit 15 on each of the three, as the check below confirms.
    for (const std::uint16_t reg : {unbound, kept, changed})
        ASSERT_TRUE(controller.protect(reg));
    const auto before = paramsOf(controller);
    for (const std::uint16_t reg : {unbound, kept, changed})
        ASSERT_NE(before[reg - 32201] & 0x8000, 0) << reg;
    // The file holds the marked words without their marks, and one new value.
    std::map<std::uint16_t, std::uint16_t> words{{changed, changedWord}};
    // The two words the file leaves alone are given as the controller holds them, but without bit
    // 15.
    for (const std::uint16_t reg : {unbound, kept})
        words[reg] = before[reg - 32201] & 0x7FFF;
    const QString par = file(QStringLiteral("marks.par"), edited(before, words));

    // The single diff line starts with the changed register followed by two spaces.
    const QString cleared = QStringLiteral("%1  ").arg(changed);
    const TCtlRun diff = run(tcp() << QStringLiteral("params") << QStringLiteral("diff") << par);
    EXPECT_EQ(diff.exitCode, 1) << diff.err.toStdString();
    ASSERT_EQ(diff.out.count(u'\n'), 1) << diff.out.toStdString();
    EXPECT_TRUE(diff.out.startsWith(cleared) && diff.out.contains(QStringLiteral("[protection mark cleared]")))
        << diff.out.toStdString();

    const TCtlRun dry = run(tcp() << QStringLiteral("params") << QStringLiteral("set") << par << QStringLiteral("--dry-run"));
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains(QStringLiteral("dry run: 1 parameter (1 protection mark cleared) would be written")))
        << dry.out.toStdString();
    EXPECT_TRUE(controller.writes().empty());

    const TCtlRun set = run(tcp() << QStringLiteral("params") << QStringLiteral("set") << par << QStringLiteral("--yes"));
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString() << set.out.toStdString();
    ASSERT_EQ(controller.writes().size(), 1u);
    const std::vector<std::uint16_t>& sent = controller.writes()[0].values;
    ASSERT_EQ(sent.size(), 65u);
    // The block sent holds every word as read, marks included, except the changed one, which is
    // sent as its new value with bit 15 clear.
    for (int k = 0; k < 65; ++k) {
        const auto reg = static_cast<std::uint16_t>(32201 + k);
        EXPECT_EQ(sent[k], reg == changed ? changedWord : before[k]) << reg;
    }
    // The simulated controller keeps its own lock on the changed word, and says so.
    EXPECT_TRUE(set.out.contains(QStringLiteral("unit 1 kept its protection mark on %1").arg(changed))) << set.out.toStdString();
}

// The monitor polls on through a silent controller, as the window does: a
// line for each poll that got no reply, one when the unit counts as silent,
// one when it answers again; --count counts polls, answered or not.
TEST_F(CtlFixture, MonitorPollsOnThroughSilenceAndSaysWhenTheUnitIsBack)
{
    // The first four polls, the status read of the start among them, get no reply.
    controller.faults().noReply = true;
    controller.faults().remaining = 4;
    const TCtlRun r = run(tcp() << QStringLiteral("--timeout") << QStringLiteral("200") << QStringLiteral("monitor")
                                << QStringLiteral("--count") << QStringLiteral("7"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList notes;
    int requests = 0;
    // A note is the text after " -- " on a line, and a request is a line containing " >> ".
    for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.contains(QStringLiteral(" -- ")))
            notes << line.mid(line.indexOf(QStringLiteral(" -- ")) + 4);
        requests += line.contains(QStringLiteral(" >> ")) ? 1 : 0;
    }
    EXPECT_EQ(requests, 7) << r.out.toStdString();
    // Seven polls give four no-reply notes, one silence note after the third of them, and one note
    // when the fifth poll is answered: six notes, with the silence note fourth.
    ASSERT_EQ(notes.size(), 6) << r.out.toStdString();
    for (const int i : {0, 1, 2, 4})
        EXPECT_TRUE(notes[i].startsWith(QStringLiteral("no reply from unit 1"))) << notes[i].toStdString();
    EXPECT_EQ(notes[3], QStringLiteral("unit 1 is silent: 3 polls in a row without a valid reply; polling on"));
    EXPECT_EQ(notes[5], QStringLiteral("unit 1 answers again"));
    // The last line is the reply of a live-block read.
    EXPECT_TRUE(r.out.trimmed().endsWith(QStringLiteral("unit 1: 50 registers"))) << r.out.toStdString();
}

// --max-failures N: a script that wants to stop gets the failure's own exit
// code after N polls in a row without a valid reply, the start included.
TEST_F(CtlFixture, MaxFailuresEndsTheMonitorWithTheFailuresCode)
{
    // Every poll of this run is expected to go unanswered; --max-failures 2 ends it after two
    // polls, each with its no-reply note.
    controller.faults().noReply = true;
    const TCtlRun r = run(tcp() << QStringLiteral("--timeout") << QStringLiteral("200") << QStringLiteral("monitor")
                                << QStringLiteral("--max-failures") << QStringLiteral("2"));
    EXPECT_EQ(r.exitCode, static_cast<int>(TExitCode::noReply)) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral(" >> ")), 2) << r.out.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral(" -- no reply from unit 1")), 2) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("2 polls in a row without a valid reply"))) << r.err.toStdString();
}

// --timeout bounds the connection to the gateway too. A listener whose
// queue of connections is full drops further attempts without a word, as a
// gateway that is off the network does.
TEST_F(CtlFixture, TheTimeOutBoundsTheConnection)
{
    // A loopback listener with a backlog of 0, on a port the system picks and read back with
    // getsockname; it never accepts.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Four non-blocking connections fill the queue. Their connect calls are not checked, since a
    // non-blocking connect reports that it is still in progress.
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), length);
    }
    const TCtlRun r = run({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port)),
                           QStringLiteral("--timeout"), QStringLiteral("300"), QStringLiteral("status")});
    // The sockets are closed right after the run, before the checks.
    for (const int fd : fillers)
        ::close(fd);
    ::close(listener);
    // The connection must fail within the time-out, with connectFailed and the time-out named.
    EXPECT_EQ(r.exitCode, static_cast<int>(TExitCode::connectFailed)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no answer in 300 ms"))) << r.err.toStdString();
}

// "params get -": the parameter file on standard output, byte for byte the
// file "params get FILE" saves, and nothing else there.
TEST_F(CtlFixture, ParamsGetDashWritesTheFileToStandardOutput)
{
    const QString saved = file(QStringLiteral("unit1.par"));
    ASSERT_EQ(run(tcp() << QStringLiteral("params") << QStringLiteral("get") << saved).exitCode, 0);
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    const QByteArray expected = savedFile.readAll();
    // The saved file has the full size of a parameter file, and standard output is compared
    // against it.
    ASSERT_EQ(expected.size(), TParameterFile::savedBytes);

    QProcess p;
    // Started directly rather than through run, which returns the output as text, so the raw bytes
    // on standard output can be compared.
    p.start(QStringLiteral(R47CTL_PATH), tcp() << QStringLiteral("params") << QStringLiteral("get") << QStringLiteral("-"));
    ASSERT_TRUE(p.waitForStarted(5000));
    // qWaitFor keeps the event loop turning while it waits, which waitForFinished does not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, runLimitMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Compared as hex, so a difference prints readable bytes.
    EXPECT_EQ(p.readAllStandardOutput().toHex(' ').toStdString(), expected.toHex(' ').toStdString());
    // No file named after the dash was saved instead.
    EXPECT_FALSE(QFile::exists(TParameterFile::fileNameFor(QStringLiteral("-"))));
}

// A service has no terminal to answer on and should keep no password file:
// R47_COMM_PASSWORD and R47_PARAM_PASSWORD give the two passwords. A
// --password-file given as well wins, being the more explicit.
TEST_F(CtlFixture, PasswordsComeFromTheEnvironmentForServices)
{
    controller.setCommunicationPassword("segredo");
    controller.setParameterPasswords("total", "restrito", "mestre");
    const QString wrongFile = file(QStringLiteral("pw"), "outra\ntotal\n");
    struct Case {
        const char* communication;
        const char* parameters;
        bool withFile;
        int exitCode;
    };
    // The last case has the right environment but a file whose communication password is wrong, so
    // the file must win and give the password exit code.
    const Case cases[] = {
        {"segredo", "total", false, 0},
        {"segredo", nullptr, false, static_cast<int>(TExitCode::password)}, // no parameter password, no terminal
        {"outra", "total", false, static_cast<int>(TExitCode::password)},
        {"segredo", "total", true, static_cast<int>(TExitCode::password)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.communication) + " " + (c.parameters ? c.parameters : "-") + (c.withFile ? " file" : ""));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R47_COMM_PASSWORD"), QString::fromUtf8(c.communication));
        if (c.parameters)
            env.insert(QStringLiteral("R47_PARAM_PASSWORD"), QString::fromUtf8(c.parameters));
        else
            env.remove(QStringLiteral("R47_PARAM_PASSWORD"));
        QProcess p;
        p.setProcessEnvironment(env);
        // setsid leaves the child with no controlling terminal, and closing the write channel ends
        // its standard input, so neither can supply a missing password.
        p.setChildProcessModifier([] { ::setsid(); }); // no terminal to fall back on
        QStringList args = tcp();
        if (c.withFile)
            args << QStringLiteral("--password-file") << wrongFile;
        // The command is appended to args in place before the list is passed.
        p.start(QStringLiteral(R47CTL_PATH), args << QStringLiteral("params") << QStringLiteral("get")
                                                  << dir.filePath(QStringLiteral("got.par")));
        ASSERT_TRUE(p.waitForStarted(5000));
        p.closeWriteChannel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, runLimitMs));
        EXPECT_EQ(p.exitCode(), c.exitCode) << p.readAllStandardError().toStdString();
    }
}
