#include "cli/GatewayRoster.h"

#include <QSet>

#include <algorithm>

namespace {
// The gateway's own topics live beside the units' ones.
const QString reservedSlug = QStringLiteral("gateway");
} // namespace

QString TGatewayRoster::slug(const QString& name)
{
    // Decomposed, so an accented letter becomes its letter and a mark to drop.
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString out;
    bool hyphen = false;
    for (const QChar c : decomposed) {
        if (c.isMark())
            continue;
        const QChar lower = c.toLower();
        if ((lower >= u'a' && lower <= u'z') || (lower >= u'0' && lower <= u'9')) {
            if (hyphen && !out.isEmpty())
                out += u'-';
            hyphen = false;
            out += lower;
        } else {
            hyphen = true;
        }
    }
    return out.isEmpty() ? QStringLiteral("unit") : out;
}

TGatewayRoster::TChanges TGatewayRoster::apply(const std::vector<TRegistryUnit>& units)
{
    TChanges changes;
    std::vector<TEntry> next;
    QSet<QString> taken{reservedSlug};
    // A unit that stays keeps its slug: it is known by its name.
    std::vector<const TEntry*> previous(units.size(), nullptr);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto same = std::find_if(list.begin(), list.end(),
                                       [&](const TEntry& e) { return e.unit.name == units[i].name; });
        if (same != list.end()) {
            previous[i] = &*same;
            taken.insert(same->slug);
        }
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (std::any_of(next.begin(), next.end(), [&](const TEntry& e) { return e.unit.name == units[i].name; }))
            continue; // a name given twice: the first one counts
        QString s;
        if (previous[i]) {
            s = previous[i]->slug;
            // What the unit learned on contact is not a change of the registry's.
            TRegistryUnit before = previous[i]->unit, after = units[i];
            before.modelCode = after.modelCode = 0;
            before.serialNumber = after.serialNumber = QString();
            before.notes = after.notes = QString();
            if (!(before == after))
                changes.changed << s;
        } else {
            const QString base = slug(units[i].name);
            s = base;
            for (int n = 2; taken.contains(s); ++n)
                s = base + u'-' + QString::number(n);
            taken.insert(s);
            changes.added << s;
        }
        next.push_back({s, units[i]});
    }
    for (const TEntry& e : list)
        if (std::none_of(next.begin(), next.end(), [&](const TEntry& n) { return n.slug == e.slug; }))
            changes.removed << e.slug;
    list = std::move(next);
    return changes;
}

const TGatewayRoster::TEntry* TGatewayRoster::find(const QString& s) const
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const TEntry& e) { return e.slug == s; });
    return it == list.end() ? nullptr : &*it;
}
