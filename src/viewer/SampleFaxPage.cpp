/*
 * Draws one page of a made-up business fax and turns it into a 1-bit picture that looks scanned.
 * render() paints in fine-mode pixels onto an 8-bit grey image through PagePainter, then
 * toScannedMono() reduces that to black and white with noise. PagePainter wraps the whole text
 * once and replays the page breaks from page 1 for each requested page, so pages can be rendered
 * separately and in any order and still join up. The drawing functions that also serve as
 * measuring functions take a null painter for that, so their height arithmetic has to run whether
 * or not they draw. One seeded random generator supplies skew, shift, edge noise and dust, in that
 * order.
 */
#include "SampleFaxPage.h"

#include "MonoBits.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// All layout happens in fine-mode pixels; normal mode squashes the painter.
constexpr qreal kPageWidth = SampleFaxPage::kWidth;
constexpr qreal kPageHeight = SampleFaxPage::pageHeight(true);
constexpr qreal kMarginLeft = 150;
constexpr qreal kMarginRight = 150;
constexpr qreal kContentWidth = kPageWidth - kMarginLeft - kMarginRight;
// Fixed distance from the page bottom. The body area and the confidentiality notice are both
// measured upwards from this rule, so moving it moves them too.
constexpr qreal kFooterRule = kPageHeight - 118;

// Grey levels below this become black. A little above the middle, because fax
// scanners tend to thicken strokes rather than thin them.
constexpr int kThreshold = 150;

// Family names as the font database reports them. An empty string means the font file was absent
// or could not be loaded, and pageFont() then falls back.
struct FontFamilies
{
    QString sans;
    QString serif;
    QString mono;
};

const FontFamilies& fontFamilies()
{
    // The static initialiser runs once per process, on first use, so the files are not registered
    // again for each page. A font that fails to load then stays missing until the process ends.
    // QFontDatabase needs a QGuiApplication to exist before this point.
    static const FontFamilies families = [] {
        const QString dir = u"/usr/share/fonts/truetype/dejavu/"_s;
        const auto load = [&dir](const QString& file) -> QString {
            if (!QFile::exists(dir + file))
                return {};
            const int id = QFontDatabase::addApplicationFont(dir + file);
            if (id < 0)
                return {};
            const QStringList names = QFontDatabase::applicationFontFamilies(id);
            return names.isEmpty() ? QString() : names.constFirst();
        };
        FontFamilies result;
        result.sans = load(u"DejaVuSans.ttf"_s);
        load(u"DejaVuSans-Bold.ttf"_s); // same family, found through QFont::setBold()
        result.serif = load(u"DejaVuSerif.ttf"_s);
        load(u"DejaVuSerif-Bold.ttf"_s);
        result.mono = load(u"DejaVuSansMono.ttf"_s);
        return result;
    }();
    return families;
}

enum class Face
{
    Sans,
    Serif,
    Mono
};

// Serif and mono fall back to the sans family if their own file did not load, and to a generic
// family name if that is missing as well. Sizes are in pixels rather than points, so the layout
// does not change with the resolution set on the target image.
QFont pageFont(Face face, int pixelSize, bool bold = false)
{
    const FontFamilies& families = fontFamilies();
    QString family;
    QFont::StyleHint hint = QFont::SansSerif;
    switch (face) {
    case Face::Sans:
        family = families.sans;
        break;
    case Face::Serif:
        family = families.serif.isEmpty() ? families.sans : families.serif;
        hint = QFont::Serif;
        break;
    case Face::Mono:
        family = families.mono.isEmpty() ? families.sans : families.mono;
        hint = QFont::Monospace;
        break;
    }
    QFont font;
    if (family.isEmpty()) {
        // No DejaVu on this machine: let the font database pick by kind.
        font.setStyleHint(hint);
        font.setFamily(hint == QFont::Serif       ? u"serif"_s
                       : hint == QFont::Monospace ? u"monospace"_s
                                                  : u"sans-serif"_s);
    } else {
        font.setFamily(family);
    }
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // Unhinted outlines keep glyph shapes identical whether the page is drawn
    // at full height or squashed to half height.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Lets QTextLayout find the breaks and keeps only the text of each line; no positions are stored
// because the callers place the lines themselves. A word wider than the given width is split
// inside the word instead of running over the margin. Trimming removes the space left at the end
// of a broken line.
QStringList wrapText(const QString& text, const QFont& font, qreal width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QString elided(const QString& text, const QFont& font, qreal width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

// Text used when the caller supplies no body paragraphs.
QStringList fallbackParagraphs()
{
    return {
        u"Please find below the details we discussed on the phone this morning. The figures reflect the "
        "current price list and remain valid for thirty days from the date of this transmission."_s,
        u"Delivery can be arranged within ten working days of receiving your written order. Should you "
        "require a different schedule, let us know and we will do our best to accommodate it."_s,
        u"If any page of this fax is missing or cannot be read, please call us so that we can send it "
        "again."_s,
    };
}

// Besides trimming, simplified() turns inner line breaks and tabs into single spaces, so the
// result can be drawn as one line. Text made only of white space counts as missing and gives the
// fallback.
QString safeText(const QString& text, const QString& fallback)
{
    const QString trimmed = text.simplified();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// Everything the page layout needs, derived once per render call.
struct PageLayout
{
    QFont ttiFont = pageFont(Face::Mono, 23);
    QFont logoFont = pageFont(Face::Serif, 92, true);
    QFont companyFont = pageFont(Face::Sans, 76, true);
    QFont addressFont = pageFont(Face::Sans, 29);
    QFont titleFont = pageFont(Face::Sans, 124, true);
    QFont labelFont = pageFont(Face::Sans, 34, true);
    QFont valueFont = pageFont(Face::Sans, 34);
    QFont bodyFont = pageFont(Face::Serif, 35);
    QFont smallFont = pageFont(Face::Sans, 23);
    QFont runningHeadFont = pageFont(Face::Sans, 46, true);
    QFont tableFont = pageFont(Face::Sans, 29);
    QFont tableHeadFont = pageFont(Face::Sans, 29, true);

    qreal bodyLeading = 0;
    qreal paragraphGap = 0;
    qreal closingHeight = 0;

    PageLayout()
    {
        // Rounded so that lines advance by whole fine-mode pixels. With a font height of 41, the
        // leading is 54.12 rounded to 54 and the paragraph gap 32.4 rounded to 32.
        bodyLeading = std::round(QFontMetricsF(bodyFont).height() * 1.32);
        paragraphGap = std::round(bodyLeading * 0.6);
        // Room kept free on the last page: the gap paintBody() adds after the last paragraph, the
        // greeting line, 150 for the signature and the company line. With a leading of 54 and a
        // gap of 32 that is 290. It must be kept in step with the distances in paintClosing(), or
        // the closing runs into the footer or the notice.
        closingHeight = paragraphGap + bodyLeading + 150 + bodyLeading;
    }
};

// Vertical span open to text and table on one page, in fine-mode pixels. The space for the closing
// and the confidentiality notice is already taken off the bottom.
struct BodyRegion
{
    qreal top;
    qreal bottom;
};

// Holds the cleaned-up texts and wrapped paragraphs for one page of one fax. The constructor does
// all preparation, and paint() only reads it.
class PagePainter
{
public:
    PagePainter(const SampleFaxPage::SampleFax& fax, int pageNumber, int pageCount)
        : m_pageNumber(pageNumber), m_pageCount(pageCount)
    {
        m_company = safeText(fax.senderCompany, u"Sender"_s);
        m_faxNumber = safeText(fax.senderFaxNumber, u"-"_s);
        m_recipient = safeText(fax.recipient, u"-"_s);
        m_subject = safeText(fax.subject, u"(no subject)"_s);
        m_addressLines = fax.senderAddress.split(u'\n', Qt::SkipEmptyParts);
        for (QString& line : m_addressLines)
            line = line.simplified();
        // Lines that held nothing but spaces pass SkipEmptyParts and become empty only through
        // simplified(), so they are removed here. Otherwise each would take up a blank row in the
        // letterhead.
        m_addressLines.removeAll(QString());
        // A fixed stand-in keeps output reproducible when no time is given.
        m_sentAt = fax.sentAt.isValid() ? fax.sentAt : QDateTime(QDate(2024, 1, 2), QTime(9, 0));

        QStringList paragraphs;
        for (const QString& paragraph : fax.paragraphs) {
            if (!paragraph.simplified().isEmpty())
                paragraphs.append(paragraph.simplified());
        }
        if (paragraphs.isEmpty())
            paragraphs = fallbackParagraphs();
        // Every page uses the same wrapping width, so a paragraph and line index means the same
        // text on whichever page it lands. paintBody() depends on this when it carries a paragraph
        // overleaf.
        for (const QString& paragraph : paragraphs)
            m_wrapped.append(wrapText(paragraph, m_layout.bodyFont, kContentWidth));
    }

    void paint(QPainter& p, qreal skewDegrees, qreal shiftX)
    {
        p.setPen(Qt::black);
        // The transmit header is added digitally by the sending machine, so
        // unlike the scanned sheet it is never skewed.
        paintTransmitHeader(p);
        p.save();
        // Turns the sheet about its centre: the painter applies the last call first, so the page
        // centre is moved to the origin, rotated, then moved back with the sideways shift added.
        // Rotating about the corner would push the far edge much further out of place.
        p.translate(kPageWidth / 2 + shiftX, kPageHeight / 2);
        p.rotate(skewDegrees);
        p.translate(-kPageWidth / 2, -kPageHeight / 2);
        if (m_pageNumber == 1)
            paintCover(&p);
        else
            paintRunningHead(&p);
        paintBody(p);
        paintFooter(p);
        p.restore();
    }

private:
    bool isLastPage(int page) const { return page == m_pageCount; }

    // FNV-1a of the company name: per-sender variation that, unlike qHash,
    // is the same in every process.
    quint32 companySeed() const
    {
        quint32 hash = 2166136261u;
        // Mixes in one whole UTF-16 unit per step, and the 32-bit multiplication is meant to wrap
        // around. The name is already simplified, so differences in spacing alone do not change
        // the seed.
        for (QChar c : m_company)
            hash = (hash ^ c.unicode()) * 16777619u;
        return hash;
    }

    // Same content as the drawing functions, without drawing.
    BodyRegion bodyRegion(int page)
    {
        // The top has to be measured for each page, since the cover's letterhead grows with the
        // number of address lines. On a one-page fax the bottom gives way twice, for the notice
        // and for the closing.
        const qreal top = page == 1 ? paintCover(nullptr) : paintRunningHead(nullptr);
        qreal bottom = page == 1 ? confidentialityTop() : kFooterRule - 40;
        if (isLastPage(page))
            bottom -= m_layout.closingHeight;
        return {top, bottom};
    }

    void paintTransmitHeader(QPainter& p)
    {
        const QFontMetricsF fm(m_layout.ttiFont);
        const qreal baseline = 12 + fm.ascent();
        // The C locale keeps day and month names in English whatever the user's locale is.
        const QString stamp = QLocale::c().toString(m_sentAt, u"MMM-dd-yyyy ddd HH:mm"_s).toUpper();
        const QString from = u"FROM: "_s + m_company.toUpper() + u"   FAX: "_s + m_faxNumber;
        const QString page = u"P. %1/%2"_s.arg(m_pageNumber).arg(m_pageCount);
        p.setFont(m_layout.ttiFont);
        p.drawText(QPointF(40, baseline), stamp);
        // The stamp is anchored left and the page number right, each 40 from the edge. The sender
        // gets what is left between them, less the spacing, and is the only part shortened when
        // space runs out.
        const qreal fromX = 40 + fm.horizontalAdvance(stamp) + 60;
        const qreal pageX = kPageWidth - 40 - fm.horizontalAdvance(page);
        p.drawText(QPointF(fromX, baseline), elided(from, m_layout.ttiFont, pageX - fromX - 40));
        p.drawText(QPointF(pageX, baseline), page);
    }

    // Letterhead, title and the To/From block of the cover page. Returns where
    // the body text starts.
    qreal paintCover(QPainter* p)
    {
        qreal y = 110;
        const qreal logoSize = 150;
        // Only drawing belongs inside the checks for p. A change to y made there would be missed
        // when bodyRegion() measures with a null painter, and the body would then start at the
        // wrong height.
        if (p) {
            p->fillRect(QRectF(kMarginLeft, y, logoSize, logoSize), Qt::black);
            p->setPen(Qt::white);
            p->setFont(m_layout.logoFont);
            p->drawText(QRectF(kMarginLeft, y, logoSize, logoSize), Qt::AlignCenter,
                        m_company.left(1).toUpper());
            // Back to the black pen set in paint(), because the text that follows does not set a
            // pen of its own.
            p->setPen(Qt::black);
        }
        const qreal textLeft = kMarginLeft + logoSize + 40;
        const qreal textWidth = kMarginLeft + kContentWidth - textLeft;
        const QFontMetricsF companyMetrics(m_layout.companyFont);
        const QFontMetricsF addressMetrics(m_layout.addressFont);
        qreal textY = y + companyMetrics.ascent() - 8;
        if (p) {
            p->setFont(m_layout.companyFont);
            p->drawText(QPointF(textLeft, textY), elided(m_company, m_layout.companyFont, textWidth));
        }
        textY += companyMetrics.descent() + 10;
        QStringList lines = m_addressLines;
        lines.append(u"Fax "_s + m_faxNumber);
        if (p)
            p->setFont(m_layout.addressFont);
        for (const QString& line : std::as_const(lines)) {
            textY += addressMetrics.lineSpacing();
            if (p)
                p->drawText(QPointF(textLeft, textY), elided(line, m_layout.addressFont, textWidth));
        }
        // The rules go below whichever is taller, logo or address block. The logo ends at 110 +
        // 150 = 260, so a short address leaves the rules at 296 and a long one pushes them down.
        y = std::max(y + logoSize, textY + addressMetrics.descent()) + 36;
        if (p) {
            p->fillRect(QRectF(kMarginLeft, y, kContentWidth, 8), Qt::black);
            p->fillRect(QRectF(kMarginLeft, y + 16, kContentWidth, 3), Qt::black);
        }
        // Moves to the lower edge of the second rule, which starts at 16 and is 3 thick.
        y += 19;

        const QFontMetricsF titleMetrics(m_layout.titleFont);
        // From here y is the baseline of the title, which the right-aligned caption shares. The
        // descent is added afterwards to get below the letters.
        y += 40 + titleMetrics.ascent();
        if (p) {
            QFont title = m_layout.titleFont;
            title.setLetterSpacing(QFont::PercentageSpacing, 125);
            p->setFont(title);
            p->drawText(QPointF(kMarginLeft - 6, y), u"FAX"_s);
            p->setFont(m_layout.addressFont);
            const QString caption = u"Facsimile transmission"_s;
            p->drawText(QPointF(kMarginLeft + kContentWidth - addressMetrics.horizontalAdvance(caption), y),
                        caption);
        }
        y += titleMetrics.descent() + 40;

        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QList<std::pair<QString, QString>> rows = {
            {u"To:"_s, m_recipient},
            {u"From:"_s, m_company},
            {u"Fax:"_s, m_faxNumber},
            {u"Date:"_s, english.toString(m_sentAt, u"MMMM d, yyyy  h:mm AP"_s)},
            {u"Pages:"_s, u"%1 (including this page)"_s.arg(m_pageCount)},
            {u"Subject:"_s, m_subject},
        };
        const qreal rowHeight = 62;
        const qreal valueLeft = kMarginLeft + 230;
        for (const auto& [label, value] : rows) {
            // The value's baseline lies 18 above the row's lower edge and its underline 4 above
            // it, so letters with descenders have 14 to reach into before they touch the line.
            const qreal baseline = y + rowHeight - 18;
            if (p) {
                p->setFont(m_layout.labelFont);
                p->drawText(QPointF(kMarginLeft, baseline), label);
                p->setFont(m_layout.valueFont);
                p->drawText(QPointF(valueLeft, baseline),
                            elided(value, m_layout.valueFont, kMarginLeft + kContentWidth - valueLeft));
                p->fillRect(QRectF(valueLeft - 10, y + rowHeight - 4,
                                   kMarginLeft + kContentWidth - valueLeft + 10, 2),
                            Qt::black);
            }
            y += rowHeight;
        }
        y += 34;
        if (p)
            p->fillRect(QRectF(kMarginLeft, y, kContentWidth, 5), Qt::black);
        return y + 5 + 60;
    }

    // Compact letterhead of the continuation pages.
    qreal paintRunningHead(QPainter* p)
    {
        // The company name may take 55% of the width and the subject note 42%. Both are shortened
        // to fit, so at least 3% stays free between them on their shared baseline.
        const QFontMetricsF headMetrics(m_layout.runningHeadFont);
        const qreal baseline = 110 + headMetrics.ascent();
        if (p) {
            p->setFont(m_layout.runningHeadFont);
            p->drawText(QPointF(kMarginLeft, baseline),
                        elided(m_company, m_layout.runningHeadFont, kContentWidth * 0.55));
            p->setFont(m_layout.addressFont);
            const QString note =
                elided(u"Re: "_s + m_subject + u" (continued)"_s, m_layout.addressFont, kContentWidth * 0.42);
            const qreal noteWidth = QFontMetricsF(m_layout.addressFont).horizontalAdvance(note);
            p->drawText(QPointF(kMarginLeft + kContentWidth - noteWidth, baseline), note);
        }
        const qreal ruleY = baseline + headMetrics.descent() + 22;
        if (p)
            p->fillRect(QRectF(kMarginLeft, ruleY, kContentWidth, 5), Qt::black);
        return ruleY + 5 + 60;
    }

    QStringList confidentialityLines() const
    {
        return wrapText(
            u"CONFIDENTIALITY NOTICE: This facsimile may contain confidential information intended only "
            "for the addressee named above. If you are not the intended recipient, any review, "
            "distribution or copying is prohibited. If you received this fax in error, please notify "
            "the sender by telephone and destroy all pages."_s,
            m_layout.smallFont, kContentWidth);
    }

    // The height depends on how the notice wraps. With three lines at a spacing of 27 it is 30 +
    // 81 + 20 = 131 above the footer rule. bodyRegion() uses this as the end of the cover's text,
    // so drawing and measuring have to share the same wrapped lines.
    qreal confidentialityTop() const
    {
        const QFontMetricsF fm(m_layout.smallFont);
        return kFooterRule - 30 - confidentialityLines().size() * fm.lineSpacing() - 20;
    }

    // Flows the paragraphs over pages 1..m_pageNumber and draws what lands on
    // this page. When the text ends before the last page, a schedule table
    // takes up the pages in between, the way faxes carry their attachments.
    void paintBody(QPainter& p)
    {
        const qreal leading = m_layout.bodyLeading;
        const QFontMetricsF fm(m_layout.bodyFont);
        // These three form the reading position in the text and the table. They are declared
        // outside the page loop because each page carries on where the one before it stopped.
        qsizetype paragraph = 0;
        qsizetype line = 0;
        int tableRow = 0;
        qreal y = 0;
        for (int page = 1; page <= m_pageNumber; ++page) {
            const BodyRegion region = bodyRegion(page);
            // Earlier pages go through the same steps without output. Anything that moves y or the
            // position must therefore happen whether or not the page is drawn, or the pages would
            // repeat or lose lines.
            const bool drawing = page == m_pageNumber;
            const bool lastPage = isLastPage(page);
            y = region.top;
            while (paragraph < m_wrapped.size()) {
                const QStringList& lines = m_wrapped.at(paragraph);
                // On the last page only whole paragraphs, so the closing never
                // follows half a sentence; unless nothing at all would fit.
                if (lastPage && line == 0 && y > region.top && y + lines.size() * leading > region.bottom) {
                    paragraph = m_wrapped.size(); // the rest does not fit this fax
                    break;
                }
                // A line is placed only if its full leading fits. With a leading of 54 and a
                // bottom of 1000, a line at y = 946 still goes on this page and one at 947 moves
                // to the next.
                while (line < lines.size() && y + leading <= region.bottom) {
                    if (drawing) {
                        p.setFont(m_layout.bodyFont);
                        p.drawText(QPointF(kMarginLeft, y + fm.ascent()), lines.at(line));
                    }
                    y += leading;
                    ++line;
                }
                if (line < lines.size())
                    break; // page full, the paragraph goes on overleaf
                ++paragraph;
                line = 0;
                // The gap is also added after the last paragraph, and may take y past the bottom.
                // In that case the next paragraph places no line here and starts overleaf with its
                // first line.
                y += m_layout.paragraphGap;
            }
            const bool textDone = paragraph == m_wrapped.size();
            // Once begun, the table continues on the following pages, and it begins only where the
            // text ends before the last page. With text ending on page 1 of 3, rows fill pages 1
            // and 2 and up to six more go on page 3. Text that ends on the last page gets no
            // table.
            const bool tableNeeded = tableRow > 0 || (textDone && !lastPage);
            if (textDone && tableNeeded) {
                // A few rows on the last page leave room for the closing.
                const int maxRows = lastPage ? 6 : std::numeric_limits<int>::max();
                // The row counter advances on measured pages too, so the drawn page continues the
                // numbering and contents of the pages before it.
                y = paintTable(drawing ? &p : nullptr, y, region.bottom, &tableRow, maxRows);
            }
        }
        // The last pass of the loop was for this page, so y is now just below its text or table.
        if (isLastPage(m_pageNumber))
            paintClosing(p, y);
        if (m_pageNumber == 1)
            paintConfidentiality(p);
    }

    // Draws schedule rows from *row on between top and bottom (only measures
    // when p is null). Returns the y below the table.
    qreal paintTable(QPainter* p, qreal top, qreal bottom, int* row, int maxRows)
    {
        const qreal headingHeight = 64;
        const qreal headerHeight = 50;
        const qreal rowHeight = 50;
        // Without room for heading, column titles and one row, 164 in all, nothing is drawn. Top
        // is returned and *row stays as it was, so the next page can start with the same row.
        if (top + headingHeight + headerHeight + rowHeight > bottom)
            return top;
        // Six edges bound five columns, relative to the left margin. Column 1 runs from 110 to
        // 840, and with 8 of padding on either side its text has 714.
        const qreal columns[] = {0, 110, 840, 1040, 1260, kContentWidth};
        // Measures and shortens with the painter's current font, so the font has to be set before
        // the call. It uses p unchecked and may be called only while drawing.
        const auto cell = [&](int column, qreal baseline, const QString& text, bool rightAligned) {
            const qreal left = kMarginLeft + columns[column] + 8;
            const qreal right = kMarginLeft + columns[column + 1] - 8;
            const QString shown = elided(text, p->font(), right - left);
            const qreal x = rightAligned ? right - QFontMetricsF(p->font()).horizontalAdvance(shown) : left;
            p->drawText(QPointF(x, baseline), shown);
        };

        qreal y = top;
        if (p) {
            p->setFont(m_layout.labelFont);
            p->drawText(QPointF(kMarginLeft, y + 42), *row == 0 ? u"Schedule"_s : u"Schedule (continued)"_s);
        }
        y += headingHeight;
        if (p) {
            p->setFont(m_layout.tableHeadFont);
            const qreal baseline = y + headerHeight - 16;
            cell(0, baseline, u"No."_s, false);
            cell(1, baseline, u"Description"_s, false);
            cell(2, baseline, u"Qty"_s, true);
            cell(3, baseline, u"Unit price"_s, true);
            cell(4, baseline, u"Amount"_s, true);
            p->fillRect(QRectF(kMarginLeft, y + headerHeight - 3, kContentWidth, 3), Qt::black);
        }
        y += headerHeight;

        static const char* const kinds[] = {"Standard", "Express",  "Chilled", "Bulk",
                                            "Archive",  "Priority", "Returned"};
        static const char* const items[] = {"consignment",  "pallet",        "carton",       "service call",
                                            "document set", "storage month", "quality check"};
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const qreal tableTop = top + headingHeight;
        int drawn = 0;
        while (drawn < maxRows && y + rowHeight <= bottom) {
            // Each row is seeded from the company and its own number and not from the row before
            // it. No generator state has to be carried from page to page; *row is enough to
            // resume.
            quint32 state = companySeed() ^ (quint32(*row) * 2654435761u);
            const auto next = [&state](int range) {
                state = state * 1664525u + 1013904223u;
                // The low bits of this kind of generator repeat after short periods, so the lowest
                // eight are dropped before the range is applied.
                return int((state >> 8) % quint32(range));
            };
            const int quantity = 1 + next(48);
            // The price is kept in whole cents, from 350 to 42349, that is 3.50 to 423.49. The
            // amount is multiplied in cents and divided only for display, so it agrees with the
            // printed price: 12 times 19.99 gives 23988 cents, shown as 239.88.
            const int cents = 350 + next(42000);
            const QString description = QString::fromLatin1(kinds[next(7)]) + u' ' +
                                        QString::fromLatin1(items[next(7)]) + u", ref. "_s +
                                        QString::number(10000 + next(89999));
            if (p) {
                p->setFont(m_layout.tableFont);
                const qreal baseline = y + rowHeight - 15;
                cell(0, baseline, QString::number(*row + 1), false);
                cell(1, baseline, description, false);
                cell(2, baseline, QString::number(quantity), true);
                cell(3, baseline, english.toString(cents / 100.0, 'f', 2), true);
                cell(4, baseline, english.toString(quantity * cents / 100.0, 'f', 2), true);
                p->fillRect(QRectF(kMarginLeft, y + rowHeight - 2, kContentWidth, 2), Qt::black);
            }
            y += rowHeight;
            ++*row;
            ++drawn;
        }
        // Runs after the rows because the column rules need the final y. The last edge equals the
        // content width, so it is pulled in by 2 to keep its rule inside the right margin.
        if (p) {
            // Column rules and the frame.
            for (qreal x : columns)
                p->fillRect(QRectF(kMarginLeft + std::min(x, kContentWidth - 2), tableTop, 2, y - tableTop),
                            Qt::black);
            p->fillRect(QRectF(kMarginLeft, tableTop, kContentWidth, 2), Qt::black);
        }
        return y + m_layout.paragraphGap;
    }

    // Expects y just below the body text, with the paragraph gap already added. The steps taken
    // here, one leading plus 10 and then 150, have to stay within what closingHeight reserved.
    void paintClosing(QPainter& p, qreal y)
    {
        const QFontMetricsF fm(m_layout.bodyFont);
        p.setFont(m_layout.bodyFont);
        p.drawText(QPointF(kMarginLeft, y + fm.ascent()), u"Kind regards,"_s);
        y += m_layout.bodyLeading + 10;

        // A pen scrawl standing in for a handwritten signature, shaped by the
        // company name so each sender signs differently but always the same way.
        quint32 state = companySeed();
        const auto next = [&state](int range) {
            state = state * 1664525u + 1013904223u;
            return int((state >> 8) % quint32(range));
        };
        QPainterPath scrawl;
        qreal x = kMarginLeft + 10;
        const qreal mid = y + 70;
        scrawl.moveTo(x, mid + next(30));
        // Seven joined curves, each 40 to 74 wide. The first control point lies above the middle
        // and the second below it, which gives the up-and-down motion of handwriting.
        for (int i = 0; i < 7; ++i) {
            const qreal step = 40 + next(35);
            scrawl.cubicTo(x + step * 0.3, mid - 60 + next(40), x + step * 0.7, mid + 30 + next(40), x + step,
                           mid - 10 + next(30));
            x += step;
        }
        // The closing stroke swings back to the left under the signature and ends 60 to the right
        // of the last curve.
        scrawl.cubicTo(x + 30, mid + 60, x - 220, mid + 40, x + 60, mid + 15);
        // Saved so that the thick round pen does not stay set for what is drawn after the
        // signature.
        p.save();
        p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(scrawl);
        p.restore();
        y += 150;

        QFont bold = m_layout.bodyFont;
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QPointF(kMarginLeft, y + fm.ascent()), elided(m_company, bold, kContentWidth));
    }

    // The line spacing is added before each line is drawn, so the first baseline lies one spacing
    // below the top. The last one ends up 50 above the footer rule, the sum of the two margins in
    // confidentialityTop().
    void paintConfidentiality(QPainter& p)
    {
        const QFontMetricsF fm(m_layout.smallFont);
        p.setFont(m_layout.smallFont);
        qreal y = confidentialityTop();
        for (const QString& line : confidentialityLines()) {
            y += fm.lineSpacing();
            p.drawText(QPointF(kMarginLeft, y), line);
        }
    }

    void paintFooter(QPainter& p)
    {
        p.fillRect(QRectF(kMarginLeft, kFooterRule, kContentWidth, 2), Qt::black);
        const QFontMetricsF fm(m_layout.smallFont);
        const qreal baseline = kFooterRule + 18 + fm.ascent();
        const QString left = m_company + u"  \u00b7  Fax "_s + m_faxNumber;
        const QString right = u"Page %1 of %2"_s.arg(m_pageNumber).arg(m_pageCount);
        const qreal rightWidth = fm.horizontalAdvance(right);
        p.setFont(m_layout.smallFont);
        p.drawText(QPointF(kMarginLeft, baseline),
                   elided(left, m_layout.smallFont, kContentWidth - rightWidth - 40));
        p.drawText(QPointF(kMarginLeft + kContentWidth - rightWidth, baseline), right);
    }

    const PageLayout m_layout;
    const int m_pageNumber;
    const int m_pageCount;
    QString m_company;
    QString m_faxNumber;
    QString m_recipient;
    QString m_subject;
    QStringList m_addressLines;
    QDateTime m_sentAt;
    // One list of lines per paragraph. Blank paragraphs were dropped and the fallback text fills
    // in when none remain, so there is at least one entry.
    QList<QStringList> m_wrapped;
};

// Thresholds the antialiased grey page to 1 bit with a little threshold
// jitter (ragged stroke edges) and a sprinkle of dust, like a scanned sheet.
QImage toScannedMono(const QImage& grey, QRandomGenerator& random)
{
    QImage mono = MonoBits::blank(grey.width(), grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        uchar* out = mono.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            // Shifts the threshold by -40 to 40, so it lies between 110 and 190. Grey 100 always
            // turns black and 200 always stays white, while grey 150 turns black only when the
            // jitter is above zero. A number is drawn for white pixels as well, so where the dust
            // lands does not depend on what is printed.
            const int jitter = int(random.bounded(81u)) - 40;
            if (in[x] < kThreshold + jitter)
                MonoBits::set(out, x);
        }
    }
    // Between 120 and 239 specks, each one pixel or a two-by-two square. The start position stays
    // 2 short of the width and height, so even the larger square lies inside the picture.
    const int dots = 120 + int(random.bounded(120u));
    for (int i = 0; i < dots; ++i) {
        const int x = int(random.bounded(quint32(grey.width() - 2)));
        const int y = int(random.bounded(quint32(grey.height() - 2)));
        const int size = 1 + int(random.bounded(2u));
        for (int dy = 0; dy < size; ++dy) {
            for (int dx = 0; dx < size; ++dx)
                MonoBits::set(mono.scanLine(y + dy), x + dx);
        }
    }
    return mono;
}

} // namespace

QImage SampleFaxPage::render(const SampleFax& fax, int pageNumber, int pageCount, bool fineResolution)
{
    // The count is raised to at least 1 first, because std::clamp needs its lower bound not to
    // exceed the upper. Page 5 of 3 is rendered as page 3, and a count of 0 as a single page.
    pageCount = std::max(1, pageCount);
    pageNumber = std::clamp(pageNumber, 1, pageCount);

    const int height = pageHeight(fineResolution);
    QImage grey(kWidth, height, QImage::Format_Grayscale8);
    grey.fill(255);
    // QImage stores dots per metre, so dots per inch are divided by 0.0254. For example, 200 dpi
    // becomes 7874.
    grey.setDotsPerMeterX(qRound(kXDpi / 0.0254));
    grey.setDotsPerMeterY(qRound((fineResolution ? kFineYDpi : kNormalYDpi) / 0.0254));

    // The seed depends on the page number alone, so pages differ from one another but rendering
    // the same page again gives the same noise. An extra draw placed anywhere in the sequence
    // changes everything drawn after it.
    QRandomGenerator random(0x46617850u + quint32(pageNumber));
    // Gives a skew of -0.30 to 0.30 degrees in steps of 0.01. The shift below it is -8 to 8
    // fine-mode pixels.
    const qreal skew = (int(random.bounded(61u)) - 30) / 100.0;
    const qreal shiftX = int(random.bounded(17u)) - 8;
    {
        // The painter lives in its own block so that it has finished with the grey image before
        // the pixels are read.
        QPainter painter(&grey);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        if (!fineResolution)
            painter.scale(1.0, 0.5); // normal mode: every other scan line
        PagePainter(fax, pageNumber, pageCount).paint(painter, skew, shiftX);
    }
    QImage mono = toScannedMono(grey, random);
    // The 1-bit picture is a new image and does not take over the resolution, so it is copied
    // across. In normal mode the two axes differ, and a viewer needs both values to show the page
    // in its right proportions.
    mono.setDotsPerMeterX(grey.dotsPerMeterX());
    mono.setDotsPerMeterY(grey.dotsPerMeterY());
    return mono;
}
