/*
 * Shows the poller's units as table rows, in the order and subset TFleetOrder::arrange gives for
 * the filter. arrange keeps three arrays in step: m_order (row to poller index), m_rowOf (poller
 * index to row, or -1) and m_rank (each unit's rank when last arranged). unitChanged checks a unit
 * against them: if nothing moved it repaints one row, otherwise it rearranges and carries the
 * view's persistent indexes to the units' new rows.
 */
#include "fleet/widgets/FleetTableModel.h"

#include "fleet/FleetOrder.h"
#include "fleet/FleetPoller.h"

#include <QBrush>
#include <QColor>
#include <QLocale>

namespace {
// Three phases, as "230 / 231 / 229".
QString threeValues(const std::array<int, 3>& values)
{
    return QStringLiteral("%1 / %2 / %3").arg(values[0]).arg(values[1]).arg(values[2]);
}

QString decimal(double value, int decimals)
{
    // Brazilian Portuguese locale, so a decimal comma and dot grouping: 1234.5 with one decimal
    // becomes "1.234,5".
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(value, 'f', decimals);
}
} // namespace

TFleetTableModel::TFleetTableModel(TFleetPoller& poller, QObject* parent)
    : QAbstractTableModel(parent), m_poller(poller)
{
    arrange();
}

int TFleetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

int TFleetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QString TFleetTableModel::linkText(const TFleetUnitStatus& status)
{
    switch (status.linkState) {
    case TLinkOpenState::closed:
        return QStringLiteral("Desconectado");
    case TLinkOpenState::opening:
        return QStringLiteral("Conectando...");
    case TLinkOpenState::closing:
        return QStringLiteral("Desconectando");
    case TLinkOpenState::failed:
        return QStringLiteral("Falha na conexão");
    case TLinkOpenState::open:
        break;
    }
    // An open link reads "Sem resposta" when the status is silent and "On line" otherwise.
    return status.silent ? QStringLiteral("Sem resposta") : QStringLiteral("On line");
}

QString TFleetTableModel::cellText(const TFleetUnitStatus& s, int column)
{
    if (column == name)
        return s.name;
    if (column == link)
        return linkText(s);
    if (column == lastReply)
        return s.lastValidReply.isValid() ? s.lastValidReply.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
    // Name, link and last reply show at once; every other column stays blank until hasValues is
    // set.
    if (!s.hasValues)
        return {};
    switch (column) {
    case state:
        return s.stateText;
    case mode:
        return s.modeText;
    case alarm:
        return s.alarm ? QStringLiteral("Alarme") : s.warning ? QStringLiteral("Aviso") : QString();
    case mainsVoltage:
        return threeValues(s.mainsVoltage);
    case generatorVoltage:
        return threeValues(s.generatorVoltage);
    case frequency:
        return decimal(s.generatorFrequency, 1);
    case current:
        return threeValues(s.loadCurrent);
    case power:
        return decimal(s.totalKw, 1);
    case battery:
        return decimal(s.batteryVoltage, 1);
    case hourMeter:
        return decimal(s.hourMeter, 1);
    case maintenance:
        return s.nextMaintenance;
    default:
        return {};
    }
}

QVariant TFleetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TFleetUnitStatus& s = m_poller.status(unitAt(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return cellText(s, index.column());
    case Qt::BackgroundRole:
        // Alarm red wins over silent grey, which wins over warning amber: a silent unit still
        // flagged in alarm shows red.
        if (s.alarm)
            return QBrush(QColor(255, 205, 205));
        if (s.silent || s.linkState == TLinkOpenState::failed)
            return QBrush(QColor(225, 225, 225));
        if (s.warning)
            return QBrush(QColor(255, 236, 190));
        return {};
    case Qt::ToolTipRole:
        if (index.column() == link)
            return s.where + QStringLiteral(", unidade %1").arg(s.unit);
        return {};
    case Qt::TextAlignmentRole:
        // The columns from mainsVoltage through hourMeter, the figures, are right-aligned; this
        // rests on the enum's order.
        if (index.column() >= mainsVoltage && index.column() <= hourMeter)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TFleetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // One caption per TColumn in the enum's order; the array size ties their count to
    // columnCount_.
    static const char* const captions[columnCount_] = {
        "Gerador",          "Conexão",     "Estado",        "Modo",          "Alarme",
        "Tensão rede (V)",  "Tensão grupo (V)", "Frequência (Hz)", "Corrente (A)", "Potência (kW)",
        "Bateria (V)",      "Horímetro (h)", "Próxima manutenção", "Última resposta"};
    if (section < 0 || section >= columnCount_)
        return {};
    return QString::fromUtf8(captions[section]);
}

void TFleetTableModel::setFilter(const QString& filter)
{
    // The same text again: no reset, so the view keeps its selection and scroll.
    if (filter == m_filter)
        return;
    m_filter = filter;
    beginResetModel();
    arrange();
    endResetModel();
}

int TFleetTableModel::rowOf(std::size_t unit) const
{
    return unit < m_rowOf.size() ? m_rowOf[unit] : -1;
}

void TFleetTableModel::unitChanged(std::size_t unit)
{
    if (unit >= m_poller.size())
        return;
    const TFleetUnitStatus& s = m_poller.status(unit);
    // A row must move when the unit is new to m_rank, when its rank changed, or, with a filter,
    // when its visibility no longer fits: a hidden unit (rowOf -1) that now matches.
    const bool moves = unit >= m_rank.size() || m_rank[unit] != TFleetOrder::rank(s) ||
                       (!m_filter.isEmpty() && (rowOf(unit) >= 0) != TFleetOrder::matches(s, m_filter));
    if (moves) {
        emit layoutAboutToBeChanged();
        // Persistent indexes become units before arrange changes m_order, then rows again after,
        // so a selected unit stays selected where it moved; one now filtered out gets an invalid
        // index.
        const QModelIndexList before = persistentIndexList();
        std::vector<std::size_t> units;
        for (const QModelIndex& index : before)
            units.push_back(unitAt(index.row()));
        arrange();
        QModelIndexList after;
        for (std::size_t i = 0; i < units.size(); ++i) {
            const int row = rowOf(units[i]);
            after.append(row < 0 ? QModelIndex() : this->index(row, before[static_cast<qsizetype>(i)].column()));
        }
        changePersistentIndexList(before, after);
        emit layoutChanged();
        return;
    }
    // Rank and visibility unchanged: only this unit's row is repainted, all of its columns; a
    // hidden unit has no row to repaint.
    const int row = rowOf(unit);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, columnCount_ - 1));
}

void TFleetTableModel::reset()
{
    beginResetModel();
    arrange();
    endResetModel();
}

void TFleetTableModel::arrange()
{
    // All statuses, filtered or not, so m_rank and m_rowOf cover every poller unit.
    const std::vector<TFleetUnitStatus> rows = m_poller.statuses();
    m_order = TFleetOrder::arrange(rows, m_filter);
    m_rowOf.assign(rows.size(), -1);
    m_rank.assign(rows.size(), 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        m_rank[i] = static_cast<char>(TFleetOrder::rank(rows[i]));
    for (std::size_t row = 0; row < m_order.size(); ++row)
        m_rowOf[m_order[row]] = static_cast<int>(row);
}
