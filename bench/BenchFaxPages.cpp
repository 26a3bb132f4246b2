/*
 * Draws each page of one fixed business letter as an image, encodes it as a Group 4 TIFF and
 * returns the pages in order. The date and texts are constants, so the content doesn't vary with
 * the day of the run.
 */
#include "BenchFaxPages.h"

#include "FaxTiff.h"
#include "SampleFaxPage.h"

using namespace Qt::StringLiterals;

QList<AdminTool::PageImage> benchFaxPages(int pages, bool fineResolution)
{
    SampleFaxPage::SampleFax fax;
    fax.senderCompany = u"Harbour Freight Ltd"_s;
    fax.senderFaxNumber = u"+44 20 7946 0018"_s;
    fax.senderAddress = u"12 Quay Street\nLondon"_s;
    fax.recipient = u"Dispatch"_s;
    fax.subject = u"Delivery schedule"_s;
    fax.paragraphs = {u"Please find the revised delivery schedule for the coming weeks below."_s};
    fax.sentAt = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    // Must match the resolution the page is rendered at.
    const double yDpi = fineResolution ? SampleFaxPage::kFineYDpi : SampleFaxPage::kNormalYDpi;
    QList<AdminTool::PageImage> images;
    for (int n = 1; n <= pages; ++n) {
        QString error;
        const QImage page = SampleFaxPage::render(fax, n, pages, fineResolution);
        images.append({FaxTiff::writeG4Page(page, SampleFaxPage::kXDpi, yDpi, &error), u"TIF"_s});
    }
    return images;
}
