#include "FaxPdf.h"

#include "Database.h"
#include "DbError.h"
#include "DbFormat.h"
#include "PrintJob.h"
#include "Table.h"

#include <QIODevice>
#include <QLocale>
#include <QPageSize>
#include <QPdfWriter>

using namespace Qt::StringLiterals;

namespace {

// The PDF's bytes in memory, up to a limit: a write beyond it fails, and
// the device remembers that it did, so a fax of very many pages costs no
// more memory than the limit.
class BoundedBuffer : public QIODevice
{
public:
    explicit BoundedBuffer(qint64 limit) : m_limit(limit) {}
    const QByteArray& data() const { return m_data; }
    bool overflowed() const { return m_overflowed; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_overflowed || m_data.size() + size > m_limit) {
            m_overflowed = true;
            return -1;
        }
        m_data.append(data, qsizetype(size));
        return size;
    }

private:
    QByteArray m_data;
    qint64 m_limit;
    bool m_overflowed = false;
};

} // namespace

std::optional<FaxForMail> FaxForMail::read(Database& db, qint64 faxId)
{
    Table fax(db, u"FAXMN"_s, u"FaxMain"_s);
    fax.open();
    fax.selectTag(u"FAXID"_s);
    if (!fax.seek(faxId))
        return std::nullopt;
    FaxForMail f;
    f.faxId = faxId;
    f.faxName = fax.text(u"FAXNAME"_s);
    f.status = fax.text(u"STATUS"_s);
    f.remoteId = fax.text(u"REMOTEID"_s);
    f.sender = fax.text(u"SENDER"_s);
    f.clientMatter = fax.text(u"CLIMAT"_s);
    f.faxType = fax.text(u"TYPE"_s);
    f.notes = fax.text(u"NOTES"_s);
    f.receivedDate = fax.field(u"RECDATE"_s).asDate();
    f.receivedTime = fax.text(u"RECTIME"_s);
    f.pages = fax.field(u"PAGES"_s).asInteger();
    return f;
}

QString FaxForMail::from() const
{
    // "N/A" is what the slip stores for a sender the dispatcher may not enter.
    if (!sender.isEmpty() && sender != u"N/A"_s)
        return sender;
    if (!remoteId.trimmed().isEmpty())
        return remoteId.trimmed();
    return u"an unknown sender"_s;
}

FaxPdf::Result FaxPdf::render(Database& db, const FaxForMail& fax, qint64 maxBytes)
{
    Result r;
    r.permanent = true;
    if (fax.status == u"D"_s) {
        r.error = u"fax %1 was purged, its pages are gone"_s.arg(fax.faxId);
        return r;
    }
    if (fax.pages < 1) {
        r.error = u"fax %1 has no pages"_s.arg(fax.faxId);
        return r;
    }
    PrintRequest request;
    request.faxName = fax.faxName;
    request.dataPath = db.dataPath();
    request.resolution = kDpi / 100;
    request.onePage = false;
    request.annotations = true;
    try {
        PrintJob job(db, request);
        QString why;
        // The renderer's words are the print program's: "nothing printed"
        // says nothing of a mail.
        const auto reason = [](QString text) { return text.remove(u"; nothing printed"_s); };
        if (job.find(&why) != PrintJob::Done) {
            r.error = reason(why);
            return r;
        }
        BoundedBuffer buffer(maxBytes);
        buffer.open(QIODevice::WriteOnly);
        PrintJob::Exit printed = PrintJob::Done;
        {
            QPdfWriter pdf(&buffer);
            pdf.setCreator(u"Dorvex job processor"_s);
            pdf.setTitle(u"Fax %1"_s.arg(fax.faxId));
            pdf.setResolution(kDpi);
            pdf.setPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                                ? QPageSize(QPageSize::Letter)
                                : QPageSize(QPageSize::A4));
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            printed = job.printTo(pdf, kDpi, &why);
        }
        if (buffer.overflowed()) {
            r.error = u"the fax's PDF is larger than the %1 kB a mail carries"_s.arg(maxBytes / 1024);
            return r;
        }
        if (printed != PrintJob::Done) {
            r.error = reason(why);
            // A page that is too large or undecodable stays so; running out
            // of memory may pass.
            r.permanent = printed != PrintJob::OutputFailed;
            return r;
        }
        r.pdf = buffer.data();
        r.pages = int(job.pages().size());
    } catch (const DbError& e) {
        r.pdf.clear();
        r.error = u"the fax cannot be read: "_s + e.logText();
        r.permanent = false;
    }
    return r;
}
