/*
 * Draws a label's text turned a quarter to the left, in one of five looks. The constructor sets
 * the font first and then, for three of the looks, a fixed width. The size hints measure the text
 * with that font, and painting fills the strip, if the look has one, before it rotates the painter
 * and writes.
 */
#include "VerticalLabel.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor kNavy(0, 0, 128);

} // namespace

VerticalLabel::VerticalLabel(const QString& text, Look look, QWidget* parent)
    : QLabel(text, parent), m_look(look)
{
    QFont f = font();
    f.setBold(true);
    switch (m_look) {
    case Look::RecordEdge:
    case Look::DialogEdge:
        f.setPointSizeF(f.pointSizeF() * 1.6);
        break;
    case Look::Banner:
        f.setItalic(true);
        f.setPointSize(14);
        break;
    case Look::PageTitle:
        f.setPointSize(f.pointSize() + 8);
        break;
    case Look::GradientBand:
        f.setItalic(true);
        f.setPointSize(16);
        break;
    }
    setFont(f);
    // Runs after setFont(), since sizeHint() and fontMetrics() measure with the font just set.
    switch (m_look) {
    case Look::Banner:
        setFixedWidth(sizeHint().width());
        break;
    case Look::DialogEdge:
        setFixedWidth(fontMetrics().height() + 6);
        setAccessibleName(text);
        break;
    case Look::GradientBand:
        setFixedWidth(26);
        break;
    case Look::RecordEdge:
    case Look::PageTitle:
        break;
    }
}

QSize VerticalLabel::sizeHint() const
{
    // Across: the letters' height; along: the text's length, each with its margin.
    const QFontMetrics m(font());
    // Here width() is added across and height() along: for RecordEdge, letters 20 high and a text
    // 100 long give 24 by 108.
    const QSize margin = m_look == Look::RecordEdge  ? QSize(4, 8)
                         : m_look == Look::PageTitle ? QSize(8, 8)
                                                     : QSize(6, 12);
    return {m.height() + margin.width(), m.horizontalAdvance(text()) + margin.height()};
}

QSize VerticalLabel::minimumSizeHint() const
{
    // Going to QWidget passes over QLabel's own minimum, which is reckoned for text written level.
    return m_look == Look::PageTitle ? sizeHint() : QWidget::minimumSizeHint();
}

void VerticalLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    switch (m_look) {
    case Look::RecordEdge:
    case Look::Banner:
        p.fillRect(rect(), kNavy);
        p.setPen(Qt::white);
        break;
    case Look::PageTitle:
        p.setPen(palette().color(QPalette::WindowText));
        break;
    case Look::DialogEdge:
        p.fillRect(rect(), palette().color(QPalette::Dark));
        p.setPen(palette().color(QPalette::Light));
        break;
    case Look::GradientBand: {
        QLinearGradient band(0, 0, 0, height());
        band.setColorAt(0, kNavy);
        band.setColorAt(1, QColor(0, 0, 40));
        p.fillRect(rect(), band);
        p.setPen(Qt::white);
        break;
    }
    }
    // The origin moves to the bottom left corner; x then runs up and y to the right. In a label
    // 200 high, (10, 5) lands at (5, 190), which is why the rectangles below swap width and
    // height.
    p.translate(0, height());
    p.rotate(-90);
    if (m_look == Look::GradientBand)
        p.drawText(QRect(8, 0, height() - 16, width()), Qt::AlignLeft | Qt::AlignVCenter, text());
    else
        p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text());
}
