#include "PrintJob.h"

#include "AnnotationPainter.h"
#include "AnnotationText.h"
#include "AreaScale.h"
#include "Database.h"
#include "PageBudget.h"
#include "PageDecoder.h"
#include "PageDisplay.h"
#include "PageName.h"
#include "PageRecords.h"
#include "RotationRecorder.h"
#include "Table.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// Character fields come back without their padding; a name handed over
// may still carry it.
QString storedName(const QString& name)
{
    QString n = name;
    while (n.endsWith(u' '))
        n.chop(1);
    return n;
}

} // namespace

PrintJob::PrintJob(Database& db, PrintRequest request) : m_db(db), m_request(std::move(request)) {}

QString PrintJob::pageRecordName(const QString& faxName, int page)
{
    return PageName::forPage(faxName, page);
}

PrintJob::Exit PrintJob::find(QString* error)
{
    m_faxName = storedName(m_request.faxName);
    m_pages.clear();
    Table faxes(m_db, u"FAXMN"_s, u"FaxMain"_s);
    faxes.open();
    // FAXMN has no tag on the name: a search, then the exact name.
    bool found = faxes.locate(u"FAXNAME"_s, m_faxName, false);
    while (found && faxes.text(u"FAXNAME"_s) != m_faxName)
        found = faxes.locate(u"FAXNAME"_s, m_faxName, true);
    if (!found) {
        // A name longer than any fax's is shown cut.
        constexpr int kShown = 40;
        const QString shown = m_faxName.size() > kShown ? m_faxName.left(kShown) + u"\u2026"_s : m_faxName;
        *error = u"No fax named \"%1\" in %2"_s.arg(shown, m_request.dataPath);
        return FaxNotFound;
    }
    const qint64 count = faxes.field(u"PAGES"_s).asInteger();
    faxes.close();

    if (m_request.onePage) {
        Table pages(m_db, u"FAXIMG"_s, u"PrintTable"_s);
        pages.open();
        pages.selectTag(u"FAXNAME"_s);
        const QString name = pageRecordName(m_faxName, m_request.page);
        if (!RotationRecorder::seekPage(pages, name)) {
            *error = u"Fax \"%1\": no page record %2; nothing printed"_s.arg(m_faxName, name);
            return PageNotFound;
        }
        m_pages = {m_request.page};
        return Done;
    }
    if (count < 1) {
        *error = u"Fax \"%1\" has no pages to print"_s.arg(m_faxName);
        return PageNotFound;
    }
    // Pages 1 to the count must all have their records. The count is only
    // a number in the fax's record: the pages are those the records hold,
    // and what is missing is counted from the gaps between them, never by
    // going through every number up to the count.
    const QList<int> present = PageRecords::numbers(m_db, m_faxName);
    constexpr int kNamesShown = 10;
    QStringList missing;
    qint64 missingCount = 0;
    qint64 expected = 1;
    const auto gapUpTo = [&](qint64 end) {
        for (qint64 n = expected; n < end && missing.size() < kNamesShown; ++n)
            missing.append(pageRecordName(m_faxName, int(n)));
        missingCount += end - expected;
    };
    for (const int n : present) {
        if (n > count)
            break;
        gapUpTo(n);
        m_pages.append(n);
        expected = qint64(n) + 1;
    }
    gapUpTo(count + 1);
    if (missingCount > 0) {
        m_pages.clear();
        QString names = missing.join(u", "_s);
        if (missingCount > missing.size())
            names += u" and %1 more"_s.arg(missingCount - missing.size());
        *error = u"Fax \"%1\": no page record %2; nothing printed"_s.arg(m_faxName, names);
        return PageNotFound;
    }
    return Done;
}

PrintJob::Exit PrintJob::loadPage(int number, PrintPage* page, QString* error)
{
    Table pages(m_db, u"FAXIMG"_s, u"PrintTable"_s);
    pages.open();
    pages.selectTag(u"FAXNAME"_s);
    page->number = number;
    page->recordName = pageRecordName(m_faxName, number);
    if (!RotationRecorder::seekPage(pages, page->recordName)) {
        *error = u"Fax \"%1\": page record %2 has gone"_s.arg(m_faxName, page->recordName);
        return PageNotFound;
    }
    QImage decoded;
    QString why;
    QSize shown;
    const QString format = pages.text(u"ITYPE"_s).left(3);
    const PageDecoder::Result result =
        PageDecoder::decode(format, pages.field(u"IMAGE"_s).asBytes(), &decoded, &why, &shown);
    if (result == PageDecoder::Result::TooLarge) {
        *error =
            u"Fax \"%1\": %2; nothing printed"_s.arg(m_faxName, PageBudget::pageTooLargeText(number, shown));
        return PageUnreadable;
    }
    if (result != PageDecoder::Result::Decoded) {
        *error = result == PageDecoder::Result::UnknownFormat
                     ? u"Page record %1: no decoder for the format \"%2\""_s.arg(page->recordName, format)
                     : u"Page record %1 cannot be read: %2"_s.arg(page->recordName, why);
        return PageUnreadable;
    }
    // Turned as the viewer turns it, so the annotations lie where they were drawn.
    PageDisplay display;
    display.setBitmap(decoded);
    decoded = QImage();
    const int rotation = AnnotationFrames::normalTurn(pages.field(u"IROTATE"_s).asInteger());
    if (!display.rotate(rotation)) {
        const QSize turned = PageDisplay::turnedSize(display.bitmap().size(), rotation);
        *error = u"Fax \"%1\": %2 turned by %3 degrees; nothing printed"_s.arg(
            m_faxName, PageBudget::pageTooLargeText(number, turned), QString::number(rotation));
        return PageUnreadable;
    }
    page->image = display.bitmap();

    page->annotations.clear();
    if (m_request.annotations) {
        const AnnotationText::ReadResult read = AnnotationText::read(pages.text(u"ANNOT"_s));
        // Drawn on the page as it was turned then; carried onto its turn now.
        if (read.status == AnnotationLoad::Loaded)
            page->annotations =
                AnnotationFrames::carried(read.objects, read.frame, AnnotationFrame{page->image.size(), rotation});
        else if (read.status != AnnotationLoad::Empty)
            qWarning("%s: annotations not printed: %s", qPrintable(page->recordName),
                     qPrintable(read.reason));
    }
    return Done;
}

QImage PrintJob::render(const PrintPage& page, QSize size, bool annotations)
{
    if (page.image.isNull() || size.isEmpty())
        return {};
    const bool drawAnnotations = annotations && !page.annotations.isEmpty();
    const bool oneBit = page.image.depth() == 1;
    const QSize fitted = page.image.size().scaled(size, Qt::KeepAspectRatio);
    // A black and white page near its own resolution stays black and white:
    // sharp on paper, and a fraction of the size in a PDF. Made much smaller
    // its thin lines would break up, so it is greyed instead.
    if (oneBit && !drawAnnotations && fitted.width() >= page.image.width() * 3 / 4) {
        QImage mono = page.image.convertToFormat(QImage::Format_Mono)
                          .scaled(fitted, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Qt's PDF writer keeps a 1-bit picture 1-bit only when its colours
        // are black, then white.
        const QList<QRgb> blackWhite{qRgb(0, 0, 0), qRgb(255, 255, 255)};
        if (mono.colorTable() == QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}) {
            mono.invertPixels();
            mono.setColorTable(blackWhite);
        } else if (mono.colorTable() != blackWhite) {
            mono = mono.convertToFormat(QImage::Format_Mono, blackWhite);
        }
        return mono;
    }
    // Scaled by area from the page's own pixels: a 1-bit page is never
    // widened whole to grey or colour.
    QImage out = AreaScale::scaled(page.image, fitted,
                                   drawAnnotations ? AreaScale::Output::Colour : AreaScale::Output::Grey);
    if (out.isNull())
        return {};
    if (drawAnnotations) {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        AnnotationPainter::paint(painter, page.annotations, qreal(out.width()) / page.image.width());
    }
    return out;
}

PrintJob::Exit PrintJob::printTo(QPagedPaintDevice& device, int dpi, QString* error)
{
    QPainter painter;
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        PrintPage page;
        const Exit loaded = loadPage(m_pages.at(i), &page, error);
        if (loaded != Done)
            return loaded;
        const auto orientation =
            page.image.width() > page.image.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
        // Set before begin() or newPage(), since a changed layout takes effect with the next page
        // started. A square page counts as portrait.
        device.setPageOrientation(orientation);
        // begin() opens the first page itself; calling newPage() for it too would put out a blank
        // sheet.
        if (i == 0) {
            if (!painter.begin(&device)) {
                *error = u"The printer refused the job"_s;
                return OutputFailed;
            }
            // Text and lines of a fax stay sharp: no JPEG for the pages.
            painter.setRenderHint(QPainter::LosslessImageRendering);
        } else if (!device.newPage()) {
            *error = u"The printer refused page %1"_s.arg(page.number);
            return OutputFailed;
        }
        // Read after the orientation is set, so width and height are those of the turned paper.
        // Only the size is taken, as the painter's origin is already the corner of the printable
        // area.
        const QRect area(QPoint(0, 0), device.pageLayout().paintRectPixels(dpi).size());
        const QImage picture = render(page, area.size(), m_request.annotations);
        if (picture.isNull()) {
            *error = u"Out of memory for page %1"_s.arg(page.number);
            return OutputFailed;
        }
        QRect at(QPoint(0, 0), picture.size());
        // A picture 1200 by 1527 in an area 1200 by 1600 lands 36 pixels down.
        at.moveCenter(area.center());
        painter.drawImage(at.topLeft(), picture);
    }
    // With an empty page list the painter was never begun, so end() fails and the result is
    // OutputFailed.
    if (!painter.end()) {
        *error = u"The job could not be finished"_s;
        return OutputFailed;
    }
    return Done;
}
