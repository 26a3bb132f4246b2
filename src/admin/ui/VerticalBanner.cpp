/*
 * Draws a text in white on dark blue, running from bottom to top, as a strip of fixed width.
 */
#include "VerticalBanner.h"

#include <QPainter>

VerticalBanner::VerticalBanner(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    QFont f = font();
    f.setBold(true);
    f.setItalic(true);
    f.setPointSize(14);
    setFont(f);
    // The font must be set before this, since sizeHint measures the text with it.
    setFixedWidth(sizeHint().width());
}

QSize VerticalBanner::sizeHint() const
{
    const QFontMetrics m(font());
    return {m.height() + 6, m.horizontalAdvance(m_text) + 12};
}

void VerticalBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 128));
    p.setPen(Qt::white);
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, m_text);
}
