#include "panel/widgets/NumSpin.h"

#include "panel/ValueIndicator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Repeated decimal steps (0.1 + 0.1 + ...) drift in binary; values are kept
// to nine decimals, far below any display pattern.
double tidy(double v)
{
    return std::round(v * 1e9) / 1e9;
}
} // namespace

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
    const double v = tidy(qBound(m_min, value, m_max));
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
    m_repeat.start(m_startDelay);
}

void TNumSpin::stopRepeat()
{
    m_repeat.stop();
    m_repeatDirection = 0;
}

void TNumSpin::repeatTick()
{
    if (m_repeatDirection == 0) {
        m_repeat.stop();
        return;
    }
    if (m_repeat.interval() != m_interval)
        m_repeat.setInterval(m_interval);
    stepBy(m_repeatDirection);
}

void TNumSpin::commitText()
{
    QString typed = m_edit->text().trimmed();
    typed.replace(TValueIndicator::systemDecimalSeparator(), QLatin1Char('.'));
    bool ok = false;
    const double v = typed.toDouble(&ok);
    if (ok)
        setValue(v);
    else
        showValue(); // not a number: the last value stands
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
            commitText();
            stepBy(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
