#pragma once

#include <QAbstractSpinBox>

// The page box of the print options: a spin box whose value is the text
// typed, which need not lie within its range (the print program is told
// whatever page was asked for). The arrows move within the range by the
// step, and do nothing at step 0; any number of digits may be typed.
class PageSpinBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit PageSpinBox(QWidget* parent = nullptr);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int singleStep() const { return m_step; }
    void setRange(int minimum, int maximum);
    void setSingleStep(int step);

    // Shows the value as it is, in range or not.
    void setValue(int value);
    QString text() const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int m_minimum = 1;
    int m_maximum = 1;
    int m_step = 1;
};
