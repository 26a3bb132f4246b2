// The reader of dBASE and FoxPro tables with their memo files: any bytes
// give records or a DbfError, within the memo budget, never a crash or an
// allocation the file's own size does not bound.
#include "DbfDump.h"
#include "DbfError.h"
#include "DbfTable.h"
#include "FuzzDbf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdlib>

namespace {

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    QByteArray table;
    QByteArray memo;
    FuzzDbf::split(data, size, &table, &memo);
    put(dir.filePath(QStringLiteral("T.DBF")), table);
    // Beside the table as either dialect names it.
    put(dir.filePath(QStringLiteral("T.DBT")), memo);
    put(dir.filePath(QStringLiteral("T.FPT")), memo);
    DbfTable::Options options;
    options.maxMemoBytes = 1 << 20;
    DbfTable t(dir.filePath(QStringLiteral("T.DBF")), options);
    try {
        t.open();
        // A header cannot claim more records than the file holds.
        if (t.recordCount() * t.recordLength() > table.size())
            std::abort();
        QString text;
        QTextStream out(&text);
        DbfRecord r;
        qint64 seen = 0;
        while (t.next(r)) {
            ++seen;
            for (int i = 0; i < t.fields().size(); ++i) {
                const DbfValue v = t.value(r, i);
                if (v.bytes.size() > options.maxMemoBytes || v.text.size() > qMax<qsizetype>(options.maxMemoBytes, 255))
                    std::abort();
                t.bytesOf(r, i);
            }
        }
        if (seen != t.recordCount())
            std::abort();
        t.rewind();
        DbfDump::write(t, out);
    } catch (const DbfError& e) {
        if (e.message().isEmpty())
            std::abort();
    }
    return 0;
}
