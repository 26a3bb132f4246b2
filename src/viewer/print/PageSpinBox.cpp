/*
 * Keeps the page number only as the line edit's text: setValue writes it, and stepping and the
 * arrow states parse it afresh each time. The range therefore acts on the arrows alone, never on
 * what setValue or typing puts in.
 */
#include "PageSpinBox.h"

#include <QLineEdit>

#include <algorithm>

PageSpinBox::PageSpinBox(QWidget* parent) : QAbstractSpinBox(parent)
{
    setValue(0);
}

void PageSpinBox::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void PageSpinBox::setSingleStep(int step)
{
    m_step = std::max(0, step);
}

void PageSpinBox::setValue(int value)
{
    lineEdit()->setText(QString::number(value));
}

QString PageSpinBox::text() const
{
    return lineEdit()->text();
}

void PageSpinBox::stepBy(int steps)
{
    if (m_step == 0 || m_maximum < m_minimum)
        return;
    bool ok = false;
    const int now = text().trimmed().toInt(&ok);
    // Text that is no int, such as an empty box, counts as the minimum. The 64-bit sum cannot
    // overflow before the clamp. With range 1 to 5, a typed 9 stepped down gives 8 and lands on 5.
    const qint64 next = qint64(ok ? now : m_minimum) + qint64(steps) * m_step;
    setValue(int(std::clamp<qint64>(next, m_minimum, m_maximum)));
    lineEdit()->selectAll();
}

QValidator::State PageSpinBox::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    for (const QChar c : std::as_const(input)) {
        if (!c.isDigit())
            return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled PageSpinBox::stepEnabled() const
{
    if (m_step == 0 || m_maximum <= m_minimum)
        return StepNone;
    bool ok = false;
    const int now = text().trimmed().toInt(&ok);
    if (!ok)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (now < m_maximum)
        enabled |= StepUpEnabled;
    if (now > m_minimum)
        enabled |= StepDownEnabled;
    return enabled;
}
