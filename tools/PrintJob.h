#pragma once

#include "AnnotationObject.h"
#include "PrintRequest.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class Database;
class QPagedPaintDevice;

// One page to print: the picture as the viewer shows it (rows doubled for a
// normal-resolution fax, turned by the page's recorded rotation) and the
// annotation objects, which lie on that picture.
struct PrintPage
{
    int number = 0;
    QString recordName;
    QImage image;
    QList<AnnotationObject> annotations;
};

// Finds a fax's pages in the fax database and prints them to a paged
// device. It only reads: no record is changed.
class PrintJob
{
public:
    enum Exit
    {
        Done = 0,
        Unexpected = 1,
        BadArguments = 2,
        FaxNotFound = 3,
        PageNotFound = 4,
        PageUnreadable = 5,
        UnknownPrinter = 6,
        DatabaseFailed = 7,
        OutputFailed = 8,
    };

    PrintJob(Database& db, PrintRequest request);

    // The page record's name: the fax's name, ".", the page number in at
    // least three digits; at most 25 characters.
    static QString pageRecordName(const QString& faxName, int page);

    // Finds the fax and checks that every page to print has its record,
    // before anything is printed. On failure *error says what is missing.
    Exit find(QString* error);
    // find() for a fax the caller has found by its record already (the web
    // inbox, through the recipient's copy): no search of the fax table by
    // name, the same checks of the page records; count is the fax's PAGES.
    Exit findPages(qint64 count, QString* error);
    // The page numbers find() settled on.
    const QList<int>& pages() const { return m_pages; }
    // Reads and decodes one of those pages.
    Exit loadPage(int number, PrintPage* page, QString* error);

    // The picture of one page on the device: fitted within size (device
    // pixels) keeping its proportions, the annotations drawn over it when
    // asked for. A black and white page without annotations stays black and
    // white unless it is shrunk below three quarters; other pages are grey,
    // or colour with annotations.
    static QImage render(const PrintPage& page, QSize size, bool annotations);

    // Prints the pages found, one device page each, turning the paper to
    // landscape for a page wider than high. The device's resolution must
    // be set. Stops at the first page that fails, with *error.
    Exit printTo(QPagedPaintDevice& device, int dpi, QString* error);

private:
    Database& m_db;
    PrintRequest m_request;
    QString m_faxName;
    QList<int> m_pages;
};
