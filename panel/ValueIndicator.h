#pragma once
#include <QChar>
#include <QString>
#include <QStringView>

// Turns one number into text by a format pattern: "0" is a digit always
// shown, "#" a digit shown only when significant, "." the decimal point,
// written as the given separator. The value is rounded half away from zero to
// the pattern's decimals and a negative value gets a leading "-". It is never
// shown itself; the display builds its lines from its text.
class TValueIndicator {
public:
    explicit TValueIndicator(QString pattern = QStringLiteral("0"), QChar decimalSeparator = u'.');

    float value() const { return number; }
    void setValue(float value) { number = value; }

    QString formatStr() const { return pattern; }
    void setFormatStr(const QString& value) { pattern = value; }

    QChar decimalSeparator() const { return separator; }
    void setDecimalSeparator(QChar value) { separator = value; }

    QString text() const { return format(number, pattern, separator); }

    static QString format(float value, QStringView pattern, QChar decimalSeparator);
    // The decimal separator of the user's regional settings.
    static QChar systemDecimalSeparator();

private:
    float number = 0.0f;
    QString pattern;
    QChar separator;
};
