#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// A small writer of dBASE and FoxPro tables with their memo files, for the
// fixtures of the import's tests, benchmark and fuzz corpus. It writes the
// layouts as the programs of each dialect do, and lets a test spoil one
// thing at a time (the record count, the header length, a memo's length).
//
// Values by field type: C a QString (encoded in the table's code page) or a
// QByteArray (as it is); N and F a number or its text; D a QDate; L a bool;
// M, G, P and dBASE's B a QString or QByteArray stored in the memo file
// (a null value: no memo); I an int; T a QDateTime; Y a number (currency);
// Visual FoxPro's B a double. An invalid QVariant in a Visual FoxPro field
// that may be null sets its null flag; elsewhere it leaves the field blank.
class DbfWriter
{
public:
    struct Field
    {
        QByteArray name;
        char type = 'C';
        int length = 10;
        int decimals = 0;
        quint8 flags = 0; // Visual FoxPro: 0x02 may be null, 0x04 binary
    };

    // version: 0x03, 0x83, 0x8B, 0xF5, 0x30, 0x31, or any other byte for a
    // test of an unknown one. codePage: the code page the texts are written
    // in, named by the language byte.
    DbfWriter(quint8 version, QList<Field> fields, quint8 languageByte = 0, int codePage = 437);

    void setMemoBlockSize(int bytes) { m_blockSize = bytes; }
    void add(const QVariantList& values, bool deleted = false);

    QByteArray table() const;
    QByteArray memo() const; // empty when the table has no memo fields
    QString memoSuffix() const; // ".DBT" or ".FPT"

    // Writes a table of count records straight to NAME.DBF and its memo
    // file, each record made by row(i) and written at once, so that a table
    // of gigabytes takes no more memory than one record (the benchmark's).
    bool stream(const QString& dir, const QString& name, qint64 count,
                const std::function<QVariantList(qint64)>& row);

    // Writes NAME.DBF and its memo file into dir (the suffixes' case as given).
    bool write(const QString& dir, const QString& name, const QString& dbfSuffix = QStringLiteral(".DBF")) const;

    // Spoilers for the bad-input tests.
    void setClaimedRecords(qint64 n) { m_claimedRecords = n; }
    void setClaimedHeaderLength(int n) { m_claimedHeader = n; }
    void setEndMarker(bool on) { m_endMarker = on; }
    // The memo block a record's memo field names is replaced by this one.
    qint64 memoBlockOf(int record, int field) const;

    QByteArray encode(const QString& text) const; // in the table's code page

private:
    bool fox() const { return m_version == 0x30 || m_version == 0x31 || m_version == 0xF5; }
    bool visualFox() const { return m_version == 0x30 || m_version == 0x31; }
    bool isMemo(const Field& f) const;
    quint32 addMemo(const QByteArray& data, bool text);
    QByteArray fieldBytes(const Field& f, const QVariant& v, int record, int field);
    int block() const;
    QByteArray memoHeader(qint64 memoSize) const;
    bool hasMemoFields() const;

    quint8 m_version;
    QList<Field> m_fields;
    quint8 m_language;
    int m_codePage;
    int m_blockSize = 0; // 0: the dialect's usual
    QList<QByteArray> m_records;
    QList<QList<qint64>> m_blocks;
    QByteArray m_memo;
    qint64 m_memoFlushed = 0; // streaming: memo bytes already written
    qint64 m_claimedRecords = -1;
    int m_claimedHeader = -1;
    bool m_endMarker = true;
};
