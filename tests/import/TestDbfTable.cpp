// The reader of dBASE and FoxPro tables: each dialect's layout and field
// types, memo files, code pages, and every kind of damaged file it must
// refuse with the place named.
#include "CodePage.h"
#include "DbfDump.h"
#include "DbfError.h"
#include "DbfTable.h"
#include "DbfWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QtEndian>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using F = DbfWriter::Field;

// A memo longer than any block, so that it runs across several.
QString longText()
{
    // The text comes to 2060 characters (10 lines of 22 and 80 of 23), which is more than two of
    // the largest blocks used here, 1024 bytes.
    QString t;
    for (int i = 0; i < 90; ++i)
        t += u"Line %1 of the notes.\r\n"_s.arg(i);
    return t;
}

// 7 shares no factor with 256, so every 256 steps run through all byte values once; i = 150, for
// example, gives 1050, which is 0x1A in its low byte. A reader that stopped at 0x00 or 0x1A would
// return too little.
QByteArray binaryBytes()
{
    QByteArray b;
    for (int i = 0; i < 3000; ++i)
        b += char((i * 7) & 0xFF); // holds 0x00 and 0x1A and every other byte
    return b;
}

// A failed check in here marks the test as failed but returns only from this helper, so the caller
// carries on. The file is closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Opens the table and decodes every field of the records, then returns the first DbfError's
// message, or an empty string when all went well. A negative readRecords reads to the end, and 0
// would only open the table. The table must not have been opened before.
QString errorOf(DbfTable& t, qint64 readRecords = -1)
{
    try {
        t.open();
        DbfRecord r;
        for (qint64 n = 0; readRecords < 0 || n < readRecords; ++n) {
            if (!t.next(r))
                break;
            // The value is dropped on purpose: decoding it is what brings out bad numbers, dates
            // and memo pointers, which open() and next() do not report.
            for (int i = 0; i < t.fields().size(); ++i)
                t.value(r, i);
        }
    } catch (const DbfError& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestDbfTable : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole class, so files of one test are still there in the next. Tests that
    // depend on which files lie beside a table make a folder of their own.
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Each dialect with the field types it has: a text in the table's code
    // page, a multi-block memo, a deleted record, an empty memo.
    void dialects_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("text");
        // A block size of 0 is given where it does not apply: this table has no memo file, and
        // dBASE III memos have fixed blocks of 512 bytes.
        QTest::newRow("dBASE III without memo") << 0x03 << 0x01 << 0 << u"dBASE III"_s << u"cp437"_s << u"Müller ½"_s;
        QTest::newRow("dBASE III with .dbt") << 0x83 << 0x02 << 0 << u"dBASE III"_s << u"cp850"_s << u"Søren Ø"_s;
        QTest::newRow("dBASE IV, blocks of 1024") << 0x8B << 0x57 << 1024 << u"dBASE IV"_s << u"cp1252"_s << u"€ Zoë"_s;
        // Language byte 0 names no code page, and a dBASE table is then read as cp437.
        QTest::newRow("dBASE IV, unmarked") << 0x8B << 0x00 << 512 << u"dBASE IV"_s << u"cp437"_s << u"Ñandú"_s;
        QTest::newRow("FoxPro 2") << 0xF5 << 0x03 << 64 << u"FoxPro"_s << u"cp1252"_s << u"Café “x”"_s;
        QTest::newRow("Visual FoxPro 0x30") << 0x30 << 0x03 << 64 << u"Visual FoxPro"_s << u"cp1252"_s << u"Straße"_s;
        // Blocks of 32 bytes make the long memo run over some 65 of them, and the Cyrillic text
        // cannot be written in any of the Western pages above.
        QTest::newRow("Visual FoxPro 0x31, blocks of 32") << 0x31 << 0xC9 << 32 << u"Visual FoxPro"_s << u"cp1251"_s << u"Жуков"_s;
    }
    void dialects()
    {
        QFETCH(int, version);
        QFETCH(int, language);
        QFETCH(int, blockSize);
        QFETCH(QString, dialect);
        QFETCH(QString, codePage);
        QFETCH(QString, text);
        // 0x03 is the one version here without a memo file; the two memo fields and the checks on
        // them are left out for it.
        const bool memo = version != 0x03;
        const bool vfp = version == 0x30 || version == 0x31;
        // The writer needs a page number to encode the text. A language byte that names none gives
        // a null pointer, and then 437 is used, the same page the reader is expected to fall back
        // on.
        const int page = CodePage::fromLanguageByte(quint8(language)) ? CodePage::fromLanguageByte(quint8(language))->number() : 437;
        QList<F> fields{{"NAME", 'C', 20}, {"FAXID", 'N', 10}, {"RATE", 'N', 8, 2}, {"RECDATE", 'D', 8}, {"ROUTED", 'L', 1}};
        // Visual FoxPro keeps the memo pointer as 4 binary bytes, the older dialects as 10 digits.
        // The picture field is an M in dBASE III, which has no G type.
        if (memo)
            fields << F{"NOTES", 'M', vfp ? 4 : 10} << F{"IMAGE", version == 0x83 ? 'M' : 'G', vfp ? 4 : 10};
        DbfWriter w(quint8(version), fields, quint8(language), page);
        w.setMemoBlockSize(blockSize);
        const QDate day(2026, 12, 20);
        // dBASE III memos end at 0x1A: its binary fixture has none.
        const QByteArray image = version == 0x83 ? QByteArray("II*\0binary-ish", 14) : binaryBytes();
        // The values go by position, in the order of the fields. For the table without memos, the
        // last two of them have no field.
        w.add({text, 1, 12.5, day, true, longText(), image});
        // The second record is written as deleted. Its date is null but its logical is a real
        // false, and the checks below keep the two apart: Empty against Logical.
        w.add({u"second"_s, 2, -0.25, QDate(), false, QString(), QVariant()}, true);
        // 4294967296 is 2^32: it fills the ten digits of FAXID exactly and would turn to 0 in a
        // 32-bit integer.
        w.add({QString(), 4294967296LL, 0, QDate(1999, 1, 31), QVariant(), u"short"_s, QVariant()});
        // The name comes from the version in hexadecimal, 0x8B giving T8b. Both dBASE IV rows use
        // that name, and the later one replaces the files of the earlier.
        QVERIFY(w.write(m_dir.path(), u"T%1"_s.arg(version, 2, 16, QChar(u'0'))));

        DbfTable t(path(u"T%1.DBF"_s.arg(version, 2, 16, QChar(u'0'))));
        t.open();
        QCOMPARE(t.dialectName(), dialect);
        QCOMPARE(t.version(), quint8(version));
        QCOMPARE(t.codePage().name(), codePage);
        QCOMPARE(t.recordCount(), 3);
        QCOMPARE(t.fields().size(), fields.size());
        // A table without memo fields has no memo file object, so memoFile() may be null and
        // callers have to test it.
        QCOMPARE(t.memoFile() != nullptr, memo);
        DbfRecord r;
        QVERIFY(t.next(r));
        QCOMPARE(r.number, 1);
        QVERIFY(!r.deleted);
        QCOMPARE(t.value(r, 0).text, text);
        // The kind follows the field's decimals: FAXID has none and is read as an integer, RATE
        // has two and is a decimal whose text keeps them, 12.50.
        QCOMPARE(t.value(r, 1).kind, DbfValue::Kind::Integer);
        QCOMPARE(t.value(r, 1).integer, 1);
        QCOMPARE(t.value(r, 2).kind, DbfValue::Kind::Decimal);
        QCOMPARE(t.value(r, 2).decimal, 12.5);
        QCOMPARE(t.value(r, 2).text, u"12.50"_s);
        QCOMPARE(t.value(r, 3).date, day);
        QCOMPARE(t.value(r, 4).logical, true);
        if (memo) {
            QCOMPARE(t.value(r, 5).kind, DbfValue::Kind::Text);
            QCOMPARE(t.value(r, 5).text, longText());
            // bytesOf() gives the memo's raw bytes whatever its kind, so the same comparison
            // serves dBASE III, where the field reads as text, and the others, where it reads as
            // bytes.
            QCOMPARE(t.bytesOf(r, 6), image);
            QVERIFY(t.value(r, 6).kind == (version == 0x83 ? DbfValue::Kind::Text : DbfValue::Kind::Bytes));
        }
        QVERIFY(t.next(r));
        QVERIFY(r.deleted);
        QCOMPARE(t.value(r, 0).text, u"second"_s);
        QCOMPARE(t.value(r, 2).decimal, -0.25);
        QCOMPARE(t.value(r, 3).kind, DbfValue::Kind::Empty);
        QCOMPARE(t.value(r, 4).kind, DbfValue::Kind::Logical);
        QCOMPARE(t.value(r, 4).logical, false);
        if (memo) {
            QCOMPARE(t.value(r, 5).kind, DbfValue::Kind::Empty);
            // Block 0 means that the record has no memo; it is the memo file's header and can
            // never hold one.
            QCOMPARE(t.memoBlock(r, 6), 0u);
        }
        QVERIFY(t.next(r));
        QCOMPARE(t.value(r, 0).kind, DbfValue::Kind::Empty);
        QCOMPARE(t.value(r, 1).integer, 4294967296LL);
        QCOMPARE(t.value(r, 3).date, QDate(1999, 1, 31));
        QCOMPARE(t.value(r, 4).kind, DbfValue::Kind::Empty); // a logical never set
        if (memo)
            QCOMPARE(t.value(r, 5).text, u"short"_s);
        // The end of the records is a plain false and no error, and after rewind() the same table
        // object reads from record 1 again.
        QVERIFY(!t.next(r));
        t.rewind();
        QVERIFY(t.next(r));
        QCOMPARE(r.number, 1);
    }

    // Visual FoxPro's binary types, its null flags and binary character
    // fields; FoxPro's picture memos stay bytes.
    void visualFoxProTypes()
    {
        // The fifth value of a field is its flags byte: 0x02 lets MAYBE be null, 0x04 marks RAW
        // and PIC as binary, so that no code page is applied to them.
        DbfWriter w(0x30,
                    {{"ID", 'I', 4},
                     {"STAMP", 'T', 8},
                     {"PRICE", 'Y', 8},
                     {"RATIO", 'B', 8},
                     {"MAYBE", 'N', 6, 0, 0x02},
                     {"RAW", 'C', 6, 0, 0x04},
                     {"PIC", 'M', 4, 0, 0x04},
                     {"SCORE", 'F', 10, 3}},
                    0x03, 1252);
        // The half second checks that the time is kept to the millisecond, and UTC keeps the
        // comparison free of the machine's time zone.
        const QDateTime stamp(QDate(2026, 12, 31), QTime(23, 59, 58, 500), Qt::UTC);
        // PRICE is a currency value, kept as a whole number of ten-thousandths: -1234.5678 is
        // stored as -12345678. Its text is compared below, as that shows all four decimals
        // exactly.
        w.add({-7, stamp, -1234.5678, 0.1, QVariant(), QByteArray("\x01\xE9 \x00", 4), QByteArray("\x89PNG"), 3.25});
        // The largest 32-bit integer, the smallest step of a currency value and a very large
        // negative double test the ends of the ranges.
        w.add({2147483647, QVariant(), 0.0001, -1e300, 42, QVariant(), QVariant(), QVariant()});
        QVERIFY(w.write(m_dir.path(), u"VFP"_s));
        DbfTable t(path(u"VFP.DBF"_s));
        t.open();
        QCOMPARE(t.fields().size(), 8); // _NullFlags is hidden
        DbfRecord r;
        QVERIFY(t.next(r));
        QCOMPARE(t.value(r, 0).integer, -7);
        QCOMPARE(t.value(r, 1).dateTime, stamp);
        QCOMPARE(t.value(r, 2).text, u"-1234.5678"_s);
        // An exact comparison of doubles is right here: the field holds the eight bytes of the
        // double itself, and nothing is rounded through text.
        QCOMPARE(t.value(r, 3).decimal, 0.1);
        QCOMPARE(t.value(r, 4).kind, DbfValue::Kind::Empty); // null
        QCOMPARE(t.value(r, 5).kind, DbfValue::Kind::Bytes);
        // Four bytes were given for a field of six, so two blanks fill it up. They are kept in a
        // binary field, and neither the zero byte nor 0xE9 is changed.
        QCOMPARE(t.value(r, 5).bytes, QByteArray("\x01\xE9 \x00  ", 6));
        QCOMPARE(t.value(r, 6).kind, DbfValue::Kind::Bytes);
        QCOMPARE(t.value(r, 6).bytes, QByteArray("\x89PNG"));
        QCOMPARE(t.value(r, 7).decimal, 3.25);
        QVERIFY(t.next(r));
        QCOMPARE(t.value(r, 0).integer, 2147483647);
        QCOMPARE(t.value(r, 1).kind, DbfValue::Kind::Empty);
        QCOMPARE(t.value(r, 2).text, u"0.0001"_s);
        QCOMPARE(t.value(r, 3).decimal, -1e300);
        // The same field was null in record 1, so this shows that the null flags are read for each
        // record anew.
        QCOMPARE(t.value(r, 4).integer, 42); // not null this time
        // A binary character field with nothing but blanks counts as empty, although the trailing
        // blanks of a filled one are kept.
        QCOMPARE(t.value(r, 5).kind, DbfValue::Kind::Empty);
    }

    void codePages_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("forced"); // 0: the header's
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The bytes are chosen to tell the pages apart: 0x9B is ¢ in cp437 and ø in cp850, and
        // 0x80 is € in cp1252 and А in cp866, so a wrongly chosen page fails.
        QTest::newRow("cp437 by 0x01") << 0x01 << 0 << QByteArray("\x81\x9B\xE1\xB0") << u"ü¢ß░"_s;
        QTest::newRow("cp850 by 0x02") << 0x02 << 0 << QByteArray("\x9B\x9D\xB5") << u"øØÁ"_s;
        QTest::newRow("cp1252 by 0x03") << 0x03 << 0 << QByteArray("\x80\x93\xE9\x9F") << u"€“éŸ"_s;
        QTest::newRow("cp1252 by 0x57") << 0x57 << 0 << QByteArray("\x8A\x9A") << u"Šš"_s;
        QTest::newRow("cp852 by 0x64") << 0x64 << 0 << QByteArray("\xA5\x9F") << u"ąč"_s;
        QTest::newRow("cp866 by 0x65") << 0x65 << 0 << QByteArray("\x80\xAF") << u"Ап"_s;
        QTest::newRow("no mark in dBASE: cp437") << 0x00 << 0 << QByteArray("\x82") << u"é"_s;
        // The header's 0x01 names cp437, where 0x80 would be Ç; the euro sign shows that the
        // option wins over the header.
        QTest::newRow("forced over the header") << 0x01 << 1252 << QByteArray("\x80") << u"€"_s;
        QTest::newRow("undefined cp1252 byte kept as its control") << 0x03 << 0 << QByteArray("\x81") << u"\u0081"_s;
    }
    void codePages()
    {
        QFETCH(int, language);
        QFETCH(int, forced);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        DbfWriter w(0x03, {{"NAME", 'C', 10}}, quint8(language));
        // The value goes in as bytes and not as a QString, so the expected text is checked against
        // the code page's bytes and not against the writer's own encoding.
        w.add({bytes});
        QVERIFY(w.write(m_dir.path(), u"CP"_s));
        DbfTable::Options o;
        // With 0 the option stays unset and the reader goes by the header's language byte.
        if (forced)
            o.codePage = CodePage::byNumber(forced);
        DbfTable t(path(u"CP.DBF"_s), o);
        t.open();
        DbfRecord r;
        QVERIFY(t.next(r));
        QCOMPARE(t.value(r, 0).text, text);
    }

    // Uses a folder of its own, because the search for the memo file depends on what lies beside
    // the table. It needs a file system that tells upper from lower case, or the two names at the
    // end would be one file.
    void memoFileFoundInAnyCase()
    {
        QTemporaryDir dir;
        DbfWriter w(0x83, {{"NOTES", 'M', 10}});
        w.add({u"found"_s});
        QVERIFY(w.write(dir.path(), u"faxar"_s, u".dbf"_s));
        QVERIFY(QFile::rename(dir.filePath(u"faxar.dbt"_s), dir.filePath(u"FaxAr.DbT"_s)));
        DbfTable t(dir.filePath(u"faxar.dbf"_s));
        t.open();
        DbfRecord r;
        QVERIFY(t.next(r));
        QCOMPARE(t.value(r, 0).text, u"found"_s);
        // The name is reported as it stands on the disk, not as derived from the table's name.
        QCOMPARE(t.memoFile()->fileName(), u"FaxAr.DbT"_s);
        // Two of them, and which is the table's is not clear.
        QVERIFY(QFile::copy(dir.filePath(u"FaxAr.DbT"_s), dir.filePath(u"faxar.dbt"_s)));
        // A new table object, since the first has already found and opened its memo file; the
        // search has to run again to see both.
        DbfTable again(dir.filePath(u"faxar.dbf"_s));
        QCOMPARE(errorOf(again), u"faxar.dbf: the memo file is not clear: FaxAr.DbT, faxar.dbt are all beside the table"_s);
    }

    // Each damaged file is refused with the file, and where it is one
    // record's or field's fault that record and field, named.
    void badInput_data()
    {
        // Each row carries the finished bytes of a table and its memo file, built in memory and
        // damaged at one place. An empty message, as in the row with pointer 0, means the file
        // must be read without an error.
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("memo"); // empty: none written
        QTest::addColumn<QString>("message");

        const QList<F> memoFields{{"NAME", 'C', 8}, {"IMAGE", 'M', 10}};
        // Two records of 19 bytes, or 13 with the 4-byte pointer of 0x30. The 700 bytes of the
        // second memo need two blocks of 512, so a .DBT has its header in block 0, memos at blocks
        // 1 and 2, and 4 blocks in all.
        const auto base = [&](quint8 version, int block = 0) {
            DbfWriter w(version, version == 0x30 ? QList<F>{{"NAME", 'C', 8}, {"IMAGE", 'M', 4}} : memoFields);
            w.setMemoBlockSize(block);
            w.add({u"one"_s, u"first memo"_s});
            w.add({u"two"_s, QByteArray(700, 'x')});
            return w;
        };
        // Overwrites part of one field in a copy of the table. Records count from 1; with a header
        // of 97 and records of 19 bytes, record 2 and offset 8 lead to 97 + 19 + 1 + 8 = 125. The
        // digits must be as wide as the field, or they would run into the next one.
        const auto withNumber = [](QByteArray table, int record, int fieldOffset, QByteArray digits) {
            const int header = qFromLittleEndian<quint16>(table.constData() + 8);
            const int length = qFromLittleEndian<quint16>(table.constData() + 10);
            table.replace(header + (record - 1) * length + 1 + fieldOffset, digits.size(), digits);
            return table;
        };
        {
            DbfWriter w = base(0x83);
            QTest::newRow("missing memo file") << w.table() << QByteArray() << u"BAD.DBF: the table has memo fields, but its memo file BAD.DBT is missing"_s;
        }
        {
            DbfWriter w = base(0x83);
            // The pointer is written ten wide and right-aligned, as the field has it. Blocks 0 to
            // 3 exist, so 99 is past the end.
            QTest::newRow("dBASE III memo pointer past the end")
                << withNumber(w.table(), 2, 8, "        99") << w.memo()
                << u"BAD.DBT, record 2, field IMAGE: the memo pointer names block 99, past the end of BAD.DBT (4 blocks of 512 bytes)"_s;
        }
        {
            DbfWriter w = base(0x8B);
            QByteArray memo = w.memo();
            // The second memo starts at block 2, byte 1024, with a four-byte mark and then its
            // length in little-endian order. 1 << 20 is 1048576, against a file of 2048 bytes.
            qToLittleEndian(quint32(1 << 20), memo.data() + 2 * 512 + 4); // the second memo's length
            QTest::newRow("dBASE IV memo length past the end")
                << w.table() << memo
                << u"BAD.DBT, record 2, field IMAGE: the memo at block 2 claims 1048576 bytes, which run past the end of BAD.DBT (2048 bytes)"_s;
        }
        {
            DbfWriter w = base(0x8B);
            QTest::newRow("dBASE IV memo pointer into the header")
                << withNumber(w.table(), 1, 8, "         0") << w.memo() << QString(); // 0 is no memo: fine
            // Block 3 lies inside the file but in the middle of the second memo, whose 700 bytes
            // begin in block 2. It holds only x characters and no memo's opening mark, so the
            // pointer is refused by content and not by range.
            QTest::newRow("dBASE IV block that starts no memo")
                << withNumber(w.table(), 2, 8, "         3") << w.memo()
                << u"BAD.DBT, record 2, field IMAGE: block 3 of BAD.DBT is not the start of a memo"_s;
        }
        {
            DbfWriter w = base(0x30);
            QByteArray table = w.table();
            // The pointer is a binary little-endian 3 here, and the size 4 is given because the
            // literal contains zero bytes. The header takes 512 bytes, which in blocks of 64 makes
            // block 8 the first that can hold a memo.
            QTest::newRow("FoxPro memo pointer into the header")
                << withNumber(table, 1, 8, QByteArray("\x03\0\0\0", 4)) << w.memo()
                << u"BAD.FPT, record 1, field IMAGE: the memo pointer names block 3, inside the memo file's header (memos start at block 8)"_s;
            QByteArray memo = w.memo();
            // FoxPro keeps the memo's length big-endian, four bytes into its first block. This
            // length breaks both limits, the budget and the end of the file, and the message shows
            // that the budget is tested first.
            qToBigEndian(quint32(0x7FFFFFFF), memo.data() + 8 * 64 + 4);
            QTest::newRow("FoxPro memo length past the end, never allocated")
                << table << memo
                << u"BAD.FPT, record 1, field IMAGE: the memo at block 8 is 2147483647 bytes, more than the 268435456 bytes a memo may have"_s;
            // The dBASE IV and FoxPro memos are one run of blocks each: a
            // memo file cannot chain a memo's blocks, and so cannot loop; a
            // memo that would lie across its own or another's start is
            // caught by its length instead.
            QByteArray memo2 = w.memo();
            // 5000 bytes are within the budget, so the test against the file's end decides. The
            // file has 1344 bytes: 512 of header, one block for the first memo and twelve for the
            // second.
            qToBigEndian(quint32(5000), memo2.data() + 8 * 64 + 4);
            QTest::newRow("FoxPro memo whose length runs over the file's end")
                << table << memo2
                << u"BAD.FPT, record 1, field IMAGE: the memo at block 8 claims 5000 bytes, which run past the end of BAD.FPT (1344 bytes)"_s;
        }
        {
            DbfWriter w = base(0x83);
            // The claim stays set in the writer, so each of the three rows changes it before
            // calling table() again; the records themselves are the same two.
            w.setClaimedRecords(5);
            QTest::newRow("record count larger than the file") << w.table() << w.memo()
                << u"BAD.DBF: the header claims 5 records of 19 bytes, but the file holds 2 after its header of 97 bytes"_s;
            w.setClaimedRecords(0xFFFFFFFFLL);
            // 4294967295 records of 19 bytes are about 81 thousand million bytes, which overflows
            // 32 bits; the comparison with the file's size must be made in 64 bits.
            QTest::newRow("a huge record count") << w.table() << w.memo()
                << u"BAD.DBF: the header claims 4294967295 records of 19 bytes, but the file holds 2 after its header of 97 bytes"_s;
            // Too low a count is refused as well, since taking it at its word would silently drop
            // record 2.
            w.setClaimedRecords(1);
            QTest::newRow("record count smaller than the file") << w.table() << w.memo()
                << u"BAD.DBF: the header claims 1 records of 19 bytes, but the file holds 2 after its header of 97 bytes"_s;
        }
        {
            DbfWriter w = base(0x83);
            // Without the end marker the file is 97 + 2 * 19 = 135 bytes. Five bytes less leave 14
            // of the last record's 19, which is what the message has to say.
            w.setEndMarker(false);
            QTest::newRow("truncated last record") << w.table().chopped(5) << w.memo()
                << u"BAD.DBF, record 2: the last record is cut short: 14 of its 19 bytes are in the file"_s;
            // The smallest header is 33 bytes, 32 of them fixed and one for the end of the field
            // list; 4000 is past the 135 bytes of the file.
            w.setClaimedHeaderLength(4000);
            QTest::newRow("header length outside the file") << w.table() << w.memo()
                << u"BAD.DBF: the header length 4000 points outside the file (135 bytes; a header has at least 33)"_s;
        }
        {
            DbfWriter w(0x8B, {{"NAME", 'C', 8}});
            w.add({u"x"_s});
            QByteArray t = w.table();
            // Byte 15 of the header is dBASE IV's encryption flag. The rest of the table is
            // readable as it stands, so the flag alone has to stop the reader.
            t[15] = 1;
            QTest::newRow("encrypted dBASE IV table") << t << QByteArray()
                << u"BAD.DBF: the table is encrypted (dBASE IV's PROTECT): decrypt it in dBASE before it is read"_s;
        }
        {
            DbfWriter w(0x04, {{"NAME", 'C', 8}});
            w.add({u"x"_s});
            QTest::newRow("unknown version byte") << w.table() << QByteArray()
                << u"BAD.DBF: unknown version byte 0x04: not a dBASE III (0x03, 0x83), dBASE IV (0x8B), FoxPro (0xF5) or Visual FoxPro (0x30, 0x31) table"_s;
        }
        {
            DbfWriter w(0x03, {{"NAME", 'C', 8}, {"PAGES", 'N', 4}, {"DAY", 'D', 8}, {"FLAG", 'L', 1}});
            // Each of the three records has a bad value, but reading stops at the first, the 12a
            // in record 1. The bad date, the asterisks and the bad logical therefore get tables of
            // their own further down.
            w.add({u"x"_s, u"12a"_s, QDate(2026, 1, 2), true});
            w.add({u"y"_s, 1, u"20261340"_s, true});
            w.add({u"z"_s, u"****"_s, QDate(2026, 1, 2), u"X"_s});
            QTest::newRow("not a number") << w.table() << QByteArray() << u"BAD.DBF, record 1, field PAGES: \"12a\" is not a number"_s;
            QByteArray t = w.table();
            QTest::newRow("short file") << t.left(20) << QByteArray() << u"BAD.DBF: the file is 20 bytes, shorter than a table's 32-byte header"_s;
            QByteArray noEnd = t;
            // Four descriptors of 32 bytes follow the 32-byte header, so the end marker is at byte
            // 160 and the header length is 161. A blank there leaves the list without an end.
            noEnd[32 + 4 * 32] = ' ';
            QTest::newRow("no end of the field list") << noEnd << QByteArray()
                << u"BAD.DBF: the field descriptors have no end marker (0x0D) within the header length 161"_s;
            QByteArray wrongLength = t;
            // The record length is at byte 10. The fields take 8 + 4 + 8 + 1 = 21 bytes and the
            // deletion mark one, so 22 is right and 30 contradicts the descriptors.
            qToLittleEndian(quint16(30), wrongLength.data() + 10);
            QTest::newRow("record length against the fields") << wrongLength << QByteArray()
                << u"BAD.DBF: the header gives a record length of 30, but the fields take 21 bytes and the deletion mark 1"_s;
            QByteArray badType = t;
            // The first descriptor starts at byte 32 and has the field's type at its byte 11. The
            // fault belongs to the field list, so the message names no record.
            badType[32 + 11] = 'V';
            QTest::newRow("unknown field type") << badType << QByteArray() << u"BAD.DBF, field NAME: unknown field type 'V' (byte 0x56)"_s;
        }
        {
            DbfWriter w(0x03, {{"DAY", 'D', 8}});
            // Eight digits as the field wants them, but with a month of 13: the digits alone do
            // not make a date.
            w.add({u"20261340"_s});
            QTest::newRow("not a date") << w.table() << QByteArray() << u"BAD.DBF, record 1, field DAY: \"20261340\" is not a date (YYYYMMDD)"_s;
        }
        {
            DbfWriter w(0x03, {{"N", 'N', 4}});
            w.add({u"****"_s});
            QTest::newRow("overflowed number") << w.table() << QByteArray()
                << u"BAD.DBF, record 1, field N: the number is all asterisks: it did not fit the field when it was written"_s;
        }
        {
            DbfWriter w(0x03, {{"FLAG", 'L', 1}});
            w.add({u"X"_s});
            QTest::newRow("not a logical") << w.table() << QByteArray()
                << u"BAD.DBF, record 1, field FLAG: byte 0x58 is not a logical value (T, F, Y, N or ?)"_s;
        }
        {
            DbfWriter w(0x03, {{"NAME", 'C', 8}}, 0x7B);
            w.add({u"x"_s});
            QTest::newRow("code page not read here") << w.table() << QByteArray()
                << u"BAD.DBF: the language byte 0x7B names a code page not read here (known: 437, 850, 852, 865, 866, 1250, 1251, 1252, 10000); name the code page to read it with"_s;
        }
        {
            DbfWriter w(0x03, {{"NAME", 'C', 8}});
            w.add({u"x"_s});
            QByteArray t = w.table();
            // Counted from the end: one byte of end marker, then the 9-byte record, whose first
            // byte is the deletion mark. It should be a blank or an asterisk.
            t[t.size() - 1 - 9] = '#';
            QTest::newRow("records out of step") << t << QByteArray()
                << u"BAD.DBF, record 1: the deletion mark is byte 0x23, neither blank nor '*': the records are out of step with the header"_s;
        }
    }
    void badInput()
    {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, memo);
        QFETCH(QString, message);
        // A new folder for each row, because a memo file left over from an earlier one would be
        // found beside BAD.DBF and the row that expects it missing would fail.
        QTemporaryDir dir;
        writeFile(dir.filePath(u"BAD.DBF"_s), table);
        // The memo file's extension follows from the table's version byte; 0x30 is the only
        // version in these rows that looks for an .FPT.
        if (!memo.isEmpty())
            writeFile(dir.filePath(table[0] == '\x30' ? u"BAD.FPT"_s : u"BAD.DBT"_s), memo);
        DbfTable t(dir.filePath(u"BAD.DBF"_s));
        // The whole message is compared, so any change to its wording or to the sizes it names has
        // to be made in the rows above too.
        QCOMPARE(errorOf(t), message);
    }

    // A pipe is refused, not waited on; so is a directory given as a memo file.
    void notARegularFile()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(u"PIPE.DBF"_s);
        // Nothing ever writes to this pipe, so a reader that simply opened it would block and the
        // test would hang; the kind of file has to be checked first.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        DbfTable pipe(fifo);
        QCOMPARE(errorOf(pipe), u"PIPE.DBF: not a regular file (a directory, device, pipe or socket)"_s);
        DbfWriter w(0x83, {{"NOTES", 'M', 10}});
        w.add({u"x"_s});
        QVERIFY(w.write(dir.path(), u"T"_s));
        QVERIFY(QDir(dir.path()).mkdir(u"MEMO.DBT"_s));
        DbfTable::Options o;
        // The table's own T.DBT is there and readable. The error about MEMO.DBT shows that a memo
        // path given in the options is used in its place.
        o.memoPath = dir.filePath(u"MEMO.DBT"_s);
        DbfTable t(dir.filePath(u"T.DBF"_s), o);
        QCOMPARE(errorOf(t), u"MEMO.DBT: not a regular file (a directory, device, pipe or socket)"_s);
    }

    // The budget holds for a memo that would fit the file: the reader stops
    // at the budget, not at the end of the memo.
    void memoBudget_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("dBASE III") << 0x83;
        QTest::newRow("dBASE IV") << 0x8B;
        QTest::newRow("FoxPro") << 0xF5;
    }
    void memoBudget()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        DbfWriter w(quint8(version), {{"NOTES", 'M', 10}});
        // 5000 bytes are really in the file, so the budget of 4096 is the only limit this memo
        // breaks.
        w.add({QString(5000, u'a')});
        QVERIFY(w.write(dir.path(), u"BIG"_s));
        DbfTable::Options o;
        o.maxMemoBytes = 4096;
        DbfTable t(dir.filePath(u"BIG.DBF"_s), o);
        const QString error = errorOf(t);
        // Only parts of the message are compared, because the block number and the rest of the
        // wording differ between the three dialects.
        QVERIFY2(error.contains(u"record 1, field NOTES: the memo at block"_s), qPrintable(error));
        QVERIFY2(error.contains(u"more than the 4096 bytes a memo may have"_s), qPrintable(error));
    }

    void dump()
    {
        QTemporaryDir dir;
        DbfWriter w(0x30,
                    {{"NAME", 'C', 12}, {"N", 'N', 6, 2}, {"D", 'D', 8}, {"L", 'L', 1}, {"T", 'T', 8}, {"M", 'M', 4}, {"G", 'G', 4}},
                    0x03, 1252);
        // The tab and the line break inside the texts would spoil a dump of one line per record
        // and a tab between columns, so they must come out as \t, \r and \n spelled out. The 1234
        // bytes appear only as their count.
        w.add({u"Zoë\tTab"_s, 1.5, QDate(2026, 2, 3), true, QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC),
               u"two\r\nlines"_s, QByteArray(1234, '\0')});
        // Empty values still get their column: the second line has six tabs after the name, so the
        // columns line up with the heading.
        w.add({u"gone"_s, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}, true);
        QVERIFY(w.write(dir.path(), u"DUMP"_s));
        DbfTable t(dir.filePath(u"DUMP.DBF"_s));
        // The dump reads through the open table, so open() has to come first; the dump itself
        // starts with the line of field names.
        t.open();
        QString text;
        QTextStream out(&text);
        DbfDump::write(t, out);
        QCOMPARE(text, u"RECNO\tDELETED\tNAME\tN\tD\tL\tT\tM\tG\n"
                       u"1\t\tZoë\\tTab\t1.50\t2026-02-03\tT\t2026-02-03 04:05:06\ttwo\\r\\nlines\t[1234 bytes]\n"
                       u"2\t*\tgone\t\t\t\t\t\t\n"_s);
        // Taken after the dump has read to the end: the description comes from the header and the
        // memo file and does not depend on where the reading stands.
        QCOMPARE(DbfDump::describe(t),
                 u"DUMP.DBF: Visual FoxPro (version byte 0x30), 2 records of 7 fields, cp1252 (language byte 0x03), "
                 u"memo file DUMP.FPT (blocks of 64 bytes)"_s);
    }
};

// No GUI application is needed, as the tests only read and write files. The .moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDbfTable)
#include "TestDbfTable.moc"
