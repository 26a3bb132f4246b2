/*
 * Reads dBASE and FoxPro table files: the header is checked once, then records come out one at a
 * time as raw bytes, and a field is decoded only when a caller asks for it. open() must come
 * first, because it fills in the dialect, field list, code page and memo file that the decoding
 * methods use without testing for them. next() and rewind() share the file position with
 * m_nextRecord, so records are read in sequence; value(), bytesOf() and memoBlock() work on the
 * bytes kept in the DbfRecord and leave that position alone. Problems found in the table leave
 * through fail() as a DbfError, with record 0 when the fault lies in the table as a whole.
 */
#include "DbfTable.h"

#include "DbfError.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFixedHeader = 32;
constexpr int kDescriptor = 32;

// The whole text is upper-cased for the digits and the prefix then put back, so 0x8b comes out as
// "0x8B".
QString hexByte(quint8 b)
{
    return u"0x%1"_s.arg(b, 2, 16, QChar(u'0')).toUpper().replace(u"0X"_s, u"0x"_s);
}

// A field's bytes with the blanks (and the zero bytes some writers pad with)
// at the end taken off.
QByteArrayView rtrimmed(QByteArrayView b)
{
    // The result is a view into the caller's bytes, so those must outlive it. Leading blanks stay,
    // as they are part of a character value.
    qsizetype n = b.size();
    while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == '\0'))
        --n;
    return b.first(n);
}

QByteArray trimmedNumber(QByteArrayView b)
{
    // Zero bytes are turned into blanks first because trimmed() strips only white space. A field
    // holding two zero bytes, a blank and 42 gives "42"; a zero byte between digits leaves a blank
    // inside, which later checks refuse.
    QByteArray s = b.toByteArray();
    s.replace('\0', ' ');
    return s.trimmed();
}

bool isNumberText(QByteArrayView s)
{
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            return false;
    }
    return true;
}

} // namespace

bool DbfField::isMemo(DbfDialect dialect) const
{
    switch (type) {
    case 'M':
    case 'G':
    case 'P':
        return true;
    case 'B': // Visual FoxPro's B is a double; dBASE's a binary memo
        return dialect != DbfDialect::VisualFoxPro;
    default:
        return false;
    }
}

// Delegates with default options: memo file looked for beside the table, code page taken from the
// header. Neither constructor opens the file; that waits for open().
DbfTable::DbfTable(const QString& path) : DbfTable(path, Options()) {}

DbfTable::DbfTable(const QString& path, Options options)
    : m_path(path), m_name(QFileInfo(path).fileName()), m_options(std::move(options)), m_file(path)
{
}

DbfTable::~DbfTable() = default;

// Throws, so code after a call to it can rely on the condition just tested. Only the file name,
// without its directory, goes into the error.
void DbfTable::fail(qint64 record, const QString& field, const QString& problem) const
{
    throw DbfError(m_name, record, field, problem);
}

QString DbfTable::dialectName() const
{
    switch (m_dialect) {
    case DbfDialect::DBase3:
        return u"dBASE III"_s;
    case DbfDialect::DBase4:
        return u"dBASE IV"_s;
    case DbfDialect::FoxPro:
        return u"FoxPro"_s;
    case DbfDialect::VisualFoxPro:
        return u"Visual FoxPro"_s;
    }
    return {};
}

// Returns the position in m_fields, which is the index value(), bytesOf(), rawField() and
// memoBlock() expect. readHeader() also calls it while the list is still growing, to find a
// repeated name.
int DbfTable::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void DbfTable::open()
{
    // A pipe or a device would be waited on, or never end.
    if (QFileInfo(m_path).exists() && !QFileInfo(m_path).isFile())
        fail(0, {}, u"not a regular file (a directory, device, pipe or socket)"_s);
    if (!m_file.open(QIODevice::ReadOnly))
        fail(0, {}, u"cannot open the table: "_s + m_file.errorString());
    // The order matters: checkLength() needs the lengths and count from readHeader(), and
    // openMemo() needs its fields and dialect.
    readHeader();
    checkLength();
    openMemo();
    // checkLength() may have moved the file position while looking for the end marker, so it is
    // set to the first record here.
    if (!m_file.seek(m_headerLength))
        fail(0, {}, u"cannot seek to the first record"_s);
    m_nextRecord = 1;
}

void DbfTable::readHeader()
{
    const qint64 size = m_file.size();
    if (size < kFixedHeader)
        fail(0, {}, u"the file is %1 bytes, shorter than a table's 32-byte header"_s.arg(size));
    const QByteArray fixed = m_file.read(kFixedHeader);
    if (fixed.size() != kFixedHeader)
        fail(0, {}, u"cannot read the table's header"_s);
    // Read as unsigned bytes, so values from 0x80 up, such as version 0x8B, compare as written and
    // do not turn negative.
    const auto* h = reinterpret_cast<const uchar*>(fixed.constData());
    m_version = h[0];
    switch (m_version) {
    case 0x03:
    case 0x83:
        m_dialect = DbfDialect::DBase3;
        break;
    case 0x8B:
        m_dialect = DbfDialect::DBase4;
        break;
    case 0xF5:
        m_dialect = DbfDialect::FoxPro;
        break;
    case 0x30:
    case 0x31:
        m_dialect = DbfDialect::VisualFoxPro;
        break;
    default:
        fail(0, {},
             u"unknown version byte %1: not a dBASE III (0x03, 0x83), dBASE IV (0x8B), FoxPro (0xF5) or "
             u"Visual FoxPro (0x30, 0x31) table"_s.arg(hexByte(m_version)));
    }
    // The count is an unsigned 32-bit number held in 64 bits. Multiplied by the largest 16-bit
    // record length it still stays far below the limit of qint64, so checkLength() can multiply
    // without overflow.
    m_count = qint64(qFromLittleEndian<quint32>(h + 4));
    m_headerLength = qFromLittleEndian<quint16>(h + 8);
    m_recordLength = qFromLittleEndian<quint16>(h + 10);
    m_language = h[29];
    if (m_dialect == DbfDialect::DBase4 && h[15] != 0)
        fail(0, {}, u"the table is encrypted (dBASE IV's PROTECT): decrypt it in dBASE before it is read"_s);
    // 33 is the 32 fixed bytes and the end marker. The test also makes sure that the descriptor
    // read below asks for at least one byte, and that the data length in checkLength() is not
    // negative.
    if (m_headerLength < kFixedHeader + 1 || m_headerLength > size)
        fail(0, {},
             u"the header length %1 points outside the file (%2 bytes; a header has at least 33)"_s.arg(m_headerLength).arg(size));
    // A length of at least 1 lets checkLength() divide by it and next() look at the first byte of
    // a record.
    if (m_recordLength < 1)
        fail(0, {}, u"the header gives a record length of 0"_s);

    const QByteArray descriptors = m_file.read(m_headerLength - kFixedHeader);
    if (descriptors.size() != m_headerLength - kFixedHeader)
        fail(0, {}, u"cannot read the field descriptors"_s);
    // Running sum of the field lengths, which gives each field its place after the deletion mark.
    // Fields of 10 and 20 bytes get offsets 0 and 10, and the sum ends at 30 for a record length
    // of 31.
    int offset = 0;
    int nullBit = 0;
    bool ended = false;
    for (qsizetype pos = 0; pos < descriptors.size(); pos += kDescriptor) {
        // The marker ends the list, not the header length: a Visual FoxPro header goes on after it
        // with the path of its database container, which must not be taken for descriptors.
        if (descriptors[pos] == '\x0D') {
            ended = true;
            break;
        }
        // Too few bytes are left for a whole descriptor. Leaving the loop with ended still false
        // makes the check after it fail.
        if (pos + kDescriptor > descriptors.size())
            break;
        const auto* d = reinterpret_cast<const uchar*>(descriptors.constData() + pos);
        DbfField f;
        const QByteArrayView rawName(reinterpret_cast<const char*>(d), 11);
        // The name takes up to 11 bytes and ends at the first zero byte; what follows that byte is
        // ignored.
        const qsizetype zero = rawName.indexOf('\0');
        f.name = QString::fromLatin1(rawName.first(zero < 0 ? 11 : zero)).trimmed().toUpper();
        f.type = char(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        f.offset = offset;
        const bool fox = m_dialect == DbfDialect::FoxPro || m_dialect == DbfDialect::VisualFoxPro;
        if (m_dialect == DbfDialect::VisualFoxPro) {
            // Null bits are handed out in descriptor order, and only to fields whose flag allows
            // nulls. With three fields of which the first and third may be null, those get bits 0
            // and 1 and the second keeps -1.
            f.system = (d[18] & 0x01) != 0;
            if ((d[18] & 0x02) != 0)
                f.nullBit = nullBit++;
        }
        if (fox)
            f.binary = (d[18] & 0x04) != 0;
        // Added before the type is looked at, so that hidden fields, which never reach m_fields,
        // still move the offsets of those behind them.
        offset += f.length;
        // A field without a name is reported by its place, counted from 1: the descriptor at byte
        // 64 of the list is "#3".
        const QString fieldName = f.name.isEmpty() ? u"#%1"_s.arg(pos / kDescriptor + 1) : f.name;
        if (f.name.isEmpty())
            fail(0, fieldName, u"the field has no name"_s);
        if (fieldIndex(f.name) >= 0)
            fail(0, fieldName, u"the table has two fields of this name"_s);
        const auto badLength = [&](const char* expected) {
            fail(0, fieldName,
                 u"type '%1' with a length of %2 (expected %3)"_s.arg(QChar::fromLatin1(f.type)).arg(f.length).arg(QLatin1StringView(expected)));
        };
        // The lengths fixed here are what value() relies on when it reads 4 or 8 bytes straight
        // from the record. A new type needs its length checked here before it is decoded there.
        switch (f.type) {
        case 'C':
            if (f.length < 1)
                badLength("1 to 255");
            break;
        case 'N':
        case 'F':
            if (f.length < 1 || f.length > 20)
                badLength("1 to 20");
            // Zero decimals are let through whatever the length, so a one-digit field is valid; 5
            // decimals in a field of 5 are not.
            if (f.decimals >= f.length && f.decimals > 0)
                fail(0, fieldName, u"%1 decimals in a field of %2 digits"_s.arg(f.decimals).arg(f.length));
            break;
        case 'D':
            if (f.length != 8)
                badLength("8");
            break;
        case 'L':
            if (f.length != 1)
                badLength("1");
            break;
        case 'M':
        case 'G':
        case 'P':
            if (f.length != 10 && f.length != 4)
                badLength("10, or 4 in Visual FoxPro");
            break;
        // The same letter is an 8-byte double in Visual FoxPro and a 10-digit memo pointer
        // elsewhere, so the dialect decides which length is right.
        case 'B':
            if (m_dialect == DbfDialect::VisualFoxPro ? f.length != 8 : f.length != 10)
                badLength(m_dialect == DbfDialect::VisualFoxPro ? "8" : "10");
            break;
        case 'I':
            if (f.length != 4)
                badLength("4");
            break;
        case 'T':
        case 'Y':
            if (f.length != 8)
                badLength("8");
            break;
        case '0':
            if (!f.system)
                fail(0, fieldName, u"type '0' is Visual FoxPro's null flags, but the field is not a system field"_s);
            break;
        default:
            fail(0, fieldName,
                 u"unknown field type '%1' (byte %2)"_s.arg(QChar::fromLatin1(f.type).isPrint() ? QChar::fromLatin1(f.type) : u'?').arg(hexByte(quint8(f.type))));
        }
        // The null flags are kept apart for isNull(), other system fields are dropped, and the
        // rest become the visible fields.
        if (f.type == '0')
            m_nullFlags = f;
        else if (!f.system)
            m_fields.append(f);
    }
    if (!ended)
        fail(0, {}, u"the field descriptors have no end marker (0x0D) within the header length %1"_s.arg(m_headerLength));
    // The 1 is the deletion mark. Once this holds, each field's offset and length lie within the
    // bytes next() stores, so the decoding methods can slice them without a range check.
    if (offset + 1 != m_recordLength)
        fail(0, {},
             u"the header gives a record length of %1, but the fields take %2 bytes and the deletion mark 1"_s.arg(m_recordLength).arg(offset));
    // isNull() indexes the flag bytes without a range check, so there must be a bit for each field
    // given one. One flag byte serves 8 fields; a ninth would be read from beyond it.
    if (m_nullFlags && nullBit > m_nullFlags->length * 8)
        fail(0, m_nullFlags->name, u"the null flags have %1 bits for %2 fields that may be null"_s.arg(m_nullFlags->length * 8).arg(nullBit));
    // The caller's choice wins even over a language byte that is not known, which is how such a
    // table can still be read. Each branch that does not throw settles m_codePage, which value()
    // uses.
    if (m_options.codePage) {
        m_codePage = m_options.codePage;
    } else if (m_language == 0) {
        // No mark: DOS programs wrote the OEM code page, Visual FoxPro Windows'.
        m_codePage = CodePage::byNumber(m_dialect == DbfDialect::VisualFoxPro ? 1252 : 437);
    } else {
        m_codePage = CodePage::fromLanguageByte(m_language);
        if (!m_codePage)
            fail(0, {},
                 u"the language byte %1 names a code page not read here (known: %2); name the code page "
                 u"to read it with"_s.arg(hexByte(m_language), CodePage::knownNumbers()));
    }
}

void DbfTable::checkLength()
{
    qint64 data = m_file.size() - m_headerLength;
    // With a count of 3 and records of 50 bytes this is 150, so 150 or 151 bytes of data are
    // accepted at once. 200 bytes pass only if the byte right after the 150th is the end marker.
    const qint64 claimed = m_count * m_recordLength;
    if (data == claimed || data == claimed + 1)
        return; // with or without the end-of-file marker
    if (data > claimed && m_file.seek(m_headerLength + claimed) && m_file.read(1) == "\x1A")
        return; // bytes after the end-of-file marker are no records
    // The marker after the last whole record is no part of one.
    if (data % m_recordLength == 1 && m_file.seek(m_file.size() - 1) && m_file.read(1) == "\x1A")
        --data;
    // Continuing the example, 130 bytes of data make 2 whole records and 30 bytes, reported as
    // record 3 cut short. 101 bytes ending in the marker count as 100, which is 2 whole records
    // and nothing over, so the error is about the header's count instead.
    const qint64 whole = data / m_recordLength;
    const qint64 part = data % m_recordLength;
    if (data < claimed && whole == m_count - 1 && part > 0)
        fail(m_count, {},
             u"the last record is cut short: %1 of its %2 bytes are in the file"_s.arg(part).arg(m_recordLength));
    fail(0, {},
         u"the header claims %1 records of %2 bytes, but the file holds %3%4 after its header of %5 bytes"_s.arg(m_count)
             .arg(m_recordLength)
             .arg(whole)
             .arg(part ? u" and %1 bytes more"_s.arg(part) : QString())
             .arg(m_headerLength));
}

QStringList DbfTable::memosBesides(const QString& tablePath, DbfDialect dialect)
{
    const QFileInfo info(tablePath);
    // Only the last suffix is replaced, so "a.b.dbf" looks for "a.b.dbt". Comparing against the
    // directory listing finds any letter case on file systems that tell cases apart, where two
    // such files can exist side by side.
    const QString wanted = info.completeBaseName() +
                           (dialect == DbfDialect::FoxPro || dialect == DbfDialect::VisualFoxPro ? u".fpt"_s
                                                                                               : u".dbt"_s);
    const QDir dir = info.dir();
    QStringList found;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            found << dir.filePath(name);
    }
    return found;
}

void DbfTable::openMemo()
{
    bool needed = false;
    for (const DbfField& f : std::as_const(m_fields))
        needed = needed || f.isMemo(m_dialect);
    // Without a memo field m_memo stays null, and a stray memo file beside the table is not looked
    // at.
    if (!needed)
        return;
    QString path = m_options.memoPath;
    const bool fox = m_dialect == DbfDialect::FoxPro || m_dialect == DbfDialect::VisualFoxPro;
    if (path.isEmpty()) {
        const QStringList found = memosBesides(m_path, m_dialect);
        // Picking one of several could join the table to the wrong memos, as the block numbers fit
        // any file, so this stops with their names. A path given in the options skips the search.
        if (found.size() > 1)
            fail(0, {},
                 u"the memo file is not clear: %1 are all beside the table"_s.arg(
                     [&] {
                         QStringList names;
                         for (const QString& f : found)
                             names << QFileInfo(f).fileName();
                         return names.join(u", "_s);
                     }()));
        if (!found.isEmpty())
            path = found.first();
    }
    if (path.isEmpty() || !QFileInfo(path).exists())
        fail(0, {},
             u"the table has memo fields, but its memo file %1 is missing"_s.arg(
                 path.isEmpty() ? QFileInfo(m_path).completeBaseName() + (fox ? u".FPT"_s : u".DBT"_s) : path));
    // The kind follows the table's dialect, not the memo file's suffix, so a path from the options
    // is read the same way whatever it is called.
    const MemoFile::Kind kind = fox ? MemoFile::Kind::FoxPro
                                    : (m_dialect == DbfDialect::DBase4 ? MemoFile::Kind::DBase4 : MemoFile::Kind::DBase3);
    m_memo = std::make_unique<MemoFile>(path, kind, m_options.maxMemoBytes);
}

void DbfTable::rewind()
{
    if (!m_file.seek(m_headerLength))
        fail(0, {}, u"cannot seek to the first record"_s);
    m_nextRecord = 1;
}

bool DbfTable::next(DbfRecord& record)
{
    if (m_nextRecord > m_count)
        return false;
    record.number = m_nextRecord;
    // Reads from wherever the file stands, so nothing else may move m_file between calls without
    // going through rewind().
    const QByteArray bytes = m_file.read(m_recordLength);
    if (bytes.size() != m_recordLength)
        fail(record.number, {}, u"cannot read the record: "_s + m_file.errorString());
    // Advanced once the bytes are read and before the mark is checked, so the number stays in step
    // with the file position even when the mark is refused.
    ++m_nextRecord;
    const char mark = bytes[0];
    if (mark != ' ' && mark != '*')
        fail(record.number, {},
             u"the deletion mark is byte %1, neither blank nor '*': the records are out of step with the header"_s.arg(hexByte(quint8(mark))));
    record.deleted = mark == '*';
    // The mark is cut off here, which is why field offsets start at 0 right after it.
    record.bytes = bytes.mid(1);
    return true;
}

bool DbfTable::isNull(const DbfRecord& record, const DbfField& f) const
{
    if (f.nullBit < 0 || !m_nullFlags)
        return false;
    // The lowest bit of the first flag byte comes first: bit 9 is found in the second byte,
    // shifted right by 1.
    const int byte = m_nullFlags->offset + f.nullBit / 8;
    return (uchar(record.bytes[byte]) >> (f.nullBit % 8)) & 1;
}

quint32 DbfTable::memoBlock(const DbfRecord& record, int field) const
{
    const DbfField& f = m_fields.at(field);
    const QByteArrayView raw = QByteArrayView(record.bytes).sliced(f.offset, f.length);
    // A 4-byte pointer is a binary number, a 10-byte one is text: "        12" is block 12, and a
    // blank pointer means no memo.
    if (f.length == 4)
        return qFromLittleEndian<quint32>(raw.data());
    const QByteArray digits = trimmedNumber(raw);
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const qulonglong block = digits.toULongLong(&ok);
    // Ten digits can hold up to 9999999999, more than 32 bits; without the range check the cast
    // would wrap round to some other block.
    if (!ok || block > 0xFFFFFFFFull)
        fail(record.number, f.name, u"the memo pointer \"%1\" is not a block number"_s.arg(QString::fromLatin1(digits)));
    return quint32(block);
}

QByteArray DbfTable::rawField(const DbfRecord& record, int field) const
{
    const DbfField& f = m_fields.at(field);
    return record.bytes.mid(f.offset, f.length);
}

QByteArray DbfTable::bytesOf(const DbfRecord& record, int field)
{
    const DbfField& f = m_fields.at(field);
    // The type B question is answered by isMemo(), so a Visual FoxPro double gives its stored
    // bytes here and a dBASE B field gives its memo.
    if (!f.isMemo(m_dialect))
        return rtrimmed(QByteArrayView(record.bytes).sliced(f.offset, f.length)).toByteArray();
    if (isNull(record, f))
        return {};
    const quint32 block = memoBlock(record, field);
    return block == 0 ? QByteArray() : m_memo->read(block, record.number, f.name).bytes;
}

DbfValue DbfTable::value(const DbfRecord& record, int field)
{
    const DbfField& f = m_fields.at(field);
    const QByteArrayView raw = QByteArrayView(record.bytes).sliced(f.offset, f.length);
    const auto* u = reinterpret_cast<const uchar*>(raw.data());
    DbfValue v;
    // Must come before decoding, since a null field's own bytes need not hold a valid value. The
    // result keeps its default kind, Empty.
    if (isNull(record, f))
        return v;
    const auto bad = [&](const QString& problem) { fail(record.number, f.name, problem); };
    switch (f.type) {
    case 'C': {
        const QByteArrayView t = rtrimmed(raw);
        if (t.isEmpty())
            return v;
        // Trimming only decides whether the field is blank. Binary bytes are returned at full
        // length, because a trailing blank or zero may be data, while text loses them.
        if (f.binary) {
            v.kind = DbfValue::Kind::Bytes;
            v.bytes = raw.toByteArray();
        } else {
            v.kind = DbfValue::Kind::Text;
            v.text = m_codePage->decode(t);
        }
        return v;
    }
    case 'N':
    case 'F': {
        const QByteArray s = trimmedNumber(raw);
        // Ruled out before the asterisk test, which would otherwise hold for empty text, with 0
        // asterisks out of 0 characters.
        if (s.isEmpty())
            return v;
        if (s.count('*') == s.size())
            bad(u"the number is all asterisks: it did not fit the field when it was written"_s);
        if (!isNumberText(s))
            bad(u"\"%1\" is not a number"_s.arg(m_codePage->decode(s)));
        v.text = QString::fromLatin1(s);
        bool ok = false;
        // The kind depends on the digits in this record, not on the decimals in the descriptor:
        // "12" is an Integer and "12.50" a Decimal. Whole numbers too big for 64 bits, such as
        // twenty nines, fall through to the double, and text still has all their digits.
        if (!s.contains('.') && !s.contains('e') && !s.contains('E')) {
            v.integer = s.toLongLong(&ok);
            if (ok) {
                v.kind = DbfValue::Kind::Integer;
                v.decimal = double(v.integer);
                return v;
            }
        }
        v.decimal = s.toDouble(&ok);
        if (!ok || !std::isfinite(v.decimal))
            bad(u"\"%1\" is not a number"_s.arg(v.text));
        v.kind = DbfValue::Kind::Decimal;
        return v;
    }
    case 'D': {
        const QByteArray s = trimmedNumber(raw);
        // Both blanks and eight zeros stand for no date, so neither is reported as a bad one.
        if (s.isEmpty() || s == "00000000")
            return v;
        v.date = QDate::fromString(QString::fromLatin1(s), u"yyyyMMdd"_s);
        if (s.size() != 8 || !v.date.isValid())
            bad(u"\"%1\" is not a date (YYYYMMDD)"_s.arg(m_codePage->decode(s)));
        v.kind = DbfValue::Kind::Date;
        v.text = QString::fromLatin1(s);
        return v;
    }
    case 'L':
        switch (raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            v.kind = DbfValue::Kind::Logical;
            v.logical = true;
            return v;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            // The kind alone tells a stored false from a field not set, as logical is false in
            // both.
            v.kind = DbfValue::Kind::Logical;
            return v;
        case ' ':
        case '?':
        case '\0':
            return v; // not set
        default:
            bad(u"byte %1 is not a logical value (T, F, Y, N or ?)"_s.arg(hexByte(u[0])));
        }
        return v;
    case 'I':
        v.kind = DbfValue::Kind::Integer;
        v.integer = qFromLittleEndian<qint32>(u);
        v.decimal = double(v.integer);
        v.text = QString::number(v.integer);
        return v;
    case 'Y': {
        // Currency: a 64-bit count of ten-thousandths.
        const qint64 units = qFromLittleEndian<qint64>(u);
        v.kind = DbfValue::Kind::Decimal;
        v.decimal = double(units) / 10000.0;
        // Negating as unsigned also works for the lowest 64-bit value, whose magnitude does not
        // fit qint64. The sign is written apart so that it survives a whole part of 0: -5 units
        // give "-0.0005", and -12345 give "-1.2345". The text is exact where the double may be
        // rounded.
        const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
        v.text = (units < 0 ? u"-"_s : QString()) + QString::number(magnitude / 10000) + u'.' +
                 u"%1"_s.arg(magnitude % 10000, 4, 10, QChar(u'0'));
        return v;
    }
    case 'T': {
        // Two 32-bit numbers: the Julian day and the milliseconds since midnight. Day 2451545 with
        // 43200000 ms is 2000-01-01 12:00:00. Both zero means not set.
        const qint32 day = qFromLittleEndian<qint32>(u);
        const qint32 ms = qFromLittleEndian<qint32>(u + 4);
        if (day == 0 && ms == 0)
            return v;
        const QDate date = QDate::fromJulianDay(day);
        if (day < 1 || !date.isValid() || date.year() > 9999 || ms < 0 || ms >= 86400000)
            bad(u"day %1 and %2 ms is not a date and time"_s.arg(day).arg(ms));
        v.kind = DbfValue::Kind::DateTime;
        v.dateTime = QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms), Qt::UTC);
        v.date = date;
        v.text = v.dateTime.toString(u"yyyy-MM-dd HH:mm:ss"_s);
        return v;
    }
    case 'B':
        if (m_dialect == DbfDialect::VisualFoxPro) {
            v.kind = DbfValue::Kind::Decimal;
            v.decimal = qFromLittleEndian<double>(u);
            if (!std::isfinite(v.decimal))
                bad(u"the double is not a finite number"_s);
            // The shortest digits that read back as the same double, so the text loses nothing.
            v.text = QString::number(v.decimal, 'g', QLocale::FloatingPointShortest);
            return v;
        }
        [[fallthrough]];
    case 'M':
    case 'G':
    case 'P': {
        const quint32 block = memoBlock(record, field);
        if (block == 0)
            return v;
        MemoFile::Memo memo = m_memo->read(block, record.number, f.name);
        if (memo.bytes.isEmpty())
            return v;
        // Text needs all three: type M, no binary flag in the descriptor, and a memo file that
        // does not call this memo binary. Anything else is handed over as bytes, since decoding a
        // picture through a code page would spoil it.
        const bool text = f.type == 'M' && !f.binary && memo.content != MemoFile::Content::Binary;
        if (text) {
            v.kind = DbfValue::Kind::Text;
            v.text = m_codePage->decode(memo.bytes);
        } else {
            v.kind = DbfValue::Kind::Bytes;
            v.bytes = std::move(memo.bytes);
        }
        return v;
    }
    }
    return v;
}
