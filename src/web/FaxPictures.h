#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

class Database;

// A fax's pages for the browser, drawn by the print program's renderer from
// the page records: turned by the recorded rotation, a normal-resolution
// page in proportion, the annotations drawn. A page is a PNG at the size the
// viewer shows it at 100% (black and white pages stay 1-bit, so they are
// small); the browser scales it. The PDF is the print program's, one page a
// sheet.
class FaxPictures
{
public:
    struct Result
    {
        QByteArray data; // empty on failure
        QString error;
        bool unreachable = false; // the database could not be read
    };

    explicit FaxPictures(Database& db);

    // The fax is the caller's, found by its record: its name and page count
    // (PAGES) come from there, and its table is not searched again.
    Result pagePng(const QString& faxName, qint64 pageCount, int page);
    // Every page 1 to the fax's page count, as the print program prints it.
    Result pdf(const QString& faxName, qint64 pageCount, int dpi = 200);
    // pdf() on a thread of its own with a read-only connection of its own,
    // so that a long fax holds up no other request; done is called on the
    // context's thread (not at all when the context is gone). At most
    // MaxPdfJobs are drawn at once, the others wait.
    static constexpr int MaxPdfJobs = 2;
    void pdfLater(const QString& faxName, qint64 pageCount, int dpi, QObject* context,
                  std::function<void(Result)> done);
    // The page numbers the fax's records hold.
    QList<int> pages(const QString& faxName);

private:
    Database& m_db;
    QThreadPool m_pool;
};
