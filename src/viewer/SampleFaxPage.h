#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

// Draws believable received fax pages (transmit header line, letterhead,
// cover block, body text, footer) for demo data and tests.
//
// Guarantees:
// - The result is a QImage::Format_Mono page 1728 pixels wide in US letter
//   proportions, with bit 1 = black and colour table {white, black}, the same
//   convention FaxTiff::readPages() uses.
// - Fine pages are 204 x 196 dpi; normal pages are 204 x 98 dpi with half the
//   rows, drawn squashed so they look right when shown at 2:1.
// - Output is deterministic: the same arguments always give the same bytes;
//   the scanner noise is seeded from the page number only.
// - Body text flows over the pages in order and the last page closes with a
//   signature. When the text runs out before the last page, a schedule table
//   fills the pages in between, so no page is left empty.
// - Needs a QGuiApplication (any platform plugin, "offscreen" will do).
class SampleFaxPage
{
public:
    struct SampleFax
    {
        QString senderCompany;
        QString senderFaxNumber;
        QString senderAddress; // may contain '\n' for several lines
        QString recipient;
        QString subject;
        QStringList paragraphs;
        QDateTime sentAt;
    };

    static constexpr int kWidth = 1728;
    static constexpr double kXDpi = 204.0;
    static constexpr double kFineYDpi = 196.0;
    static constexpr double kNormalYDpi = 98.0;

    // 11 inches at the vertical resolution of the mode.
    static constexpr int pageHeight(bool fineResolution) { return fineResolution ? 2156 : 1078; }

    // pageNumber counts from 1; values outside 1..pageCount are clamped.
    static QImage render(const SampleFax& fax, int pageNumber, int pageCount, bool fineResolution);
};
