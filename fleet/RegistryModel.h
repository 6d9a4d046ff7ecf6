#pragma once
// The registry's units as a table, for the window's grid and for anything
// else that lists them: one row per unit, the columns the user reads (name,
// line, address, notes, and what the program learned: model and series
// number). Every change checks the whole list again, so a row shows its
// problem (a repeated name, an address out of range, a link that does not
// parse) as soon as it is typed: problemRole marks it for the grid to paint,
// and the tool tip says what it is.
// The rows are a copy: nothing reaches the registry until the caller takes
// units() and saves them.
#include "fleet/RegistryUnit.h"
#include "fleet/UnitRegistry.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

class TRegistryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn : int { nameColumn, linkColumn, unitColumn, notesColumn, modelColumn, serialColumn, columnCount_ };
    // True on every cell of a row with a problem (the grid paints it).
    static constexpr int problemRole = Qt::UserRole + 1;

    explicit TRegistryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    // The rows shown, replacing every row.
    void setUnits(std::vector<TRegistryUnit> units);
    const std::vector<TRegistryUnit>& units() const { return m_units; }
    const TRegistryUnit& unit(int row) const { return m_units.at(static_cast<std::size_t>(row)); }
    // Adds rows at the end (a new unit, an import); the row of the first.
    int appendUnits(const std::vector<TRegistryUnit>& units);
    // A new row with a name no other row has and the usual gateway.
    int appendNewUnit();
    // Changes a row's line ("tcp://..." or "serial:...").
    void setLink(int row, const QString& link);

    // Names, links and addresses may be changed only while editing; what the
    // program learned (model, series number) never is.
    void setEditable(bool editable) { m_editable = editable; }
    bool editable() const { return m_editable; }

    const std::vector<TUnitRegistry::TProblem>& problems() const { return m_problems; }
    // The problems of one row, in the window's words, one per line (empty: none).
    QString problemText(int row) const;
    // The first problem of the list, "linha 2: Nome repetido (linha 1)", or nothing.
    std::optional<QString> firstProblem() const;

    // The model's name as the panel says it: 2 "R47 Pmo", 4 "R47 Solvane", else the code (0: nothing).
    static QString modelText(std::uint16_t modelCode);

private:
    void recheck();

    std::vector<TRegistryUnit> m_units;
    std::vector<TUnitRegistry::TProblem> m_problems;
    bool m_editable = false;
};
