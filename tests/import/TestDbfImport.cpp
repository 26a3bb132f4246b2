// A site's dBASE and FoxPro tables brought into a Dorvex database, on both
// engines: the whole site, then the console on it; a database that holds
// faxes already; --append; and every bad input, which imports nothing.
#include "DbError.h"
#include "DbfError.h"
#include "DbfImport.h"
#include "DbfSite.h"
#include "DbfWriter.h"
#include "FakePlatform.h"
#include "FaxInformation.h"
#include "FaxListModel.h"
#include "FaxTiff.h"
#include "MasterPassword.h"
#include "MonoBits.h"
#include "Scrambler.h"
#include "Table.h"
#include "TestDb.h"
#include "TextProgress.h"
#include "ViewerSession.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Used at both ends: scrambled() writes it into the site, and wholeSite() unscrambles what the
// import stored and compares it with this text again.
const QString kPassword = u"Open Sesame!"_s;

// What the progress told, one line per call.
class RecordingProgress : public ImportProgress
{
public:
    // The calls stay in the order they came, so a test can ask for the last one as well as for a
    // given line.
    QStringList calls;
    void tableStarted(const QString& alias, qint64 records) override
    {
        calls << u"start %1 %2"_s.arg(alias).arg(records);
    }
    void recordsDone(const QString& alias, qint64 done, qint64 records) override
    {
        calls << u"done %1 %2/%3"_s.arg(alias).arg(done).arg(records);
    }
    void tableFinished(const TableSummary& s) override
    {
        calls << u"finished %1 %2"_s.arg(s.alias).arg(s.imported);
    }
};

// The image is drawn anew on each call: init() puts one copy into the site and wholeSite()
// compares the imported bytes with another. The two must come out byte for byte the same, so
// nothing that varies from call to call may enter here.
QByteArray pageImage()
{
    QImage page = MonoBits::blank(64, 40);
    for (int x = 0; x < 64; ++x)
        MonoBits::set(page.scanLine(20), x);
    QString error;
    return FaxTiff::writeG4Page(page, 204, 196, &error);
}

// The bytes are made with a default ScrambleKey, and wholeSite() unscrambles with a default one
// too; changing the key in one place alone breaks the round trip.
QByteArray scrambled()
{
    return ScrambleText(kPassword.toLatin1(), ScrambleKey());
}

// The pointer goes into r's own list, so r has to outlive it and stay unchanged. An alias that is
// not in the result gives nullptr, which the callers dereference without a test; ask only for
// tables the run has reported.
const TableSummary* summaryOf(const DbfImport::Result& r, const QString& alias)
{
    for (const TableSummary& t : r.tables) {
        if (t.alias == alias)
            return &t;
    }
    return nullptr;
}

} // namespace

class TestDbfImport : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() before each test function and each data row, so no test sees the records
    // of another.
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<QTemporaryDir> m_site;

    // A query that yields no row gives -1 and not 0, so it cannot pass for an empty table. The
    // value is taken before finish(), which ends the result set.
    qint64 count(const QString& sql)
    {
        QSqlQuery& q = m_t->db().run(sql, {});
        const qint64 n = q.next() ? q.value(0).toLongLong() : -1;
        q.finish();
        return n;
    }
    // Takes the first column only, in the order the database returns the rows; a query whose
    // several rows are compared needs its own ORDER BY.
    QStringList column(const QString& sql)
    {
        QStringList out;
        QSqlQuery& q = m_t->db().run(sql, {});
        while (q.next())
            out << q.value(0).toString();
        q.finish();
        return out;
    }
    // Each call builds a new DbfImport over the same site folder, so calling it twice offers the
    // same files twice. Nothing is caught here: the tests of refused imports rely on the exception
    // reaching them.
    DbfImport::Result importSite(bool append = false, ImportProgress* progress = nullptr)
    {
        DbfImport::Options o;
        o.sourceDir = m_site->path();
        o.append = append;
        return DbfImport(m_t->db(), o, progress).run();
    }
    QString file(const QString& name) const { return m_site->filePath(name); }
    // Adds up the tables the import knows of. One that does not exist counts as 0, because the
    // database starts without tables and a refused import may leave it so; a plain SELECT on it
    // would fail.
    qint64 everyRecord()
    {
        qint64 n = 0;
        for (const QString& alias : DbfImport::tableOrder())
            n += !m_t->db().tableExists(alias) ? 0 : count(u"SELECT COUNT(*) FROM \"%1\""_s.arg(alias));
        return n;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. When a check in here fails,
    // the test function itself is not run, so the tests may take the site and the database as
    // given.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create(false); // the import makes the tables
        m_site = std::make_unique<QTemporaryDir>();
        QVERIFY(DbfSite::write(m_site->path(), {pageImage(), scrambled(), u"/srv/dorvex/data/FAXES/"_s}));
    }

    void wholeSite()
    {
        RecordingProgress progress;
        const DbfImport::Result r = importSite(false, &progress);
        QCOMPARE(r.tables.size(), 10);
        QVERIFY(r.absent.isEmpty());
        // Without --append the ids stay as the files have them, hence an offset of 0.
        QCOMPARE(r.idOffset, 0);

        const TableSummary* mn = summaryOf(r, u"FAXMN"_s);
        QCOMPARE(mn->file, u"faxmn.dbf"_s);
        QCOMPARE(mn->dialect, u"Visual FoxPro"_s);
        QCOMPARE(mn->read, 5);
        QCOMPARE(mn->imported, 5);
        QCOMPARE(mn->fieldsLeftOut, QStringList{u"UNITNO"_s});
        QVERIFY(mn->fieldsDefaulted.isEmpty());
        const TableSummary* rt = summaryOf(r, u"FAXRT"_s);
        QCOMPARE(rt->codePage, u"cp437"_s);
        // The counts must add up: 6 records read are 5 imported and 1 duplicate left out. The list
        // of RECNO_ further down shows which one it was, number 3.
        QCOMPARE(rt->read, 6);
        QCOMPARE(rt->imported, 5);
        QCOMPARE(rt->duplicatesLeftOut, 1);
        const TableSummary* img = summaryOf(r, u"FAXIMG"_s);
        QCOMPARE(img->imported, 6);
        // A deleted record is imported with its mark and counted in both figures: the 6 page
        // records include the one marked deleted.
        QCOMPARE(img->deletedKept, 1);
        QCOMPARE(summaryOf(r, u"FAXUSR"_s)->deletedKept, 1);
        QCOMPARE(summaryOf(r, u"FAXEE"_s)->fieldsDefaulted, QStringList{u"USEWAV"_s});
        QCOMPARE(summaryOf(r, u"FAXPR"_s)->fieldsLeftOut, QStringList{u"COST"_s});
        QVERIFY(summaryOf(r, u"FAXCF"_s)->fieldsDefaulted.contains(u"DCTYPE"_s));
        // Fax 5 has one of its two pages; purged fax 4 rightly none.
        QCOMPARE(r.faxesMissingPages, 1);
        QCOMPARE(r.faxesMissingPagesIds, QList<qint64>{5});
        QVERIFY(progress.calls.contains(u"start FAXMN 5"_s));
        QVERIFY(progress.calls.contains(u"done FAXMN 5/5"_s));
        QVERIFY(progress.calls.contains(u"finished FAXRT 5"_s));
        // The last call shows that FAXAR is the last table to be finished; a change in the order
        // of the tables shows up here.
        QCOMPARE(progress.calls.last(), u"finished FAXAR 1"_s);

        // Record numbers and deletion marks as the files had them.
        QCOMPARE(column(u"SELECT \"FAXNAME\" || ':' || \"RECNO_\" || ':' || \"DELMARK_\" FROM \"FAXIMG\" ORDER BY \"RECNO_\""_s),
                 (QStringList{u"FAX00000001.001:1:0"_s, u"FAX00000001.002:2:0"_s, u"FAX00000002.001:3:0"_s,
                              u"FAX00000003.001:4:0"_s, u"FAX00000004.001:5:1"_s, u"FAX00000005.001:6:0"_s}));
        // Number 3 is the duplicate that was left out. The gap stays: the records after it keep 4,
        // 5 and 6 and do not move up.
        QCOMPARE(column(u"SELECT \"RECNO_\" FROM \"FAXRT\" ORDER BY \"RECNO_\""_s),
                 (QStringList{u"1"_s, u"2"_s, u"4"_s, u"5"_s, u"6"_s}));
        // Texts from each code page, as Unicode.
        QCOMPARE(column(u"SELECT \"FULLNAME\" FROM \"FAXUSR\" WHERE \"USER\" = 'USER1'"_s), QStringList{u"José Müller"_s});
        QCOMPARE(column(u"SELECT \"SENDER\" FROM \"FAXMN\" WHERE \"FAXID\" = 1"_s), QStringList{u"Société Générale"_s});
        // The table is cp437, where ½ is byte 0xAB. Read as cp1252 the same byte would be «, so
        // this text shows that the table's own code page was used.
        QCOMPARE(column(u"SELECT \"NOTES\" FROM \"FAXRT\" WHERE \"RECNO_\" = 1"_s), QStringList{u"Please call back: ½ price"_s});
        QCOMPARE(column(u"SELECT \"RECDATE\" FROM \"FAXMN\" WHERE \"FAXID\" = 3"_s), QStringList{u"20261223"_s});
        QCOMPARE(column(u"SELECT \"DATEIN\" || '/' || \"PAGES\" || '/' || \"FAXID\" FROM \"FAXPR\""_s), QStringList{u"20261220/1/2"_s});
        QCOMPARE(column(u"SELECT \"USERS\" FROM \"FAXAR\""_s), QStringList{u"USER1\r\n"_s});
        // Defaults of a new record where the file had no field.
        QCOMPARE(column(u"SELECT \"USEWAV\" FROM \"FAXEE\" ORDER BY \"RECNO_\""_s), (QStringList{u"1"_s, u"1"_s}));
        // Two number columns side by side give || no text operand, so each is cast. The result
        // reads as DCTYPE 1, DCCLIMAT 1, DCSINFO 0, a blank, and REFRESH 15.
        QCOMPARE(column(u"SELECT CAST(\"DCTYPE\" AS TEXT) || CAST(\"DCCLIMAT\" AS TEXT) || CAST(\"DCSINFO\" AS TEXT) || ' ' || "
                        u"CAST(\"REFRESH\" AS TEXT) FROM \"FAXCF\""_s),
                 QStringList{u"110 15"_s});
        // The scrambled password, byte for byte.
        QCOMPARE(MasterPassword::decode(MasterPassword::read(m_t->db())).value_or(QByteArray()), scrambled());
        QCOMPARE(MasterPassword::unscramble(MasterPassword::read(m_t->db()), ScrambleKey()).value_or(QString()), kPassword);
        // The images whole.
        Table pages(m_t->db(), u"FAXIMG"_s);
        pages.open();
        // seek() looks in the selected tag, so the tag has to be chosen before the page name is
        // sought.
        pages.selectTag(u"FAXNAME"_s);
        QVERIFY(pages.seek(u"FAX00000001.002"_s));
        QCOMPARE(pages.field(u"IMAGE"_s).asBytes(), pageImage());
        QCOMPARE(pages.field(u"IROTATE"_s).asInteger(), 90);
        // A record added afterwards is numbered after the kept numbers.
        Table users(m_t->db(), u"FAXUSR"_s);
        users.open();
        users.append();
        users.field(u"USER"_s).setString(u"NEWCOMER"_s);
        QVERIFY(users.post());
        // The file brought four users, the deleted one included, numbered 1 to 4. The next number
        // is therefore 5; counting only the three visible ones would give 4, which is taken.
        QCOMPARE(users.recNo(), 5);
    }

    // The console on the imported site: the list, a page in the viewer and
    // a fax's history in the information window.
    void consoleOpensTheSite()
    {
        // All that follows in this test works on what this one import left in the database; no
        // record is added by hand.
        importSite();
        Table list(m_t->db(), u"FAXMN"_s, u"FaxMain"_s);
        list.open();
        list.selectTag(u"RTDISP"_s);
        FaxListModel model(list);
        // Ten rows are more than the site has faxes, so the capacity cuts nothing off and the four
        // ids below are the whole list.
        model.setCapacity(10);
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids << model.index(row, 0).data().toString();
        // New faxes first, newest first; the purged one is in no list.
        QCOMPARE(ids, (QStringList{u"5"_s, u"1"_s, u"2"_s, u"3"_s}));

        Table pages(m_t->db(), u"FAXIMG"_s, u"FaxImage"_s);
        pages.open();
        pages.selectTag(u"FAXNAME"_s);
        QVERIFY(pages.seek(u"FAX00000001.001"_s));
        // Seeking by fax id needs the FAXID tag. The model was built on this same table under
        // RTDISP, so its rows are read out before the tag changes.
        list.selectTag(u"FAXID"_s);
        QVERIFY(list.seek(1));
        FakeMessageBoxes boxes;
        FakeSound sound;
        ViewerSession viewer(ViewerContext{m_t->db(), pages, boxes, sound, false, nullptr});
        // There is no window in this test, so a fixed width stands in for the one the viewer would
        // ask for.
        viewer.setClientWidth([] { return 300; });
        QVERIFY(viewer.open(u"FAXID"_s, list.recNo()));
        QVERIFY(!viewer.display().bitmap().isNull());
        // The viewer moves the very table object it was given, which is why the page it has
        // reached can be read from pages in the next line.
        viewer.nextPage();
        QCOMPARE(pages.text(u"FAXNAME"_s), u"FAX00000001.002"_s);
        QVERIFY(boxes.texts(MessageBoxes::Kind::Error).isEmpty());

        // The information window takes the fax the list stands on, so the list is moved to fax 2
        // first; this works because FAXID is still the selected tag.
        QVERIFY(list.seek(2));
        FaxInformation info(list, ListColours(), false);
        QStringList copies;
        for (int row = 0; row < info.copies().rowCount(); ++row)
            copies << info.copies().index(row, 0).data().toString() + u':' + info.copies().statusAt(row);
        // Sorted so that the check covers which logins have a copy and with what status, but not
        // the order of the rows.
        copies.sort();
        QCOMPARE(copies, (QStringList{u"USER1:B"_s, u"USER2:A"_s}));
        QCOMPARE(info.details().sender, u"Acme Corp"_s);
    }

    void refusesADatabaseWithFaxes()
    {
        importSite();
        // Counted after the first import and before the second, so that the comparison at the end
        // shows the refused run neither added nor removed a record.
        const qint64 before = everyRecord();
        try {
            importSite();
            QFAIL("a second import went in");
        } catch (const DbError& e) {
            // Only the beginning of the message is fixed, so its ending may be reworded without
            // touching this test.
            QVERIFY2(e.message().startsWith(u"The database already holds 5 faxes; nothing was imported."_s),
                     qPrintable(e.message()));
        }
        QCOMPARE(everyRecord(), before);
    }

    // A second site's faxes added: ids past the database's, page records
    // and jobs renamed with them, users and configuration kept.
    void appendRenumbers()
    {
        // The first import fills the database with ids 1 to 5. The second brings the same site
        // again, so each of its ids collides with one already there unless it is renumbered.
        importSite();
        const DbfImport::Result r = importSite(true);
        // The offset is the highest id already in the database. Added to each incoming id, it
        // turns 1 into 6 and 5 into 10, so old and new ranges cannot meet.
        QCOMPARE(r.idOffset, 5);
        QCOMPARE(r.renumbering(),
                 u"Fax ids 1 to 5 became 6 to 10 (5 added to each), and their faxes' page records are named after "
                 u"the new ids (FAX00000006 ...)."_s);
        QCOMPARE(count(u"SELECT COUNT(DISTINCT \"FAXID\") FROM \"FAXMN\""_s), 10);
        QCOMPARE(column(u"SELECT \"FAXNAME\" FROM \"FAXMN\" WHERE \"FAXID\" = 7"_s), QStringList{u"FAX00000007"_s});
        // The first import left six page records, numbered 1 to 6, so those above 6 are the
        // appended ones. The part after the dot stays: page FAX00000001.002 becomes
        // FAX00000006.002.
        QCOMPARE(column(u"SELECT \"FAXNAME\" FROM \"FAXIMG\" WHERE \"RECNO_\" > 6 ORDER BY \"RECNO_\""_s),
                 (QStringList{u"FAX00000006.001"_s, u"FAX00000006.002"_s, u"FAX00000007.001"_s, u"FAX00000008.001"_s,
                              u"FAX00000009.001"_s, u"FAX00000010.001"_s}));
        // Five records again, since the duplicate is left out of the second import too. Each row
        // is the new id followed by the login: 2 + 5 gives 7USER1.
        QCOMPARE(column(u"SELECT \"FAXID\" || \"SHORTN\" FROM \"FAXRT\" WHERE \"FAXID\" > 5 ORDER BY \"RECNO_\""_s),
                 (QStringList{u"7USER1"_s, u"7USER2"_s, u"8DISPATCH"_s, u"9USER1"_s, u"9USER2"_s}));
        QCOMPARE(column(u"SELECT \"FAXID\" || \"FAXNAME\" FROM \"FAXPR\" ORDER BY \"RECNO_\""_s),
                 (QStringList{u"2FAX00000002"_s, u"7FAX00000007"_s}));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXUSR\" WHERE \"DELMARK_\" = 0"_s), 3);
        QCOMPARE(summaryOf(r, u"FAXUSR"_s)->existingKept, 3);
        // The deleted LEFT is not one of the database's visible users: it comes in again, marked.
        QCOMPARE(summaryOf(r, u"FAXUSR"_s)->imported, 1);
        QCOMPARE(summaryOf(r, u"FAXCF"_s)->existingKept, 1);
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXCF\""_s), 1);
        // Numbers 1 and up are taken by the first import's records, so the appended ones cannot
        // keep the numbers of their file.
        QVERIFY(!summaryOf(r, u"FAXMN"_s)->recordNumbersKept);
        // Fax 5 of the file, which lacks a page, is reported under its new id 10. The fax 5
        // already in the database lacks one as well but is not this run's to report.
        QCOMPARE(r.faxesMissingPagesIds, QList<qint64>{10});
    }

    // Every bad input is refused naming its table, record and field, and
    // nothing of the site is in the database afterwards, the tables read
    // before the bad one included.
    void badInputImportsNothing_data()
    {
        // A small command split at blanks: what to do, the file to do it to, and for some commands
        // a number. The file name must be written in the case the site uses.
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing memo file") << u"rm FAXCF.FPT"_s
            << u"FAXCF.DBF: the table has memo fields, but its memo file FAXCF.FPT is missing"_s;
        QTest::newRow("memo pointer past the end") << u"cut FaxImg.FPT 700"_s
            << u"FaxImg.FPT, record 1, field IMAGE: the memo at block 8 claims"_s;
        QTest::newRow("record count against the length") << u"count FAXAR.DBF 3"_s
            << u"FAXAR.DBF: the header claims 3 records of"_s;
        QTest::newRow("truncated last record") << u"cut FAXUSR.DBF 1"_s
            << u"FAXUSR.DBF, record 4: the last record is cut short"_s;
        QTest::newRow("header length outside the file") << u"header FAXUG.DBF 60000"_s
            << u"FAXUG.DBF: the header length 60000 points outside the file"_s;
        QTest::newRow("unknown version byte") << u"version faxgrp.dbf 2"_s
            << u"faxgrp.dbf: unknown version byte 0x02"_s;
        QTest::newRow("memo block in the header") << u"memo FAXAR.DBT 0"_s
            << u"FAXAR.DBT, record 1, field USERS: block 1 of FAXAR.DBT is not the start of a memo"_s;
        QTest::newRow("a value our field cannot hold") << u"pages faxmn.dbf"_s
            << u"faxmn.dbf, record 1, field PAGES: 2.50 is not a whole number, and FAXMN.PAGES holds whole numbers"_s;
    }
    void badInputImportsNothing()
    {
        QFETCH(QString, spoil);
        QFETCH(QString, message);
        const QStringList s = spoil.split(u' ');
        // s[2] may be read only in the branches whose commands carry a third word; "rm" and
        // "pages" have two.
        QFile f(file(s[1]));
        if (s[0] == u"rm"_s) {
            QVERIFY(f.remove());
        } else {
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The file is read whole, changed in memory and written back, so each branch below
            // only has to edit the byte array.
            QByteArray bytes = f.readAll();
            if (s[0] == u"cut"_s) {
                bytes.chop(s[2].toInt() + (s[1].endsWith(u".DBF"_s) ? 1 : 0)); // and the end marker
                if (s[1].endsWith(u"FPT"_s))
                    bytes.truncate(512 + 64); // only the first memo's first block
            } else if (s[0] == u"count"_s) {
                // The record count is a 32-bit little-endian number at byte 4 of a table's header.
                // FAXAR holds one record, so a count of 3 contradicts the file's length.
                qToLittleEndian(quint32(s[2].toUInt()), bytes.data() + 4);
            } else if (s[0] == u"header"_s) {
                // The header length is 16 bits wide at byte 8; 60000 still fits there but lies far
                // beyond the end of the file.
                qToLittleEndian(quint16(s[2].toUInt()), bytes.data() + 8);
            } else if (s[0] == u"version"_s) {
                bytes[0] = char(s[2].toInt());
            } else if (s[0] == u"memo"_s) {
                // The first block of the first memo becomes one that starts none.
                bytes.replace(512, 4, QByteArray(4, 'x'));
            } else if (s[0] == u"pages"_s) {
                // Record 1 begins where the header ends; one byte of deletion mark and 93 bytes of
                // fields come before PAGES. The new text is four characters for four, so the
                // record keeps its length and only the value is wrong.
                const int header = qFromLittleEndian<quint16>(bytes.constData() + 8);
                // PAGES lies after FAXID, RECDATE, RECTIME and REMOTEID.
                bytes.replace(header + 1 + 10 + 8 + 15 + 60, 4, "2.50");
            }
            // Emptied before writing, or a shortened array would leave the old tail in place and
            // the cut would not show.
            QVERIFY(f.resize(0));
            QVERIFY(f.seek(0));
            QCOMPARE(f.write(bytes), bytes.size());
            // Closing writes out what is still buffered; the import opens the file by its own
            // means and must find the spoiled bytes.
            f.close();
        }
        // A bad file has to end in a DbfError, whereas a database that refuses the import raises a
        // DbError; any other exception escapes and fails the test.
        try {
            importSite();
            QFAIL("the bad input was imported");
        } catch (const DbfError& e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
        // Holds whether the refused import left empty tables or none, since everyRecord() counts
        // both as 0.
        QCOMPARE(everyRecord(), 0);
    }

    // Whole lines are compared, blanks included, so the column widths are part of the check. The
    // four numbers of FAXIMG, 6 6 1 0, start with records read and imported, and the 1 is its
    // deleted record.
    void summaryText()
    {
        const DbfImport::Result r = importSite();
        const QString text = TextProgress::summaryText(r);
        QVERIFY2(text.contains(u"FAXMN    faxmn.dbf      Visual FoxPro  cp1252             5         5         0         0\n"_s), qPrintable(text));
        QVERIFY2(text.contains(u"FAXIMG   FaxImg.Dbf     Visual FoxPro  cp1252             6         6         1         0\n"_s), qPrintable(text));
        QVERIFY(text.contains(u"FAXMN: fields not in the Dorvex table, left out: UNITNO\n"_s));
        QVERIFY(text.contains(u"FAXEE: fields the file lacks, given their default: USEWAV\n"_s));
        QVERIFY(text.contains(u"FAXRT: 1 second copies of a fax for the same login left out (the first is kept)\n"_s));
        QVERIFY(text.contains(u"Faxes whose page records are missing: 1 (fax ids 5)\n"_s));
        // Ids are renumbered only when a site is appended, so this plain import must not mention
        // it.
        QVERIFY(!text.contains(u"Renumbered"_s));
    }
};

// Runs without a GUI application, so the tests need no display. The .moc file has to be included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDbfImport)
#include "TestDbfImport.moc"
