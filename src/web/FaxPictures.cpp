/*
 * Turns stored fax pages into a PNG or a PDF held in memory, by giving PrintJob a request and
 * catching its output in a buffer over Result::data. Both ways first have the job find the pages,
 * then draw; a failure comes back as an error text with no data. pdfLater() runs the same PDF code
 * on a pool thread, over a database connection made for that one job.
 */
#include "FaxPictures.h"

#include "Database.h"
#include "DbError.h"
#include "Engine.h"
#include "PageRecords.h"
#include "PrintJob.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLocale>
#include <QPageSize>
#include <QPdfWriter>
#include <QPointer>

using namespace Qt::StringLiterals;

FaxPictures::FaxPictures(Database& db) : m_db(db)
{
    // The pool's default would be one thread for each processor core; jobs beyond this limit queue
    // up.
    m_pool.setMaxThreadCount(MaxPdfJobs);
}

QList<int> FaxPictures::pages(const QString& faxName)
{
    return PageRecords::numbers(m_db, faxName);
}

FaxPictures::Result FaxPictures::pagePng(const QString& faxName, qint64 pageCount, int page)
{
    PrintRequest request;
    request.faxName = faxName;
    request.onePage = true;
    request.page = page;
    request.annotations = true;
    PrintJob job(m_db, request);
    Result result;
    if (job.findPages(pageCount, &result.error) != PrintJob::Done)
        return result;
    PrintPage loaded;
    if (job.loadPage(page, &loaded, &result.error) != PrintJob::Done)
        return result;
    // Drawn at the loaded image's own size, so nothing is scaled here.
    const QImage picture = PrintJob::render(loaded, loaded.image.size(), true);
    if (picture.isNull()) {
        result.error = u"page %1 could not be drawn"_s.arg(page);
        return result;
    }
    QBuffer buffer(&result.data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Fast compression: a page goes out while the recipient waits.
    writer.setCompression(1);
    if (!writer.write(picture)) {
        // The buffer writes straight into result.data, so a failed write can leave part of a PNG
        // there.
        result.data.clear();
        result.error = writer.errorString();
    }
    return result;
}

FaxPictures::Result FaxPictures::pdf(const QString& faxName, qint64 pageCount, int dpi)
{
    PrintRequest request;
    request.faxName = faxName;
    request.annotations = true;
    PrintJob job(m_db, request);
    Result result;
    if (job.findPages(pageCount, &result.error) != PrintJob::Done)
        return result;
    QBuffer buffer(&result.data);
    buffer.open(QIODevice::WriteOnly);
    PrintJob::Exit printed = PrintJob::Done;
    {
        // The block ends the writer's life before the data is cleared or returned, so it can add
        // nothing afterwards.
        QPdfWriter pdf(&buffer);
        pdf.setCreator(u"Dorvex web inbox"_s);
        pdf.setTitle(faxName);
        pdf.setResolution(dpi);
        // Goes by the locale of the host, not of the browser. Only the US system gets Letter;
        // QLocale's UK imperial system gets A4 as well.
        pdf.setPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                            ? QPageSize(QPageSize::Letter)
                            : QPageSize(QPageSize::A4));
        // With no margins the drawing area is the whole sheet: Letter at 200 dpi gives 1700 by
        // 2200 dots.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        printed = job.printTo(pdf, dpi, &result.error);
    }
    if (printed != PrintJob::Done)
        result.data.clear();
    return result;
}

void FaxPictures::pdfLater(const QString& faxName, qint64 pageCount, int dpi, QObject* context,
                           std::function<void(Result)> done)
{
    // The job takes copies and this guarded pointer, not m_db: a Qt SQL connection may be used
    // only in the thread that made it.
    QPointer<QObject> guard(context);
    const QString dataPath = m_db.dataPath();
    const QString serverId = m_db.engine().serverId();
    m_pool.start([faxName, pageCount, dpi, guard, dataPath, serverId, done = std::move(done)] {
        Result result;
        try {
            Engine engine;
            engine.setServerId(serverId);
            engine.start();
            Database db(engine, u"WebPdf"_s);
            db.setDataPath(dataPath);
            db.setReadOnly(true);
            db.open();
            // The server, too, then refuses writes in this session.
            if (db.isPostgres())
                db.exec(u"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"_s);
            result = FaxPictures(db).pdf(faxName, pageCount, dpi);
        } catch (const DbError& e) {
            // Sets unreachable, which pdf() leaves false for the failures it reports itself.
            result = Result{{}, e.logText(), true};
        }
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [done, result] { done(result); }, Qt::QueuedConnection);
    });
}
