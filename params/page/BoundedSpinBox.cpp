/*
 * Extends QSpinBox so that an out-of-range number can be typed whole, values are rounded down to
 * the grain, and text the box did not take is reported when an entry ends by focus loss, Enter or
 * a step.
 */
#include "params/page/BoundedSpinBox.h"

#include <QKeyEvent>
#include <QLineEdit>

TBoundedSpinBox::TBoundedSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    // textEdited fires only for typing, so values set by code never count as an entry.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_edited = true; });
}

void TBoundedSpinBox::setGrain(int grain)
{
    if (grain < 1)
        return;
    m_grain = grain;
    // 37 with a grain of 5 becomes 35.
    setValue(value() - value() % grain);
}

// A number beyond the limits may be typed whole (a plain spin box refuses the
// keystroke, so 600 in a box of 170..440 reads 60); ending the entry refuses it.
QValidator::State TBoundedSpinBox::validate(QString& text, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(text, pos);
    if (state != QValidator::Invalid)
        return state;
    bool number = false;
    locale().toInt(text.trimmed(), &number);
    return number ? QValidator::Intermediate : QValidator::Invalid;
}

int TBoundedSpinBox::valueFromText(const QString& text) const
{
    const int v = QSpinBox::valueFromText(text);
    // "37" typed in a box of grain 5 gives 35.
    return m_grain > 1 ? v - v % m_grain : v;
}

template <class F>
void TBoundedSpinBox::finishEntry(F&& finish)
{
    // Text and flag are taken before finish runs, since finishing may put the kept value back into
    // the line edit.
    const QString typed = lineEdit()->text();
    const bool edited = m_edited;
    m_edited = false;
    finish();
    if (!edited)
        return;
    QString copy = typed;
    int pos = 0;
    // The base validator is asked because the override calls an out-of-range number Intermediate.
    if (QSpinBox::validate(copy, pos) != QValidator::Acceptable)
        emit entryRefused(typed);
}

void TBoundedSpinBox::focusOutEvent(QFocusEvent* event)
{
    finishEntry([&] { QSpinBox::focusOutEvent(event); });
}

void TBoundedSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        finishEntry([&] { QSpinBox::keyPressEvent(event); });
    else
        QSpinBox::keyPressEvent(event);
}

void TBoundedSpinBox::stepBy(int steps)
{
    finishEntry([&] { QSpinBox::stepBy(steps); });
}
