#pragma once

#include <QCoreApplication>
#include <QSize>
#include <QString>

// What one page may cost, for every reader, decoder and transform on the
// way from a page record to the screen or the printer: at most kMaxSide
// pixels on either side and at most kMaxPixels in all. The size checked is
// the size as shown: after a normal-resolution page has its rows doubled,
// after a turn by an angle that is not a quarter.
//
// kMaxPixels takes an A4 or Letter page at fine fax resolution (1728 x 2292,
// 4 Mpixel) and at 400 dpi (3400 x 4400, 15 Mpixel) with room to spare,
// while a colour page at the limit takes 100 MB as 32-bit pixels, so that
// decoding, turning and scaling it stay within a few hundred megabytes.
// Every reader checks the size its header claims before it allocates.
class PageBudget
{
    Q_DECLARE_TR_FUNCTIONS(PageBudget)

public:
    static constexpr int kMaxSide = 20000;
    static constexpr qint64 kMaxPixels = 25'000'000;

    static bool fits(qint64 width, qint64 height)
    {
        return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
               width * height <= kMaxPixels;
    }
    static bool fits(QSize size) { return fits(size.width(), size.height()); }

    // "too large to show: 20000 × 40000 pixels", for a reason after a page's name.
    static QString tooLargeText(qint64 width, qint64 height)
    {
        return tr("too large to show: %1 \u00d7 %2 pixels").arg(width).arg(height);
    }
    // "page 1 is too large to show: 20000 × 40000 pixels"
    static QString pageTooLargeText(int page, QSize size)
    {
        return tr("page %1 is %2").arg(page).arg(tooLargeText(size.width(), size.height()));
    }
};
