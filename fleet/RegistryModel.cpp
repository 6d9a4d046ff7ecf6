/*
 * Shows the registry's units as a flat table whose rows are a vector of TRegistryUnit. Every
 * change (setData, removeRows, setUnits, appendUnits) calls recheck(). recheck() runs
 * TUnitRegistry::check over all rows, keeps the problems, and repaints the rows they touch. data()
 * answers problemRole and the tool tip from those problems. Edits pass through flags(), so nothing
 * changes unless m_editable is set, and model and series number never change.
 */
#include "fleet/RegistryModel.h"

#include <set>

TRegistryModel::TRegistryModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int TRegistryModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_units.size());
}

int TRegistryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QString TRegistryModel::modelText(std::uint16_t modelCode)
{
    switch (modelCode) {
    case 0:
        return {};
    case 2:
        return QStringLiteral("R47 Pmo");
    case 4:
        return QStringLiteral("R47 Solvane");
    default:
        return QString::number(modelCode);
    }
}

QVariant TRegistryModel::data(const QModelIndex& index, int role) const
{
    // Out-of-range cells answer an empty QVariant rather than reaching unit(), which would throw.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount_)
        return {};
    const TRegistryUnit& u = unit(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case nameColumn:
            return u.name;
        case linkColumn:
            return u.link;
        case unitColumn:
            // The address is given as text, so the editor and setData() both deal in strings.
            return QString::number(u.unit);
        case notesColumn:
            return u.notes;
        case modelColumn:
            return modelText(u.modelCode);
        case serialColumn:
            return u.serialNumber;
        default:
            return {};
        }
    case problemRole:
        // Answered the same for every column, so the grid paints the whole row.
        return !problemText(index.row()).isEmpty();
    case Qt::ToolTipRole: {
        const QString problem = problemText(index.row());
        // A null variant shows no tool tip at all, rather than an empty one.
        return problem.isEmpty() ? QVariant() : QVariant(problem);
    }
    default:
        return {};
    }
}

QVariant TRegistryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1, the same numbering firstProblem() uses.
    if (orientation == Qt::Vertical)
        return section + 1;
    // Indexed by TColumn, so the captions must stay in the enum's order.
    static const char* const captions[columnCount_] = {"Nome", "Conexão", "Endereço", "Observações", "Modelo",
                                                       "Número de série"};
    return section >= 0 && section < columnCount_ ? QString::fromUtf8(captions[section]) : QString();
}

Qt::ItemFlags TRegistryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const bool learned = index.column() == modelColumn || index.column() == serialColumn;
    if (m_editable && !learned)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TRegistryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // setData() goes through flags(), so setLink() and other calls from code are refused while not
    // editable, and so is any edit to model or series number.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TRegistryUnit& u = m_units.at(static_cast<std::size_t>(index.row()));
    switch (index.column()) {
    case nameColumn:
        u.name = value.toString().trimmed();
        break;
    case linkColumn:
        u.link = value.toString().trimmed();
        break;
    case unitColumn: {
        // Text that is no address keeps its problem visible rather than
        // passing for unit 0 silently: 0 is out of range too.
        bool ok = false;
        const int address = value.toString().trimmed().toInt(&ok);
        u.unit = ok && address >= 0 && address <= 255 ? static_cast<std::uint8_t>(address) : 0;
        break;
    }
    case notesColumn:
        u.notes = value.toString();
        break;
    default:
        return false;
    }
    // Only the edited cell is signalled here; recheck() then signals the problem roles of every
    // row whose problems changed.
    emit dataChanged(index, index, {role});
    recheck();
    return true;
}

bool TRegistryModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Refuses a range running past the end. With 5 rows, row 3 with count 3 fails.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    m_units.erase(m_units.begin() + row, m_units.begin() + row + count);
    endRemoveRows();
    // Removal shifts later rows up, and recheck() repaints both the old and the new problem rows.
    recheck();
    return true;
}

void TRegistryModel::setUnits(std::vector<TRegistryUnit> units)
{
    beginResetModel();
    m_units = std::move(units);
    endResetModel();
    recheck();
}

int TRegistryModel::appendUnits(const std::vector<TRegistryUnit>& units)
{
    const int first = rowCount();
    // No rows means no signals and no recheck. The returned value is where a row would have gone.
    if (units.empty())
        return first;
    beginInsertRows({}, first, first + static_cast<int>(units.size()) - 1);
    m_units.insert(m_units.end(), units.begin(), units.end());
    endInsertRows();
    recheck();
    return first;
}

int TRegistryModel::appendNewUnit()
{
    std::set<QString> names;
    for (const TRegistryUnit& u : m_units)
        names.insert(u.name);
    TRegistryUnit fresh;
    // Starts at the row count plus one, padded to three digits. With two rows it tries "Unidade
    // 003", then "Unidade 004" if that name is taken, and so on.
    for (int n = rowCount() + 1;; ++n) {
        fresh.name = QStringLiteral("Unidade %1").arg(n, 3, 10, QLatin1Char('0'));
        if (!names.contains(fresh.name))
            break;
    }
    fresh.link = QStringLiteral("tcp://127.0.0.1:5905");
    return appendUnits({fresh});
}

void TRegistryModel::setLink(int row, const QString& link)
{
    // Goes through setData(), so the link is trimmed and the change is refused unless the model is
    // editable.
    setData(index(row, linkColumn), link);
}

QString TRegistryModel::problemText(int row) const
{
    QStringList lines;
    // Kept in the order check() gave them, one per line of the tool tip.
    for (const TUnitRegistry::TProblem& p : m_problems)
        if (p.row == row)
            lines.append(p.text());
    return lines.join(u'\n');
}

std::optional<QString> TRegistryModel::firstProblem() const
{
    if (m_problems.empty())
        return std::nullopt;
    const TUnitRegistry::TProblem& p = m_problems.front();
    return QStringLiteral("linha %1: %2").arg(p.row + 1).arg(p.text());
}

void TRegistryModel::recheck()
{
    std::vector<TUnitRegistry::TProblem> now = TUnitRegistry::check(m_units);
    // Every row whose problems came or went is painted again.
    std::set<int> rows;
    // The old problem rows are included too, so a row whose problem was cleared loses its paint.
    for (const auto& p : m_problems)
        rows.insert(p.row);
    for (const auto& p : now)
        rows.insert(p.row);
    m_problems = std::move(now);
    // Rows that a removal has moved past the end are skipped.
    for (int row : rows)
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount_ - 1), {problemRole, Qt::ToolTipRole});
}
