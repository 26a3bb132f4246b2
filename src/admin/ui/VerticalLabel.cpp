/*
 * Draws a widget's text bottom to top, centred in white on navy, at a size measured from its
 * enlarged bold font.
 */
#include "VerticalLabel.h"

#include <QPainter>

VerticalLabel::VerticalLabel(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text))
{
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.6);
    setFont(f);
}

QSize VerticalLabel::sizeHint() const
{
    const QFontMetrics m(font());
    return {m.height() + 4, m.horizontalAdvance(m_text) + 8};
}

void VerticalLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 128)); // navy, the program's colour
    p.setPen(Qt::white);
    // Turned about the bottom-left corner, x runs upward, so the text rectangle swaps width and
    // height.
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, m_text);
}
