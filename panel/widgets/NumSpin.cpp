/*
 * Implements a spin box made of a line edit and two arrow buttons. Every change of value goes
 * through setValue, which rounds half-even to the pattern's decimals, clamps the value to the
 * limits and rewrites the edit. Typed text reaches setValue through commitText, either when
 * editing finishes or before an arrow-key step. Holding a button steps once, then repeats through
 * the timer.
 */
#include "panel/widgets/NumSpin.h"

#include "panel/ValueIndicator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// The places after the point a pattern can show ("#0.0" one, "#0.##" two).
int decimalsOf(const QString& pattern)
{
    const qsizetype point = pattern.indexOf(u'.');
    if (point < 0)
        return 0;
    int n = 0;
    // Every 0 or # after the first point counts, so "#0.0#" gives 2.
    for (qsizetype i = point + 1; i < pattern.size(); ++i)
        if (pattern[i] == u'0' || pattern[i] == u'#')
            ++n;
    return n;
}

} // namespace

double TNumSpin::roundHalfEven(double value, int decimals)
{
    if (!std::isfinite(value) || decimals < 0)
        return value;
    char buffer[400];
    // Fixed format without a precision writes the shortest text that reads back as the same
    // double, so 55.25 gives the digits "55.25" rather than its binary expansion.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    if (written.ec != std::errc())
        return value;
    std::string text(buffer, written.ptr);
    const std::size_t point = text.find('.');
    if (point == std::string::npos || text.size() - point - 1 <= static_cast<std::size_t>(decimals))
        return value; // already within the places
    // digits holds the integer part and the kept places without the point: 55.25 at one place
    // gives "552", with '5' as the next digit.
    std::string digits = text.substr(0, point) + text.substr(point + 1, static_cast<std::size_t>(decimals));
    const char next = text[point + 1 + static_cast<std::size_t>(decimals)];
    // Any non-zero digit after the next one puts the value past the exact half.
    const bool beyondHalf = text.find_first_not_of('0', point + 2 + static_cast<std::size_t>(decimals)) != std::string::npos;
    const bool odd = (digits.back() - '0') % 2 == 1;
    // For 55.25 at one place, the next digit is '5', nothing follows it, and the kept 2 is even,
    // so the result stays 55.2; 55.35 ends in an odd 3 and becomes 55.4.
    if (next > '5' || (next == '5' && (beyondHalf || odd))) {
        int i = static_cast<int>(digits.size()) - 1;
        // The carry runs through trailing nines: 9.96 at one place gives "99", then "100", which
        // becomes 10.0.
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
            digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[static_cast<std::size_t>(i)];
    }
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    double rounded = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), rounded);
    // Rounding works on the magnitude, so negative halves go to even too: -2.5 at zero places
    // gives -2.
    return std::signbit(value) ? -rounded : rounded;
}

TNumSpin::TNumSpin(QWidget* parent)
    : QWidget(parent)
{
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->installEventFilter(this);
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("up"));
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("down"));
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(16);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    }

    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_edit);
    row->addLayout(buttons);

    m_repeat.setTimerType(Qt::PreciseTimer);
    connect(&m_repeat, &QTimer::timeout, this, &TNumSpin::repeatTick);
    connect(m_up, &QToolButton::pressed, this, [this] { startRepeat(+1); });
    connect(m_down, &QToolButton::pressed, this, [this] { startRepeat(-1); });
    connect(m_up, &QToolButton::released, this, &TNumSpin::stopRepeat);
    connect(m_down, &QToolButton::released, this, &TNumSpin::stopRepeat);
    connect(m_edit, &QLineEdit::editingFinished, this, &TNumSpin::commitText);
    // The edit takes the keyboard for the whole spin: a label's buddy, Tab and setFocus land there.
    setFocusProxy(m_edit);
    showValue();
}

// The children outlive this part of the object: a line edit losing focus or
// a button let go while being destroyed must not call back into it.
TNumSpin::~TNumSpin()
{
    m_edit->disconnect(this);
    m_up->disconnect(this);
    m_down->disconnect(this);
    m_edit->removeEventFilter(this);
}

void TNumSpin::setValue(double value)
{
    if (!std::isfinite(value))
        return;
    // Rounding comes before clamping, so a value beyond a limit becomes that limit exactly,
    // whatever its places.
    const double v = qBound(m_min, roundHalfEven(value, m_decimals), m_max);
    if (v == m_value) {
        showValue(); // an edited text that came to the same value is put back in shape
        return;
    }
    m_value = v;
    showValue();
    emit valueChanged(m_value);
}

void TNumSpin::setFormatStr(const QString& pattern)
{
    m_format = pattern;
    m_decimals = decimalsOf(pattern);
    // This re-rounds the stored value to the new place count; 2.25 kept under "#0.00" becomes 2.2
    // under "#0.0".
    setValue(m_value);
    showValue();
}

void TNumSpin::setIncrement(double step)
{
    if (step > 0 && std::isfinite(step))
        m_increment = step;
}

void TNumSpin::setMinValue(double min)
{
    if (!std::isfinite(min))
        return;
    m_min = min;
    m_max = qMax(m_max, min);
    setValue(m_value);
}

void TNumSpin::setMaxValue(double max)
{
    if (!std::isfinite(max))
        return;
    m_max = max;
    m_min = qMin(m_min, max);
    setValue(m_value);
}

void TNumSpin::setInterval(int ms)
{
    if (ms > 0)
        m_interval = ms;
}

void TNumSpin::setStartDelay(int ms)
{
    if (ms >= 0)
        m_startDelay = ms;
}

QString TNumSpin::text() const
{
    return TValueIndicator::format(static_cast<float>(m_value), m_format, TValueIndicator::systemDecimalSeparator());
}

void TNumSpin::stepUp()
{
    stepBy(+1);
}

void TNumSpin::stepDown()
{
    stepBy(-1);
}

void TNumSpin::stepBy(int direction)
{
    setValue(m_value + direction * m_increment);
}

// One step at once, then after StartDelay one every Interval until released.
void TNumSpin::startRepeat(int direction)
{
    m_repeatDirection = direction;
    stepBy(direction);
    m_repeat.setSingleShot(false);
    // The first timeout comes after StartDelay; repeatTick then switches the running timer to
    // Interval.
    m_repeat.start(m_startDelay);
}

void TNumSpin::stopRepeat()
{
    m_repeat.stop();
    m_repeatDirection = 0;
}

void TNumSpin::repeatTick()
{
    // A tick that arrives after release, with no direction left, only stops the timer.
    if (m_repeatDirection == 0) {
        m_repeat.stop();
        return;
    }
    if (m_repeat.interval() != m_interval)
        m_repeat.setInterval(m_interval);
    stepBy(m_repeatDirection);
}

// A typed number is taken as it will be shown; one the limits cannot hold,
// or no number at all, leaves the value as it was and is reported, rather
// than silently becoming a bound the user did not type.
void TNumSpin::commitText()
{
    const QString original = m_edit->text();
    QString typed = original.trimmed();
    // The system separator becomes a point, so "2,5" reads as 2.5 where the comma is the decimal
    // separator.
    typed.replace(TValueIndicator::systemDecimalSeparator(), QLatin1Char('.'));
    bool ok = false;
    const double v = roundHalfEven(typed.toDouble(&ok), m_decimals);
    // The limits are checked on the rounded value: with one place and a maximum of 100, 100.04
    // rounds to 100.0 and is taken, while 100.06 rounds to 100.1 and is refused.
    if (ok && std::isfinite(v) && v >= m_min && v <= m_max) {
        setValue(v);
        return;
    }
    showValue();
    if (original != text())
        emit entryRefused(original);
}

void TNumSpin::showValue()
{
    const QString shown = text();
    if (m_edit->text() != shown)
        m_edit->setText(shown);
}

bool TNumSpin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // Typed text is committed first, so the step starts from what the user typed.
            commitText();
            stepBy(key == Qt::Key_Up ? +1 : -1);
            // Returning true keeps the line edit from handling the arrow key itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
