/*
 * Turns a float into display text by a digit pattern, with the decimal point written as a chosen
 * separator. The constructor only stores the pattern and separator; the static format does all the
 * work, so text() and any caller that has no indicator object get the same result. format reads
 * the pattern's digit places, rounds on the shortest decimal text of the value, trims or pads
 * digits to those places and adds a sign last.
 */
#include "panel/ValueIndicator.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

TValueIndicator::TValueIndicator(QString pattern, QChar decimalSeparator)
    : pattern(std::move(pattern))
    , separator(decimalSeparator)
{
}

QChar TValueIndicator::systemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    // Only the first character of the locale's decimal point is used; an empty one falls back to
    // '.'.
    return point.isEmpty() ? QChar(u'.') : point.front();
}

QString TValueIndicator::format(float value, QStringView pattern, QChar decimalSeparator)
{
    // NaN and the infinities skip the pattern and come out as fixed words.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    // Digit places of the pattern: "0" places are the minimum, "#" places only
    // allow more. Integer digits beyond the pattern are always shown.
    int minInteger = 0;
    int decimals = 0;
    int minDecimals = 0;
    bool inFraction = false;
    // Example: "0.0#" gives minInteger 1, decimals 2 and minDecimals 1. A '#' before the point and
    // any other character add nothing.
    for (QChar c : pattern) {
        if (c == u'.') {
            inFraction = true;
        } else if (c == u'0') {
            if (inFraction)
                minDecimals = ++decimals;
            else
                ++minInteger;
        } else if (c == u'#' && inFraction) {
            ++decimals;
        }
    }

    // Round on the shortest decimal text of the single-precision value, so that
    // 2.25f, held exactly, and 0.15f, held as 0.1499999..., both round the way
    // the number reads.
    char buffer[64];
    // Without a precision, fixed to_chars writes the fewest digits that read back as the same
    // float. The sign is dropped here and added at the end. The largest float has 39 integer
    // digits, so 64 bytes is enough.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    const std::string shortest(buffer, result.ptr);
    const auto point = shortest.find('.');
    std::string integer = shortest.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : shortest.substr(point + 1);

    // Only the first dropped digit decides, on the magnitude, so rounding goes half away from
    // zero: 2.25 with one decimal gives fraction "25", digit '5' rounds up, giving 2.3, and -2.25
    // gives -2.3.
    const bool roundUp = static_cast<int>(fraction.size()) > decimals && fraction[static_cast<std::size_t>(decimals)] >= '5';
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    if (roundUp) {
        // The carry runs through integer and fraction digits together: 9.96 with one decimal
        // becomes "99", every nine turns to '0' and a '1' is put in front, giving "100", split
        // into integer "10" and fraction "0".
        std::string digits = integer + fraction;
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i)
            digits[static_cast<std::size_t>(i)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[static_cast<std::size_t>(i)];
        integer = digits.substr(0, digits.size() - fraction.size());
        fraction = digits.substr(digits.size() - fraction.size());
    }

    // Leading zeros go, then '0' places pad back up: with "#.##", 0.5 becomes ".5", and with "000"
    // 7 becomes "007".
    const auto firstSignificant = integer.find_first_not_of('0');
    integer = firstSignificant == std::string::npos ? std::string() : integer.substr(firstSignificant);
    if (static_cast<int>(integer.size()) < minInteger)
        integer.insert(0, static_cast<std::size_t>(minInteger) - integer.size(), '0');
    // Zeros past the '0' places are dropped: 1.50 with "0.0#" shows "1.5".
    while (static_cast<int>(fraction.size()) > minDecimals && fraction.back() == '0')
        fraction.pop_back();

    // A value that rounds to zero shows no sign.
    const bool zero = integer.find_first_not_of('0') == std::string::npos
        && fraction.find_first_not_of('0') == std::string::npos;
    QString text;
    if (value < 0 && !zero)
        text += u'-';
    text += QLatin1String(integer.data(), static_cast<qsizetype>(integer.size()));
    if (!fraction.empty()) {
        text += decimalSeparator;
        text += QLatin1String(fraction.data(), static_cast<qsizetype>(fraction.size()));
    }
    // Empty text happens only for zero with a pattern that has no '0' places, such as "#".
    if (text.isEmpty())
        text += u'0';
    return text;
}
