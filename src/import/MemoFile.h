#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

// The memo file beside a table: the texts and binary values of its memo
// fields, each found by the block number the record holds.
//
// - dBASE III (.dbt): 512-byte blocks; a memo runs from its block to the
//   first 0x1A (or the end of the file).
// - dBASE IV (.dbt): the block size at offset 20 of the header; each memo
//   starts FF FF 08 00 and a little-endian length that counts those 8 bytes.
// - FoxPro and Visual FoxPro (.fpt): the block size big-endian at offset 6;
//   each memo starts with its type and length, both big-endian.
//
// A memo is read only when it lies wholly inside the file and within the
// byte budget, both checked before anything is allocated: a forged length
// costs nothing.
class MemoFile
{
public:
    enum class Kind
    {
        DBase3,
        DBase4,
        FoxPro
    };
    // What the memo holds, as FoxPro's block header tells; the dBASE memo
    // files do not say.
    enum class Content
    {
        Unknown,
        Text,
        Binary
    };
    struct Memo
    {
        QByteArray bytes;
        Content content = Content::Unknown;
    };

    // Opens and checks the header. Throws DbfError naming the file.
    MemoFile(const QString& path, Kind kind, qint64 maxMemoBytes);
    ~MemoFile();

    QString fileName() const { return m_name; }
    Kind kind() const { return m_kind; }
    qint64 blockSize() const { return m_blockSize; }

    // The memo starting at the block. Throws DbfError for the record and
    // field given: a block in the header, or past the end, a memo that runs
    // past the end or over the budget, a block that is no memo's start.
    Memo read(quint32 block, qint64 record, const QString& field);

private:
    [[noreturn]] void fail(qint64 record, const QString& field, const QString& problem) const;
    QByteArray readAt(qint64 offset, qint64 length, qint64 record, const QString& field);

    QFile m_file;
    QString m_name;
    Kind m_kind;
    qint64 m_size = 0;
    qint64 m_blockSize = 512;
    qint64 m_firstBlock = 1; // the first block past the header
    qint64 m_maxMemoBytes;
};
