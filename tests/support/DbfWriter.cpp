/*
 * Builds dBASE and FoxPro tables and their memo files in memory, or writes them record by record.
 * add() turns a row into fixed-width bytes through fieldBytes(), which appends memo contents to
 * m_memo and puts the block number into the record. table() puts the header in front of the
 * collected records, and memo() fills in the memo header last, when the final size is known.
 * stream() uses the same steps but empties the buffers after each record, with m_memoFlushed
 * keeping the block numbers counted from the start of the file.
 */
#include "DbfWriter.h"

#include "CodePage.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

void putLE16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void putLE32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
void putBE16(QByteArray& b, int at, quint16 v)
{
    qToBigEndian(v, b.data() + at);
}
void putBE32(QByteArray& b, int at, quint32 v)
{
    qToBigEndian(v, b.data() + at);
}

// Makes the value exactly length bytes, since a record has no separators and one wrong width would
// shift every later field. A long value loses its end even when right-aligned: "1234" in three
// bytes becomes "123".
QByteArray padded(QByteArray b, int length, char with = ' ', bool right = false)
{
    b.truncate(length);
    const QByteArray fill(length - b.size(), with);
    return right ? fill + b : b + fill;
}

} // namespace

DbfWriter::DbfWriter(quint8 version, QList<Field> fields, quint8 languageByte, int codePage)
    : m_version(version), m_fields(std::move(fields)), m_language(languageByte), m_codePage(codePage)
{
    // The memo file's header: block 0 of a dBASE file, 512 bytes of FoxPro's.
    m_memo = QByteArray(512, '\0');
    // The hidden flags column goes last because add() writes it from the null bits gathered while
    // passing the fields before it. Its single byte has room for eight nullable fields.
    if (visualFox()) {
        bool nullable = false;
        for (const Field& f : std::as_const(m_fields))
            nullable = nullable || (f.flags & 0x02);
        if (nullable)
            m_fields.append({"_NullFlags", '0', 1, 0, 0x05});
    }
}

// B depends on the dialect: a memo pointer in dBASE and FoxPro 2, but an eight-byte double inside
// the record in Visual FoxPro.
bool DbfWriter::isMemo(const Field& f) const
{
    return f.type == 'M' || f.type == 'G' || f.type == 'P' || (f.type == 'B' && !visualFox());
}

QString DbfWriter::memoSuffix() const
{
    return fox() ? u".FPT"_s : u".DBT"_s;
}

// Searches the code page backwards: the lowest byte that decodes to the character is taken, and a
// character the page lacks becomes '?'.
QByteArray DbfWriter::encode(const QString& text) const
{
    const std::optional<CodePage> page = CodePage::byNumber(m_codePage);
    QByteArray out;
    for (const QChar c : text) {
        int byte = '?';
        for (int b = 0; b < 256; ++b) {
            if (page->decodeByte(quint8(b)) == c) {
                byte = b;
                break;
            }
        }
        out += char(byte);
    }
    return out;
}

int DbfWriter::block() const
{
    return m_blockSize > 0 ? m_blockSize : (fox() ? 64 : 512);
}

// Returns the block number where the memo starts, counted from the start of the file. With 64-byte
// blocks the first memo follows the 512-byte header at block 8; ten bytes of data and their 8-byte
// prefix fill that block, so the next memo gets block 9.
quint32 DbfWriter::addMemo(const QByteArray& data, bool text)
{
    const int block = this->block();
    // Needed when the block size does not divide 512: with 1024-byte blocks the header is padded
    // so that the first memo starts at block 1.
    if ((m_memoFlushed + m_memo.size()) % block != 0)
        m_memo += QByteArray(block - (m_memoFlushed + m_memo.size()) % block, '\0');
    const quint32 at = quint32((m_memoFlushed + m_memo.size()) / block);
    QByteArray body;
    // This dialect's length is little-endian and counts the 8-byte prefix; the FoxPro one below is
    // big-endian and counts the data alone. The remaining dialects store no length and end the
    // data with two 0x1A bytes.
    if (m_version == 0x8B) {
        body = QByteArray(8, '\0');
        putLE32(body, 0, 0x0008FFFFu);
        putLE32(body, 4, quint32(data.size() + 8));
        body += data;
    } else if (fox()) {
        body = QByteArray(8, '\0');
        putBE32(body, 0, text ? 1 : 0);
        putBE32(body, 4, quint32(data.size()));
        body += data;
    } else {
        body = data + "\x1A\x1A";
    }
    m_memo += body;
    if ((m_memoFlushed + m_memo.size()) % block != 0)
        m_memo += QByteArray(block - (m_memoFlushed + m_memo.size()) % block, '\0');
    return at;
}

QByteArray DbfWriter::fieldBytes(const Field& f, const QVariant& v, int record, int field)
{
    const int n = f.length;
    if (isMemo(f)) {
        quint32 block = 0;
        // Block 0 holds the file header, so it can stand for "no memo". An empty string gets none,
        // but an empty QByteArray still gets a memo of length zero.
        if (v.isValid() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
            const bool text = v.typeId() == QMetaType::QString;
            block = addMemo(text ? encode(v.toString()) : v.toByteArray(), text);
        }
        m_blocks[record][field] = block;
        // A four-byte field holds the block number in binary; a wider one holds it as
        // right-aligned digits, blank when there is no memo.
        if (n == 4) {
            QByteArray b(4, '\0');
            putLE32(b, 0, block);
            return b;
        }
        return block == 0 ? QByteArray(n, ' ') : padded(QByteArray::number(block), n, ' ', true);
    }
    // Binary types are blanked with zero bytes and text types with spaces. An invalid C value
    // passes on and comes out as spaces from the empty string.
    if (!v.isValid() && f.type != 'C')
        return QByteArray(n, (f.type == 'I' || f.type == 'T' || f.type == 'Y' || f.type == 'B') ? '\0' : ' ');
    switch (f.type) {
    case 'C':
        if (v.typeId() == QMetaType::QByteArray)
            return padded(v.toByteArray(), n);
        return padded(encode(v.toString()), n);
    case 'N':
    case 'F':
        // Text goes in unconverted, so a test can store digits that are not a valid number.
        if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
            return padded(v.toByteArray(), n, ' ', true);
        return padded(f.decimals > 0 ? QByteArray::number(v.toDouble(), 'f', f.decimals)
                                     : QByteArray::number(v.toLongLong()),
                      n, ' ', true);
    case 'D':
        if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
            return padded(v.toByteArray(), n);
        return padded(v.toDate().toString(u"yyyyMMdd"_s).toLatin1(), n);
    case 'L':
        if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
            return padded(v.toByteArray(), 1);
        return v.toBool() ? "T" : "F";
    case 'I': {
        QByteArray b(4, '\0');
        putLE32(b, 0, quint32(qint32(v.toInt())));
        return b;
    }
    // Two little-endian halves: the Julian day, then the milliseconds since midnight, so 06:00 is
    // stored as 21600000.
    case 'T': {
        QByteArray b(8, '\0');
        const QDateTime t = v.toDateTime();
        putLE32(b, 0, quint32(t.date().toJulianDay()));
        putLE32(b, 4, quint32(t.time().msecsSinceStartOfDay()));
        return b;
    }
    // Currency is a 64-bit integer in ten-thousandths: 12.34 becomes 123400.
    case 'Y': {
        QByteArray b(8, '\0');
        qToLittleEndian(qint64(qRound64(v.toDouble() * 10000.0)), b.data());
        return b;
    }
    case 'B': {
        QByteArray b(8, '\0');
        qToLittleEndian(v.toDouble(), b.data());
        return b;
    }
    default:
        return padded(v.toByteArray(), n);
    }
}

// Values match the fields by position, and missing ones count as null. The row in m_blocks must
// exist before the loop, because fieldBytes() writes into it.
void DbfWriter::add(const QVariantList& values, bool deleted)
{
    const int record = int(m_blocks.size());
    m_blocks.append(QList<qint64>(m_fields.size(), 0));
    QByteArray r(1, deleted ? '*' : ' ');
    quint32 nullBits = 0;
    int nullBit = 0;
    for (int i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        if (f.type == '0') {
            QByteArray b(f.length, '\0');
            for (int k = 0; k < f.length; ++k)
                b[k] = char((nullBits >> (8 * k)) & 0xFF);
            r += b;
            continue;
        }
        const QVariant v = i < values.size() ? values[i] : QVariant();
        // Bits are numbered over the nullable fields only: if the second and third fields are
        // nullable and just the third is null, the flags byte is 0x02.
        if (visualFox() && (f.flags & 0x02)) {
            if (!v.isValid())
                nullBits |= 1u << nullBit;
            ++nullBit;
        }
        r += fieldBytes(f, v, record, i);
    }
    m_records.append(r);
}

qint64 DbfWriter::memoBlockOf(int record, int field) const
{
    return m_blocks.at(record).at(field);
}

// Three fields give a header of 32 + 96 + 1 = 129 bytes, or 392 with Visual FoxPro's 263 extra
// bytes. Claimed values change only the numbers stored in the header, never the real layout.
QByteArray DbfWriter::table() const
{
    const int descriptors = int(m_fields.size()) * 32;
    const int backlink = visualFox() ? 263 : 0;
    const int headerLength = 32 + descriptors + 1 + backlink;
    int recordLength = 1;
    for (const Field& f : m_fields)
        recordLength += f.length;
    QByteArray h(headerLength, '\0');
    h[0] = char(m_version);
    h[1] = char(126);
    h[2] = 12;
    h[3] = 31;
    putLE32(h, 4, quint32(m_claimedRecords >= 0 ? m_claimedRecords : m_records.size()));
    putLE16(h, 8, quint16(m_claimedHeader >= 0 ? m_claimedHeader : headerLength));
    putLE16(h, 10, quint16(recordLength));
    bool memo = false;
    for (const Field& f : m_fields)
        memo = memo || isMemo(f);
    if (fox())
        h[28] = char((memo ? 0x02 : 0) | (visualFox() ? 0x04 : 0));
    h[29] = char(m_language);
    // Offsets start at 1 because byte 0 of a record is its deletion mark.
    int offset = 1;
    for (int i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        const int at = 32 + i * 32;
        // At most ten characters are copied, which leaves the eleventh byte zero as the
        // terminator.
        for (int k = 0; k < f.name.size() && k < 10; ++k)
            h[at + k] = f.name[k];
        h[at + 11] = f.type;
        if (fox())
            putLE32(h, at + 12, quint32(offset));
        h[at + 16] = char(f.length);
        h[at + 17] = char(f.decimals);
        h[at + 18] = char(f.flags);
        offset += f.length;
    }
    h[32 + descriptors] = '\x0D';
    QByteArray out = h;
    for (const QByteArray& r : m_records)
        out += r;
    if (m_endMarker)
        out += '\x1A';
    return out;
}

bool DbfWriter::hasMemoFields() const
{
    bool any = false;
    for (const Field& f : m_fields)
        any = any || isMemo(f);
    return any;
}

// The next free block is rounded up: 600 bytes in 64-byte blocks give 10. FoxPro stores its
// numbers big-endian, dBASE little-endian.
QByteArray DbfWriter::memoHeader(qint64 memoSize) const
{
    QByteArray m(512, '\0');
    const int block = this->block();
    const quint32 next = quint32((memoSize + block - 1) / block);
    if (fox()) {
        putBE32(m, 0, next);
        putBE16(m, 6, quint16(block));
    } else {
        putLE32(m, 0, next);
        if (m_version == 0x8B)
            putLE16(m, 20, quint16(block));
    }
    return m;
}

QByteArray DbfWriter::memo() const
{
    if (!hasMemoFields())
        return {};
    QByteArray m = m_memo;
    m.replace(0, 512, memoHeader(m.size()));
    return m;
}

// The table header goes out before any record exists, so the count is claimed in advance and the
// end marker is held back until the last record is written.
bool DbfWriter::stream(const QString& dir, const QString& name, qint64 count,
                       const std::function<QVariantList(qint64)>& row)
{
    QFile table(QDir(dir).filePath(name + u".DBF"_s));
    QFile memo(QDir(dir).filePath(name + memoSuffix()));
    if (!table.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool memos = hasMemoFields();
    if (memos && !memo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_records.clear();
    m_blocks.clear();
    m_claimedRecords = count;
    const bool marker = m_endMarker;
    m_endMarker = false;
    bool ok = table.write(this->table()) > 0;
    m_endMarker = marker;
    for (qint64 i = 0; ok && i < count; ++i) {
        add(row(i));
        ok = table.write(m_records.last()) == m_records.last().size();
        // Emptying both lists makes the next record number 0 again, which keeps its m_blocks index
        // valid and the memory use flat.
        m_records.clear();
        m_blocks.clear();
        if (memos) {
            ok = ok && memo.write(m_memo) == m_memo.size();
            m_memoFlushed += m_memo.size();
            m_memo.clear();
        }
    }
    if (marker)
        ok = ok && table.write("\x1A") == 1;
    // The first flush wrote 512 zero bytes as a placeholder; the real header replaces them now
    // that the total size is known.
    if (memos)
        ok = ok && memo.seek(0) && memo.write(memoHeader(m_memoFlushed)) == 512;
    return ok;
}

bool DbfWriter::write(const QString& dir, const QString& name, const QString& dbfSuffix) const
{
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    if (!put(QDir(dir).filePath(name + dbfSuffix), table()))
        return false;
    const QByteArray m = memo();
    // The memo suffix follows the table's case: ".dbf" goes with ".fpt" or ".dbt".
    const QString suffix = dbfSuffix.isLower() ? memoSuffix().toLower() : memoSuffix();
    return m.isEmpty() || put(QDir(dir).filePath(name + suffix), m);
}
