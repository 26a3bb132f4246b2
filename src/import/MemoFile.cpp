/*
 * Fetches memos out of a table's memo file by block number. The constructor reads the header once
 * and sets the file size, block size and first memo block, and read() turns a block number into a
 * byte offset with them. What a block holds depends on the kind, but each path gets its bytes
 * through readAt(), which seeks first, so memos can be asked for in any order. Every failure
 * leaves through fail(), which throws, so the code after a failed check is not reached.
 */
#include "MemoFile.h"

#include "DbfError.h"

#include <QFileInfo>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kHeaderBytes = 512;
constexpr qint64 kDBase3Block = 512;
constexpr qint64 kChunk = 512; // a dBASE III memo is read a block at a time

} // namespace

MemoFile::MemoFile(const QString& path, Kind kind, qint64 maxMemoBytes)
    : m_file(path), m_name(QFileInfo(path).fileName()), m_kind(kind), m_maxMemoBytes(maxMemoBytes)
{
    // A path that does not exist passes here, so that open() fails below and its error text gives
    // the reason. Anything else that is no regular file stops before the open, as opening a pipe
    // could block.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile())
        fail(0, {}, u"not a regular file (a directory, device, pipe or socket)"_s);
    if (!m_file.open(QIODevice::ReadOnly))
        fail(0, {}, u"cannot open the memo file: "_s + m_file.errorString());
    m_size = m_file.size();
    if (m_size < kHeaderBytes)
        fail(0, {}, u"the memo file is %1 bytes, shorter than its %2-byte header"_s.arg(m_size).arg(kHeaderBytes));
    const QByteArray header = m_file.read(kHeaderBytes);
    if (header.size() != kHeaderBytes)
        fail(0, {}, u"cannot read the memo file's header"_s);
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    switch (m_kind) {
    case Kind::DBase3:
        m_blockSize = kDBase3Block;
        break;
    case Kind::DBase4:
        // Files written before block sizes could be chosen leave it 0.
        m_blockSize = qFromLittleEndian<quint16>(h + 20);
        if (m_blockSize == 0)
            m_blockSize = kDBase3Block;
        if (m_blockSize < 64)
            fail(0, {}, u"the memo file's header gives a block size of %1 bytes; dBASE IV's are 512 or more"_s.arg(m_blockSize));
        break;
    case Kind::FoxPro:
        // FoxPro's block size 0 means blocks of single bytes.
        m_blockSize = qFromBigEndian<quint16>(h + 6);
        if (m_blockSize == 0)
            m_blockSize = 1;
        break;
    }
    // Rounded up, so that no memo block overlaps the header: blocks of 64 bytes give (512 + 63) /
    // 64 = 8, blocks of 1 byte give 512. The block size must not be 0 by now, here or in read().
    m_firstBlock = (kHeaderBytes + m_blockSize - 1) / m_blockSize;
    if (m_kind != Kind::FoxPro)
        m_firstBlock = 1; // the header is block 0 whatever the block size
}

MemoFile::~MemoFile() = default;

// Record 0 and an empty field stand for a fault of the file itself, as the constructor reports it.
void MemoFile::fail(qint64 record, const QString& field, const QString& problem) const
{
    throw DbfError(m_name, record, field, problem);
}

// Returns exactly the length asked for or throws. The size was taken when the file was opened, so
// a file that has shrunk since is caught here by the short read.
QByteArray MemoFile::readAt(qint64 offset, qint64 length, qint64 record, const QString& field)
{
    if (!m_file.seek(offset))
        fail(record, field, u"cannot seek to byte %1 of the memo file"_s.arg(offset));
    QByteArray bytes = m_file.read(length);
    if (bytes.size() != length)
        fail(record, field, u"the memo file ended while reading %1 bytes at byte %2"_s.arg(length).arg(offset));
    return bytes;
}

MemoFile::Memo MemoFile::read(quint32 block, qint64 record, const QString& field)
{
    // Only for the message below. A last, partial block counts: 1300 bytes in blocks of 512 are 3
    // blocks.
    const qint64 blocks = (m_size + m_blockSize - 1) / m_blockSize;
    if (qint64(block) < m_firstBlock)
        fail(record, field,
             u"the memo pointer names block %1, inside the memo file's header (memos start at block %2)"_s.arg(block).arg(m_firstBlock));
    // Widened before multiplying, as a 32-bit product would wrap for a high block number.
    const qint64 start = qint64(block) * m_blockSize;
    if (start >= m_size)
        fail(record, field,
             u"the memo pointer names block %1, past the end of %2 (%3 blocks of %4 bytes)"_s.arg(block).arg(m_name).arg(blocks).arg(m_blockSize));
    const auto runsPast = [&](qint64 length) {
        fail(record, field,
             u"the memo at block %1 claims %2 bytes, which run past the end of %3 (%4 bytes)"_s.arg(block).arg(length).arg(m_name).arg(m_size));
    };
    const auto overBudget = [&](qint64 length) {
        fail(record, field,
             u"the memo at block %1 is %2 bytes, more than the %3 bytes a memo may have"_s.arg(block).arg(length).arg(m_maxMemoBytes));
    };

    Memo memo;
    switch (m_kind) {
    case Kind::DBase3: {
        // Up to the end marker, a block at a time, never beyond the budget.
        qint64 offset = start;
        while (offset < m_size) {
            const QByteArray chunk = readAt(offset, qMin(kChunk, m_size - offset), record, field);
            const qsizetype end = chunk.indexOf('\x1A');
            memo.bytes += end < 0 ? chunk : chunk.left(end);
            // The length is not known beforehand, so the budget is checked after each block, and
            // the memo exceeds it by 512 bytes at most before this throws. A 700-byte memo takes
            // 512 bytes from the first block and, with the marker at index 188, 188 from the
            // second.
            if (memo.bytes.size() > m_maxMemoBytes)
                overBudget(memo.bytes.size());
            if (end >= 0)
                break;
            offset += chunk.size();
        }
        break;
    }
    case Kind::DBase4: {
        if (start + 8 > m_size)
            runsPast(8);
        const QByteArray head = readAt(start, 8, record, field);
        const auto* h = reinterpret_cast<const uchar*>(head.constData());
        // The bytes FF FF 08 00 read as a little-endian number.
        if (qFromLittleEndian<quint32>(h) != 0x0008FFFFu)
            fail(record, field, u"block %1 of %2 is not the start of a memo"_s.arg(block).arg(m_name));
        const qint64 length = qint64(qFromLittleEndian<quint32>(h + 4));
        // The length counts the 8 header bytes: 108 means 100 bytes of memo, 8 an empty one.
        // Anything less would make the read length below negative.
        if (length < 8)
            fail(record, field, u"the memo at block %1 gives a length of %2, shorter than its own header"_s.arg(block).arg(length));
        if (length - 8 > m_maxMemoBytes)
            overBudget(length - 8);
        if (start + length > m_size)
            runsPast(length);
        memo.bytes = readAt(start + 8, length - 8, record, field);
        break;
    }
    case Kind::FoxPro: {
        if (start + 8 > m_size)
            runsPast(8);
        const QByteArray head = readAt(start, 8, record, field);
        const auto* h = reinterpret_cast<const uchar*>(head.constData());
        const quint32 type = qFromBigEndian<quint32>(h);
        const qint64 length = qint64(qFromBigEndian<quint32>(h + 4));
        if (type > 2)
            fail(record, field, u"block %1 of %2 is not the start of a memo (type %3)"_s.arg(block).arg(m_name).arg(type));
        // Unlike dBASE IV's, this length leaves out the 8 header bytes, so it is compared with the
        // budget as it stands and the header is added for the end-of-file check.
        if (length > m_maxMemoBytes)
            overBudget(length);
        if (start + 8 + length > m_size)
            runsPast(length);
        memo.bytes = readAt(start + 8, length, record, field);
        memo.content = type == 1 ? Content::Text : Content::Binary;
        break;
    }
    }
    return memo;
}
