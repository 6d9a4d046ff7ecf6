/*
 * Exercises the registry table model, the choice of one registry unit for a window's link, and the
 * per-unit password cache. TRegistryModel takes whole lists through setUnits and reports problems
 * through problemRole, the name column's tool tip and firstProblem. It accepts edits only after
 * setEditable(true). TChosenUnit::choose turns a registry row into a link description for a
 * requested transport, or explains why not. TUnitPasswords answers through callbacks once its
 * vault replies, so those tests wait on the event loop.
 */
#include "fleet/ChosenUnit.h"
#include "fleet/MemoryPasswordVault.h"
#include "fleet/RegistryModel.h"
#include "fleet/UnitPasswords.h"

#include <QSignalSpy>
#include <QTest>

#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

namespace {
// Reads a cell as text through data(), as a view would.
QString cell(const TRegistryModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

// The problem mark is read from the unit column under problemRole.
bool marked(const TRegistryModel& model, int row)
{
    return model.data(model.index(row, TRegistryModel::unitColumn), TRegistryModel::problemRole).toBool();
}

// Row 1 shows the six columns in order: name, link as given, address, notes, model name from the
// learned code (4 gives "R47 Solvane") and serial number. A row whose model was never learned
// shows an empty model cell.
TEST(RegistryModel, RowsShowTheUnitsWithWhatWasLearned)
{
    TRegistryUnit torre = fleet_test::registryUnit("Torre 3", "serial:/dev/ttyUSB0?baud=19200&parity=N&framing=rtu", 7);
    torre.notes = QStringLiteral("subsolo");
    torre.modelCode = 4;
    torre.serialNumber = QStringLiteral("SV-0042");
    TRegistryModel model;
    model.setUnits({fleet_test::registryUnit("Hospital Norte", "tcp://127.0.0.1:5905", 1), torre});

    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 6);
    const char* expected[] = {"Torre 3", "serial:/dev/ttyUSB0?baud=19200&parity=N&framing=rtu", "7", "subsolo",
                              "R47 Solvane", "SV-0042"};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(cell(model, 1, column), QString::fromUtf8(expected[column])) << column;
    EXPECT_EQ(cell(model, 0, TRegistryModel::modelColumn), QString()); // not learned yet
    EXPECT_EQ(model.headerData(TRegistryModel::serialColumn, Qt::Horizontal).toString(), QStringLiteral("Número de série"));
    EXPECT_FALSE(marked(model, 0));
    EXPECT_FALSE(marked(model, 1));
}

// Each row's problems, marked on the row and told in its tool tip; the first
// problem of the list is the one "OK" names.
TEST(RegistryModel, RowsWithProblemsAreMarkedWithTheirReason)
{
    // marks holds one flag per row. tip is matched as a prefix of the first non-empty tool tip,
    // and first as a prefix of firstProblem, with null meaning no problem.
    struct Case {
        const char* what;
        std::vector<TRegistryUnit> units;
        std::vector<bool> marks;
        const char* tip; // of the first marked row
        const char* first;
    };
    const std::vector<Case> cases = {
        {"all well",
         {fleet_test::registryUnit("A", "tcp://127.0.0.1:5905", 1), fleet_test::registryUnit("B", "tcp://127.0.0.1:5905", 2)},
         {false, false}, "", nullptr},
        {"repeated name (any case)",
         {fleet_test::registryUnit("Torre", "tcp://127.0.0.1:5905", 1), fleet_test::registryUnit("torre", "tcp://127.0.0.1:5906", 1)},
         {false, true}, "Nome repetido (linha 1)", "linha 2: Nome repetido (linha 1)"},
        {"address out of range",
         {fleet_test::registryUnit("A", "tcp://127.0.0.1:5905", 248)},
         {true}, "Endereço fora de 1..247", "linha 1: Endereço fora de 1..247"},
        {"bad link",
         {fleet_test::registryUnit("A", "tcp://127.0.0.1:5905", 1), fleet_test::registryUnit("B", "udp://x", 2)},
         {false, true}, "Conexão inválida", "linha 2: Conexão inválida"},
        {"same unit twice on one line",
         {fleet_test::registryUnit("A", "tcp://127.0.0.1:5905", 3), fleet_test::registryUnit("B", "tcp://127.0.0.1:5905", 3)},
         {false, true}, "Mesmo gerador da linha 1", "linha 2: Mesmo gerador da linha 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRegistryModel model;
        model.setUnits(c.units);
        bool tipSeen = false;
        for (int row = 0; row < model.rowCount(); ++row) {
            EXPECT_EQ(marked(model, row), c.marks[static_cast<std::size_t>(row)]) << row;
            const QString tip = cell(model, row, TRegistryModel::nameColumn, Qt::ToolTipRole);
            // Tool tip and mark must agree row by row.
            EXPECT_EQ(tip.isEmpty(), !c.marks[static_cast<std::size_t>(row)]) << row;
            if (!tip.isEmpty() && !tipSeen) {
                EXPECT_TRUE(tip.startsWith(QString::fromUtf8(c.tip))) << tip.toStdString();
                tipSeen = true;
            }
        }
        const std::optional<QString> first = model.firstProblem();
        EXPECT_EQ(first.has_value(), c.first != nullptr);
        if (first && c.first) {
            EXPECT_TRUE(first->startsWith(QString::fromUtf8(c.first))) << first->toStdString();
        }
    }
}

// setData fails while the model is not editable. Once it is, the learned model and serial columns
// still refuse edits, and names are trimmed on entry.
TEST(RegistryModel, EditsOnlyWhileEditingAndNeverWhatWasLearned)
{
    TRegistryModel model;
    model.setUnits({fleet_test::registryUnit("A", "tcp://127.0.0.1:5905", 1)});
    const QModelIndex name = model.index(0, TRegistryModel::nameColumn);
    EXPECT_FALSE(model.setData(name, QStringLiteral("B")));
    EXPECT_EQ(model.unit(0).name, QStringLiteral("A"));

    model.setEditable(true);
    EXPECT_FALSE(model.flags(model.index(0, TRegistryModel::modelColumn)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, TRegistryModel::serialColumn), QStringLiteral("X")));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(name, QStringLiteral("  Sede  ")));
    EXPECT_EQ(model.unit(0).name, QStringLiteral("Sede"));

    // An address that is no number is kept as a problem, not as some unit.
    EXPECT_TRUE(model.setData(model.index(0, TRegistryModel::unitColumn), QStringLiteral("dezessete")));
    EXPECT_TRUE(marked(model, 0));
    EXPECT_TRUE(model.setData(model.index(0, TRegistryModel::unitColumn), QStringLiteral("17")));
    EXPECT_EQ(model.unit(0).unit, 17);
    EXPECT_FALSE(marked(model, 0));
    // The row was told to repaint when its mark came and when it went.
    const auto markChanges = std::count_if(changed.begin(), changed.end(), [](const QList<QVariant>& args) {
        // The third dataChanged argument is the list of changed roles. At least two must include
        // problemRole, one for the mark appearing and one for it clearing.
        return args.at(2).value<QList<int>>().contains(TRegistryModel::problemRole);
    });
    EXPECT_GE(markChanges, 2);
}

// appendNewUnit returns the new row's index and picks a name not already used. Removing the
// duplicate leaves firstProblem empty, so no problem lingers for a row that is gone.
TEST(RegistryModel, NewRowsGetAFreeNameAndRemovedRowsTakeTheirProblemsAlong)
{
    TRegistryModel model;
    model.setEditable(true);
    model.setUnits({fleet_test::registryUnit("Unidade 002", "tcp://127.0.0.1:5905", 1)});
    const int row = model.appendNewUnit();
    EXPECT_EQ(row, 1);
    EXPECT_NE(model.unit(1).name, model.unit(0).name);
    // The new row is on the same gateway at the same address: the same unit twice.
    EXPECT_TRUE(marked(model, 1));
    EXPECT_TRUE(model.removeRows(1, 1));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.firstProblem().has_value());
}

// choose accepts a unit only when its link kind matches the window's transport. It then copies the
// host and port, or the serial port and settings, along with the address. Refusals start with the
// unit's quoted name and give the reason.
TEST(ChosenUnit, TheUnitsLineAndAddressOnTheWindowsOwnKindOfLink)
{
    QString error;
    const auto tcp = TChosenUnit::choose(fleet_test::registryUnit("Torre", "tcp://127.0.0.1:5906", 17),
                                         TLinkDescription::TTransport::tcp, &error);
    ASSERT_TRUE(tcp) << error.toStdString();
    EXPECT_EQ(tcp->name, QStringLiteral("Torre"));
    EXPECT_EQ(tcp->link.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(tcp->link.port, 5906);
    EXPECT_EQ(tcp->link.unit, 17);

    const auto serial = TChosenUnit::choose(fleet_test::registryUnit("Sede", "serial:ttyUSB1?baud=9600&parity=E", 5),
                                            TLinkDescription::TTransport::serial, &error);
    ASSERT_TRUE(serial) << error.toStdString();
    EXPECT_EQ(serial->link.serialPort, QStringLiteral("ttyUSB1"));
    EXPECT_EQ(serial->link.baud, 9600u);
    EXPECT_EQ(serial->link.parity, psEven);
    EXPECT_EQ(serial->link.unit, 5);

    const struct {
        TRegistryUnit unit;
        TLinkDescription::TTransport window;
        const char* says;
    } refused[] = {
        {fleet_test::registryUnit("Sede", "serial:ttyUSB1", 5), TLinkDescription::TTransport::tcp, "porta serial"},
        {fleet_test::registryUnit("Torre", "tcp://127.0.0.1:5906", 17), TLinkDescription::TTransport::serial, "gateway TCP"},
        {fleet_test::registryUnit("Torre", "tcp://", 17), TLinkDescription::TTransport::tcp, "conexão inválida"},
        {fleet_test::registryUnit("Torre", "tcp://127.0.0.1:5906", 0), TLinkDescription::TTransport::tcp, "fora de 1..247"},
    };
    for (const auto& r : refused) {
        // Cleared per case so each check sees only this refusal's message.
        error.clear();
        EXPECT_FALSE(TChosenUnit::choose(r.unit, r.window, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Unidade \"%1\"").arg(r.unit.name))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(r.says))) << error.toStdString();
    }
}

// remember reports through a callback once the vault answers. lookup knows only what this object
// got from remember or fetch, so a fresh instance knows nothing until it fetches. forget clears
// lookup at once, while the vault's removal completes later, hence the wait on the vault.
TEST(UnitPasswords, RememberedAfterTheStoreAnswersAndForgottenAtOnce)
{
    TMemoryPasswordVault vault;
    TUnitPasswords passwords(vault);
    bool stored = false;
    passwords.remember(QStringLiteral("Torre"), QStringLiteral("s3nha"), [&](bool ok, const QString&) { stored = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored; }, 2000));
    EXPECT_EQ(passwords.lookup(QStringLiteral("Torre")), QStringLiteral("s3nha"));
    EXPECT_EQ(vault.stored().at(QStringLiteral("Torre")), QStringLiteral("s3nha"));
    EXPECT_FALSE(passwords.lookup(QStringLiteral("Sede")));

    // A fresh start knows nothing until it fetched the unit's password.
    TUnitPasswords later(vault);
    EXPECT_FALSE(later.lookup(QStringLiteral("Torre")));
    bool fetched = false;
    later.fetch(QStringLiteral("Torre"), [&](const QString& error) { fetched = error.isEmpty(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetched; }, 2000));
    EXPECT_EQ(later.lookup(QStringLiteral("Torre")), QStringLiteral("s3nha"));

    later.forget(QStringLiteral("Torre"));
    EXPECT_FALSE(later.lookup(QStringLiteral("Torre")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vault.stored().empty(); }, 2000));
}

// With the vault unavailable, remember calls back with false and the vault's own message, and
// nothing is cached.
TEST(UnitPasswords, WithoutAKeyringNothingIsKnownAndTheReasonIsTold)
{
    TMemoryPasswordVault vault;
    vault.setUnavailable(true);
    TUnitPasswords passwords(vault);
    QString why;
    bool answered = false;
    passwords.remember(QStringLiteral("Torre"), QStringLiteral("x"), [&](bool ok, const QString& error) {
        answered = true;
        EXPECT_FALSE(ok);
        why = error;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 2000));
    EXPECT_EQ(why, TMemoryPasswordVault::unavailableMessage);
    EXPECT_FALSE(passwords.lookup(QStringLiteral("Torre")));
}

// The callback must not run once its TUnitPasswords is destroyed. The vault still stores the
// password, but the answer that comes during the 50 ms wait finds no receiver.
TEST(UnitPasswords, AnAnswerAfterTheyAreGoneIsDropped)
{
    TMemoryPasswordVault vault;
    bool called = false;
    {
        TUnitPasswords passwords(vault);
        passwords.remember(QStringLiteral("Torre"), QStringLiteral("x"), [&](bool, const QString&) { called = true; });
    }
    QTest::qWait(50);
    EXPECT_FALSE(called);
    // The store itself did take it: only the answer found no one.
    EXPECT_EQ(vault.stored().size(), 1u);
}
} // namespace
