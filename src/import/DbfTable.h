#pragma once

#include "CodePage.h"
#include "MemoFile.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The dialects a table's first byte names.
enum class DbfDialect
{
    DBase3,       // 0x03, 0x83 (with a .dbt)
    DBase4,       // 0x8B (with a dBASE IV .dbt)
    FoxPro,       // 0xF5, FoxPro 2 (with a .fpt)
    VisualFoxPro, // 0x30, 0x31 (with a .fpt; bound to a database container)
};

// One field of a table, from its descriptor in the header.
struct DbfField
{
    QString name; // upper case, as dBASE writes it
    char type = 'C';
    int offset = 0; // in the record, after the deletion mark
    int length = 0;
    int decimals = 0;
    bool binary = false; // FoxPro: a character or memo field kept as bytes, no code page
    bool system = false; // Visual FoxPro's hidden fields (_NullFlags)
    int nullBit = -1;    // Visual FoxPro: this field's bit in _NullFlags, or none

    // Whether the value is a block number in the memo file.
    bool isMemo(DbfDialect dialect) const;
};

// A field's value as the record holds it, decoded.
struct DbfValue
{
    enum class Kind
    {
        Empty,    // a blank field, an empty memo, a null
        Text,     // C, and text memos: decoded from the code page
        Integer,  // N and F without decimals, I
        Decimal,  // N and F with decimals, B of Visual FoxPro, Y
        Date,     // D
        DateTime, // T
        Logical,  // L
        Bytes,    // binary memos (B, G, and M holding a picture), binary C
    };
    Kind kind = Kind::Empty;
    QString text;     // Text; for numbers the digits as written
    qint64 integer = 0;
    double decimal = 0;
    QDate date;
    QDateTime dateTime; // UTC: the tables carry no time zone
    bool logical = false;
    QByteArray bytes;
};

// A record as read: its number (1 for the first), its deletion mark and its
// bytes after the mark.
struct DbfRecord
{
    qint64 number = 0;
    bool deleted = false;
    QByteArray bytes;
};

// A dBASE or FoxPro table file, read record by record in file order, with
// its memo file. Opening checks the whole header against the file before a
// record is read: the version byte, the header and record lengths, the field
// descriptors, the record count against the file's length, and the memo
// file's presence. Nothing is read whole: memory stays the same whatever the
// table's size, and a memo is read only when its value is asked for.
// Failures arrive as DbfError naming the file, record and field.
class DbfTable
{
public:
    // The largest memo read; a bigger one is an error, not an allocation.
    static constexpr qint64 kMaxMemoBytes = qint64(256) * 1024 * 1024;

    struct Options
    {
        QString memoPath;                 // empty: beside the table, .dbt or .fpt in any letter case
        std::optional<CodePage> codePage; // empty: from the header's language byte
        qint64 maxMemoBytes = kMaxMemoBytes;
    };

    explicit DbfTable(const QString& path);
    DbfTable(const QString& path, Options options);
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // Throws DbfError.
    void open();

    QString fileName() const { return m_name; }
    quint8 version() const { return m_version; }
    DbfDialect dialect() const { return m_dialect; }
    QString dialectName() const;
    qint64 recordCount() const { return m_count; }
    int recordLength() const { return m_recordLength; }
    // The visible fields, in record order (Visual FoxPro's system fields left out).
    const QList<DbfField>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when absent; any letter case
    CodePage codePage() const { return *m_codePage; }
    quint8 languageByte() const { return m_language; }
    // The memo file, when the table has memo fields.
    const MemoFile* memoFile() const { return m_memo.get(); }

    // Back to before the first record.
    void rewind();
    // The next record in file order; false after the last.
    bool next(DbfRecord& record);
    // A field of the record, memos read from the memo file.
    DbfValue value(const DbfRecord& record, int field);
    // A field's bytes as stored, with no code page: a memo field's memo
    // whatever it holds, any other field without its trailing blanks.
    QByteArray bytesOf(const DbfRecord& record, int field);
    // A field's bytes in the record, untouched (for a memo field the pointer).
    QByteArray rawField(const DbfRecord& record, int field) const;
    // Where a memo field points: 0 for none.
    quint32 memoBlock(const DbfRecord& record, int field) const;

    // The memo files beside a table: NAME.dbt or NAME.fpt, in any letter
    // case; one is the table's, more than one is an error.
    static QStringList memosBesides(const QString& tablePath, DbfDialect dialect);

private:
    [[noreturn]] void fail(qint64 record, const QString& field, const QString& problem) const;
    void readHeader();
    void checkLength();
    void openMemo();
    bool isNull(const DbfRecord& record, const DbfField& f) const;

    QString m_path;
    QString m_name;
    Options m_options;
    QFile m_file;
    quint8 m_version = 0;
    quint8 m_language = 0;
    DbfDialect m_dialect = DbfDialect::DBase3;
    qint64 m_count = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    QList<DbfField> m_fields;
    std::optional<DbfField> m_nullFlags;
    std::optional<CodePage> m_codePage;
    std::unique_ptr<MemoFile> m_memo;
    qint64 m_nextRecord = 1;
};
