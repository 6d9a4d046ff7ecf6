/*
 * field() puts an apostrophe before text that starts like a formula, then quotes it when it holds
 * a separator, a quote, a line break or a space at either edge. unguard() removes only that
 * apostrophe.
 */
#include "fleet/CsvText.h"

namespace {
bool startsLikeAFormula(const QString& text, qsizetype at)
{
    return text.size() > at && QStringLiteral("=+-@").contains(text.at(at));
}
} // namespace

QString TCsvText::field(QString text)
{
    // The apostrophe is added before the quoting test, so "=a,b" is written as "'=a,b" in quotes.
    if (startsLikeAFormula(text, 0))
        text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u';') || text.contains(u'"') || text.contains(u'\n') ||
        text.contains(u'\r') || text.startsWith(u' ') || text.endsWith(u' ')) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + text + u'"';
    }
    return text;
}

QString TCsvText::unguard(const QString& text)
{
    // "'=x" becomes "=x", but "'abc" is left as it is, since field() never puts an apostrophe
    // there.
    if (text.startsWith(u'\'') && startsLikeAFormula(text, 1))
        return text.mid(1);
    return text;
}
