#include "fleet/UnitRegistry.h"

#include "common/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

namespace {
class UnitRegistryFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("R47Geradores.json"));
};

TEST_F(UnitRegistryFile, LivesBesideTheSettingsFile)
{
    EXPECT_EQ(TUnitRegistry::pathBeside(dir.filePath(QStringLiteral("R47Series.ini"))), path);
}

TEST_F(UnitRegistryFile, NoFileIsAnEmptyRegistry)
{
    TUnitRegistry registry;
    EXPECT_TRUE(registry.load(path).ok());
    EXPECT_TRUE(registry.units().empty());
}

TEST_F(UnitRegistryFile, WhatIsSavedLoadsBackWithTheKeysThisVersionDoesNotKnow)
{
    writeFile(path, R"({"version": 1, "site": "Campinas",
        "units": [{"name": "Hospital Norte", "link": "tcp://127.0.0.1:5905", "unit": 1, "rack": "A2"},
                  {"name": "Torre 3", "link": "serial:/dev/ttyUSB0?baud=19200&parity=N&framing=rtu", "unit": 7,
                   "notes": "gerador \"reserva\"\nsubsolo", "keys": true, "pollIntervalMs": 2000,
                   "model": 4, "serial": "SV-0042"}]})");
    TUnitRegistry registry;
    ASSERT_TRUE(registry.load(path).ok()) << registry.lastLoad().message.toStdString();
    ASSERT_EQ(registry.units().size(), 2u);
    const TRegistryUnit& torre = registry.units()[1];
    EXPECT_EQ(torre.name, QStringLiteral("Torre 3"));
    EXPECT_EQ(torre.unit, 7);
    EXPECT_TRUE(torre.keys);
    EXPECT_EQ(torre.pollIntervalMs, 2000);
    EXPECT_EQ(torre.modelCode, 4);
    EXPECT_EQ(torre.serialNumber, QStringLiteral("SV-0042"));
    EXPECT_EQ(torre.notes, QStringLiteral("gerador \"reserva\"\nsubsolo"));

    std::vector<TRegistryUnit> units = registry.units();
    units.push_back(fleet_test::registryUnit("Sede", "tcp://[::1]:502", 3));
    registry.setUnits(units);
    QString error;
    ASSERT_TRUE(registry.save(path, &error)) << error.toStdString();

    TUnitRegistry again;
    ASSERT_TRUE(again.load(path).ok());
    EXPECT_EQ(again.units(), units);
    EXPECT_EQ(again.units()[0].extra.value(QStringLiteral("rack")).toString(), QStringLiteral("A2"));
    EXPECT_TRUE(readFile(path).contains("\"site\": \"Campinas\""));
}

struct TBadFile {
    const char* name;
    const char* json;
    TUnitRegistry::TLoadStatus status;
    const char* reason;
};

class UnitRegistryBadFile : public ::testing::TestWithParam<TBadFile> {};

TEST_P(UnitRegistryBadFile, IsReportedAndNeverWrittenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("R47Geradores.json"));
    const QByteArray bytes = GetParam().json;
    writeFile(path, bytes);
    TUnitRegistry registry;
    const TUnitRegistry::TLoad load = registry.load(path);
    EXPECT_EQ(load.status, GetParam().status);
    EXPECT_TRUE(load.message.startsWith(QStringLiteral("R47Geradores.json: "))) << load.message.toStdString();
    EXPECT_TRUE(load.message.contains(QString::fromUtf8(GetParam().reason))) << load.message.toStdString();
    EXPECT_TRUE(registry.units().empty());

    registry.setUnits({fleet_test::registryUnit("Nova", "tcp://127.0.0.1:5905", 1)});
    QString error;
    QString local;
    EXPECT_FALSE(registry.save(path, &error, &local));
    EXPECT_TRUE(error.contains(QStringLiteral("kept as it is"))) << error.toStdString();
    EXPECT_FALSE(local.isEmpty());
    EXPECT_EQ(readFile(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnitRegistryBadFile,
    ::testing::Values(
        TBadFile{"NotJson", "{\"version\": 1,\n \"units\": [\n oops]}", TUnitRegistry::TLoadStatus::damaged, "line 3"},
        TBadFile{"Newer", R"({"version": 2, "units": []})", TUnitRegistry::TLoadStatus::newer, "newer version"},
        TBadFile{"NoVersion", R"({"units": []})", TUnitRegistry::TLoadStatus::damaged, "\"version\""},
        TBadFile{"UnitsNotList", R"({"version": 1, "units": {}})", TUnitRegistry::TLoadStatus::damaged, "\"units\""},
        TBadFile{"AddressZero", R"({"version": 1, "units": [{"name": "a", "link": "tcp://127.0.0.1:1", "unit": 0}]})",
                 TUnitRegistry::TLoadStatus::damaged, "unit 1: \"unit\""},
        TBadFile{"AddressFraction",
                 R"({"version": 1, "units": [{"name": "a", "link": "tcp://127.0.0.1:1", "unit": 1.5}]})",
                 TUnitRegistry::TLoadStatus::damaged, "\"unit\""},
        TBadFile{"BadLink", R"({"version": 1, "units": [{"name": "a", "link": "ftp://x", "unit": 1}]})",
                 TUnitRegistry::TLoadStatus::damaged, "bad link"},
        TBadFile{"SameName",
                 R"({"version": 1, "units": [{"name": "Torre", "link": "tcp://127.0.0.1:1", "unit": 1},
                                             {"name": "torre ", "link": "tcp://127.0.0.1:1", "unit": 2}]})",
                 TUnitRegistry::TLoadStatus::damaged, "unit 2: the name is already used by unit 1"},
        TBadFile{"KeysNotBool", R"({"version": 1, "units": [{"name": "a", "link": "tcp://127.0.0.1:1", "unit": 1, "keys": "yes"}]})",
                 TUnitRegistry::TLoadStatus::damaged, "\"keys\""},
        TBadFile{"NotAnObject", "[1, 2]", TUnitRegistry::TLoadStatus::damaged, "no JSON object"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnitRegistryFile, AFolderInItsPlaceIsUnreadableAndKept)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("R47Geradores.json")));
    TUnitRegistry registry;
    EXPECT_EQ(registry.load(path).status, TUnitRegistry::TLoadStatus::unreadable);
    EXPECT_FALSE(registry.save(path, nullptr));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(UnitRegistryFile, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    TUnitRegistry registry;
    registry.setUnits({fleet_test::registryUnit("A", "tcp://127.0.0.1:1", 1)});
    const QString nowhere = dir.filePath(QStringLiteral("missing/R47Geradores.json"));
    QString error;
    EXPECT_FALSE(registry.save(nowhere, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("create failed"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST(UnitRegistryCheck, MarksEveryRowThatCannotBeSaved)
{
    const std::vector<TRegistryUnit> units = {
        fleet_test::registryUnit("Norte", "tcp://127.0.0.1:5905", 1),
        fleet_test::registryUnit("", "tcp://127.0.0.1:5905", 2),
        fleet_test::registryUnit("NORTE", "tcp://127.0.0.1:5905", 3),
        fleet_test::registryUnit("Sul", "tcp://127.0.0.1", 4),
        fleet_test::registryUnit("Leste", "tcp://127.0.0.1:5905", 1),
        fleet_test::registryUnit("Oeste", "serial:/dev/ttyUSB0?baud=19200", 1),
        fleet_test::registryUnit("Centro", "serial:/dev/ttyUSB0?baud=9600", 2),
        fleet_test::registryUnit("Zero", "tcp://127.0.0.1:5906", 0),
        fleet_test::registryUnit("Fim", "serial:/dev/ttyUSB0?baud=19200", 9),
    };
    using K = TUnitRegistry::TProblem::TKind;
    std::vector<std::tuple<int, K, int>> found;
    for (const auto& problem : TUnitRegistry::check(units))
        found.emplace_back(problem.row, problem.kind, problem.other);
    const std::vector<std::tuple<int, K, int>> expected = {
        {1, K::emptyName, -1},   {2, K::duplicateName, 0}, {4, K::sameUnit, 0},
        {6, K::lineSettings, 5}, {7, K::badUnit, -1},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(TUnitRegistry::check({fleet_test::registryUnit("X", "tcp://", 1)}).front().kind, K::badLink);
}

TEST(UnitRegistryCsv, ExportAndImportKeepEveryFieldAndDefuseFormulas)
{
    std::vector<TRegistryUnit> units = {fleet_test::registryUnit("Hospital, Norte", "tcp://127.0.0.1:5905", 1),
                                        fleet_test::registryUnit("=HYPERLINK(\"x\")", "serial:/dev/ttyUSB0?baud=9600", 7)};
    units[0].notes = QStringLiteral("linha 1\nlinha \"2\"; fim");
    units[0].keys = true;
    units[1].modelCode = 4;
    units[1].serialNumber = QStringLiteral("-12");
    const QByteArray csv = TUnitRegistry::toCsv(units);
    EXPECT_TRUE(csv.startsWith("name,link,unit,notes,keys,model,serial\r\n"));
    EXPECT_TRUE(csv.contains("'=HYPERLINK(\"\"x\"\")")) << csv.toStdString();
    EXPECT_TRUE(csv.contains(",'-12\r\n")) << csv.toStdString();

    const TUnitRegistry::TCsvImport back = TUnitRegistry::fromCsv(csv);
    EXPECT_TRUE(back.problems.isEmpty()) << back.problems.join(u'|').toStdString();
    EXPECT_EQ(back.units, units);
}

TEST(UnitRegistryCsv, ReadsASpreadsheetsSemicolonsAndReportsTheRowsItLeavesOut)
{
    const QByteArray csv = "\xEF\xBB\xBFUnit;Name;Link\n"
                           "3;Torre 3;tcp://127.0.0.1:5905\n"
                           "300;Torre 4;tcp://127.0.0.1:5905\n"
                           "\n"
                           "5;\"Torre; 5\";serial:/dev/ttyS0?parity=X\n"
                           "6;Torre 6;serial:/dev/ttyS0?parity=E\n";
    const TUnitRegistry::TCsvImport result = TUnitRegistry::fromCsv(csv);
    ASSERT_EQ(result.units.size(), 2u);
    EXPECT_EQ(result.units[0].name, QStringLiteral("Torre 3"));
    EXPECT_EQ(result.units[0].unit, 3);
    EXPECT_EQ(result.units[1].link, QStringLiteral("serial:/dev/ttyS0?parity=E"));
    ASSERT_EQ(result.problems.size(), 2);
    EXPECT_TRUE(result.problems[0].startsWith(QStringLiteral("line 3: unit \"300\""))) << result.problems[0].toStdString();
    EXPECT_TRUE(result.problems[1].startsWith(QStringLiteral("line 5: "))) << result.problems[1].toStdString();

    EXPECT_EQ(TUnitRegistry::fromCsv("name,unit\nA,1\n").problems,
              QStringList{QStringLiteral("line 1: no \"link\" column in the header")});
}
} // namespace
