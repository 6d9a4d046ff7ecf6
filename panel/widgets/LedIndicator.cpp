/*
 * Implements a lamp whose colour follows the lit and flashing flags and a phase bit that a timer
 * toggles. setChecked and setFlashing both go through updateTimer, which runs the timer only while
 * the lamp is lit and flashing. They also go through updateAccessibleName, which builds the
 * screen-reader name from the lamp name or caption plus the state text. Mouse presses, releases
 * and double clicks are accepted and do nothing.
 */
#include "panel/widgets/LedIndicator.h"

#include <QMouseEvent>
#include <QPainter>

TLedIndicator::TLedIndicator(QWidget* parent)
    : QWidget(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TLedIndicator::toggle);
    setFocusPolicy(Qt::NoFocus);
    // The size hint grows with the caption, so setCaption resizes the lamp again.
    resize(sizeHint());
}

void TLedIndicator::setColorOn(const QColor& color)
{
    if (color == m_colorOn)
        return;
    m_colorOn = color;
    update();
}

void TLedIndicator::setColorOff(const QColor& color)
{
    if (color == m_colorOff)
        return;
    m_colorOff = color;
    update();
}

void TLedIndicator::setChecked(bool lit)
{
    if (lit == m_checked)
        return;
    m_checked = lit;
    updateTimer();
    updateAccessibleName();
    update();
}

void TLedIndicator::setFlashing(bool flashing)
{
    if (flashing == m_flashing)
        return;
    m_flashing = flashing;
    updateTimer();
    updateAccessibleName();
    update();
}

void TLedIndicator::setLampName(const QString& name)
{
    m_lampName = name;
    updateAccessibleName();
}

QString TLedIndicator::stateText() const
{
    if (!m_checked)
        return QStringLiteral("apagado");
    return m_flashing ? QStringLiteral("piscando") : QStringLiteral("aceso");
}

void TLedIndicator::updateAccessibleName()
{
    const QString name = m_lampName.isEmpty() ? m_caption : m_lampName;
    // With neither a lamp name nor a caption, the accessible name is left as it was.
    if (!name.isEmpty())
        setAccessibleName(name + QStringLiteral(": ") + stateText());
}

void TLedIndicator::setFlashRate(double hertz)
{
    if (hertz <= 0 || hertz == m_flashRate)
        return;
    m_flashRate = hertz;
    // One flash period is two timer ticks, so the interval is half a period: 2 Hz gives 500 / 2 =
    // 250 ms, and rates above 1000 Hz still give at least 1 ms. Zero or negative rates are
    // ignored.
    m_timer.setInterval(qMax(1, qRound(500.0 / m_flashRate)));
}

void TLedIndicator::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    resize(sizeHint());
    update();
}

QColor TLedIndicator::shownColor() const
{
    if (!m_checked)
        return m_colorOff;
    // Only the dark phase of a flash shows the off colour; a steady lit lamp ignores the phase.
    return (m_flashing && !m_phaseOn) ? m_colorOff : m_colorOn;
}

QSize TLedIndicator::sizeHint() const
{
    if (m_caption.isEmpty())
        return {lampSize, lampSize};
    // The caption sits 4 pixels right of the lamp, and the height is the taller of the lamp and a
    // text line.
    return {lampSize + 4 + fontMetrics().horizontalAdvance(m_caption), qMax(lampSize, fontMetrics().height())};
}

// The timer runs only while the lamp is lit and flashing; a flash always
// starts in the lit phase so a newly lit lamp shows at once.
void TLedIndicator::updateTimer()
{
    const bool run = m_checked && m_flashing;
    if (run == m_timer.isActive())
        return;
    // The phase is reset on every start and stop, so a lamp that stops flashing is never left in
    // its dark phase.
    m_phaseOn = true;
    if (run) {
        m_timer.setInterval(qMax(1, qRound(500.0 / m_flashRate)));
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void TLedIndicator::toggle()
{
    m_phaseOn = !m_phaseOn;
    update();
}

void TLedIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF lamp(0.5, 0.5, lampSize - 1, lampSize - 1);
    const QColor color = shownColor();
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(color);
    p.drawEllipse(lamp);
    // A small glint in the upper left makes it read as a domed lamp; the
    // centre keeps the pure lamp colour.
    p.setPen(Qt::NoPen);
    // The glint is brighter only while the lamp shows its on colour.
    p.setBrush(QColor(255, 255, 255, m_checked && color == m_colorOn ? 150 : 60));
    p.drawEllipse(QRectF(3.0, 2.5, 3.5, 2.5));
    if (!m_caption.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(lampSize + 4, 0, width() - lampSize - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   m_caption);
    }
}

// An indicator is not a control: swallow the mouse so nothing toggles and
// nothing underneath reacts either.
void TLedIndicator::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TLedIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void TLedIndicator::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}
