#include "Table.h"
#include "TestDb.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

// Table object semantics, run once per engine.
class TestTable : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;

    Database& db() { return m_t->db(); }

    void addFax(Table& t, qint64 id, const QString& status, const QString& sender = {})
    {
        t.append();
        t.field(u"FAXID"_s).setInteger(id);
        t.field(u"STATUS"_s).setString(status);
        t.field(u"SENDER"_s).setString(sender);
        t.field(u"FAXNAME"_s).setString(u"F%1"_s.arg(id));
        QVERIFY(t.post());
    }

    // The fax ids of the visible records, in the table's current order.
    QList<qint64> ids(Table& t)
    {
        QList<qint64> out;
        for (bool ok = t.first(); ok; ok = t.next())
            out << t.field(u"FAXID"_s).asInteger();
        return out;
    }

    void addRows(const QString& alias, const QString& field, const QStringList& values)
    {
        Table t(db(), alias);
        t.open();
        for (const QString& v : values) {
            t.append();
            t.field(field).setString(v);
            QVERIFY(t.post());
        }
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
    }
    void cleanup() { m_t.reset(); }

    void displayTagsOrder_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QList<qint64>>("expected");
        // Faxes 1..8 with statuses: 1 A, 2 B, 3 C, 4 A, 5 D, 6 B, 7 C, 8 A
        QTest::newRow("RTDISP: new first, newest first within a status, deleted last")
            << u"RTDISP"_s << QList<qint64>{8, 4, 1, 6, 2, 7, 3};
        QTest::newRow("RTDISPR: same statuses, oldest first")
            << u"RTDISPR"_s << QList<qint64>{1, 4, 8, 2, 6, 3, 7};
        QTest::newRow("RTDISPND: without deleted") << u"RTDISPND"_s << QList<qint64>{8, 4, 1, 6, 2};
        QTest::newRow("RTDISPRND: without deleted, oldest first")
            << u"RTDISPRND"_s << QList<qint64>{1, 4, 8, 2, 6};
        QTest::newRow("RTDELETED: exactly the deleted") << u"RTDELETED"_s << QList<qint64>{3, 7};
        QTest::newRow("FAXID: every fax, purged too") << u"FAXID"_s << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("record-number order") << QString() << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8};
    }
    void displayTagsOrder()
    {
        QFETCH(QString, tag);
        QFETCH(QList<qint64>, expected);
        Table t(db(), u"FAXMN"_s, u"FaxMain"_s);
        t.open();
        const QStringList statuses{u"A"_s, u"B"_s, u"C"_s, u"A"_s, u"D"_s, u"B"_s, u"C"_s, u"A"_s};
        for (int i = 0; i < statuses.size(); ++i)
            addFax(t, i + 1, statuses[i]);
        t.selectTag(tag);
        QCOMPARE(t.tagName(), tag);
        QCOMPARE(ids(t), expected);

        // Backwards from the last record gives the reverse order.
        QList<qint64> back;
        for (bool ok = t.last(); ok; ok = t.prior())
            back.prepend(t.field(u"FAXID"_s).asInteger());
        QCOMPARE(back, expected);
        QVERIFY(t.bof());
    }

    void statusChangeMovesFaxBetweenTags()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        for (int i = 1; i <= 3; ++i)
            addFax(t, i, u"C"_s);
        t.selectTag(u"RTDELETED"_s);
        // The purge's pattern: take the first record until the tag is empty.
        int rounds = 0;
        while (t.first() && rounds < 10) {
            t.edit();
            t.field(u"STATUS"_s).setString(u"D"_s);
            QVERIFY(t.post());
            ++rounds;
        }
        QCOMPARE(rounds, 3);
        QVERIFY(t.eof());
    }

    void selectTagReturnsPrevious()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        QCOMPARE(t.tagName(), QString());
        QCOMPARE(t.selectTag(u"RTDISP"_s), QString());
        QCOMPARE(t.selectTag(u"rtdispr"_s), u"RTDISP"_s);
        QCOMPARE(t.selectTag(QString()), u"RTDISPR"_s);
        try {
            t.selectTag(u"NOSUCH"_s);
            QFAIL("an unknown tag was selected");
        } catch (const DbError& e) {
            QVERIFY(e.message().contains(u"NOSUCH"_s));
        }
    }

    void seekText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("at");
        QTest::newRow("exact login beside a longer one") << u"BOB"_s << true << u"BOB"_s;
        QTest::newRow("name only begins another login") << u"BOBB"_s << true << u"BOBBY"_s;
        QTest::newRow("prefix of both finds the first") << u"BO"_s << true << u"BOB"_s;
        QTest::newRow("no key begins with it") << u"BOBX"_s << false << u"ALICE"_s;
        QTest::newRow("after every key") << u"ZED"_s << false << u"ALICE"_s;
        QTest::newRow("case matters in keys") << u"bob"_s << false << u"ALICE"_s;
        QTest::newRow("quote and percent are text") << u"O'%"_s << true << u"O'%BRIEN"_s;
    }
    void seekText()
    {
        QFETCH(QString, key);
        QFETCH(bool, found);
        QFETCH(QString, at);
        addRows(u"FAXUSR"_s, u"USER"_s, {u"BOBBY"_s, u"ALICE"_s, u"BOB"_s, u"CAROL"_s, u"O'%BRIEN"_s});
        Table t(db(), u"FAXUSR"_s);
        t.open();
        t.selectTag(u"USER"_s);
        t.first();
        QCOMPARE(t.text(u"USER"_s), u"ALICE"_s);
        QCOMPARE(t.seek(key), found);
        QCOMPARE(t.text(u"USER"_s), at);
        QCOMPARE(t.tagName(), u"USER"_s);
    }

    void seekNumeric_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<bool>("found");
        QTest::newRow("equal id") << QVariant(12) << true;
        QTest::newRow("an id that begins another is not a match") << QVariant(1) << false;
        QTest::newRow("id as text") << QVariant(u"123"_s) << true;
        QTest::newRow("missing id") << QVariant(999) << false;
    }
    void seekNumeric()
    {
        QFETCH(QVariant, key);
        QFETCH(bool, found);
        Table t(db(), u"FAXMN"_s);
        t.open();
        for (qint64 id : {123, 12, 7})
            addFax(t, id, u"A"_s);
        t.selectTag(u"FAXID"_s);
        t.first();
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 7);
        QCOMPARE(t.seek(key), found);
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), found ? key.toLongLong() : 7);
    }

    void userFaxKey()
    {
        Table rt(db(), u"FAXRT"_s);
        rt.open();
        for (const auto& [id, user] : {std::pair{5, u"BOBBY"_s}, {5, u"BOB"_s}, {15, u"BOB"_s}}) {
            rt.append();
            rt.field(u"FAXID"_s).setInteger(id);
            rt.field(u"SHORTN"_s).setString(user);
            QVERIFY(rt.post());
        }
        rt.selectTag(u"USERFAX"_s);
        QVERIFY(rt.seek(u"         5BOB"_s));
        QCOMPARE(rt.currentKey().toString(), u"         5BOB"_s);
        QVERIFY(rt.seek(u"        15BOB"_s));
        QCOMPARE(rt.field(u"FAXID"_s).asInteger(), 15);
        QVERIFY(!rt.seek(u"         5CAROL"_s));

        // All copies of one fax are adjacent on FAXID.
        rt.selectTag(u"FAXID"_s);
        QVERIFY(rt.seek(5));
        int copies = 0;
        while (!rt.eof() && rt.field(u"FAXID"_s).asInteger() == 5) {
            ++copies;
            rt.next();
        }
        QCOMPARE(copies, 2);
    }

    void scopeListsExactlyOneGroup()
    {
        Table ug(db(), u"FAXUG"_s);
        ug.open();
        for (const auto& [g, u] : {std::pair{u"SALES"_s, u"ANN"_s},
                                   {u"SALES2"_s, u"BEN"_s},
                                   {u"ADMIN"_s, u"CY"_s},
                                   {u"SALES"_s, u"DAN"_s}}) {
            ug.append();
            ug.field(u"GROUP"_s).setString(g);
            ug.field(u"USER"_s).setString(u);
            QVERIFY(ug.post());
        }
        ug.selectTag(u"GROUP"_s);
        ug.setScope(u"SALES"_s, u"SALES"_s);
        QStringList users;
        for (bool ok = ug.first(); ok; ok = ug.next())
            users << ug.text(u"USER"_s);
        QCOMPARE(users, (QStringList{u"ANN"_s, u"DAN"_s}));
        QVERIFY(!ug.seek(u"ADMIN"_s));
        ug.clearScope();
        QVERIFY(ug.seek(u"ADMIN"_s));
    }

    void markedRecordsSkippedButSeenDirectly()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        for (int i = 1; i <= 4; ++i)
            addFax(t, i, u"A"_s);
        t.selectTag(u"RTDISPR"_s);
        QVERIFY(t.seek(u"A0000000002"_s));
        t.markDeleted();
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 3); // moved to the next
        QCOMPARE(ids(t), (QList<qint64>{1, 3, 4}));
        QCOMPARE(t.recordCount(), 4);
        QVERIFY(!t.seek(u"A0000000002"_s));

        // The direct calls see it and leave the table object alone.
        t.first();
        QVERIFY(t.directTop());
        QList<qint64> raw;
        QList<bool> marks;
        while (!t.directEof()) {
            raw << t.directField(u"FAXID"_s).toLongLong();
            marks << t.directDeleted();
            t.directSkip();
        }
        QCOMPARE(raw, (QList<qint64>{1, 2, 3, 4}));
        QCOMPARE(marks, (QList<bool>{false, true, false, false}));
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 1);
        QVERIFY(t.directBottom());
        QCOMPARE(t.directField(u"FAXID"_s), u"4"_s);

        // A direct seek re-synchronises the table object.
        QVERIFY(t.directSeek(u"A0000000002"_s));
        QVERIFY(t.directDeleted());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 2);
        QVERIFY(t.isMarked());
    }

    void endsAndEmptyTable()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        t.selectTag(u"RTDISP"_s);
        QVERIFY(!t.first());
        QVERIFY(t.eof() && t.bof());
        QCOMPARE(t.recNo(), 0);
        QCOMPARE(t.recordCount(), 0);
        QCOMPARE(t.text(u"STATUS"_s), QString());
        QVERIFY(!t.next());
        QVERIFY(!t.prior());

        addFax(t, 1, u"A"_s);
        addFax(t, 2, u"B"_s);
        QVERIFY(t.first());
        QVERIFY(t.recNo() > 0);
        QVERIFY(t.next());
        QVERIFY(!t.next());
        QVERIFY(t.eof());
        QCOMPARE(t.recNo(), 0);
        QCOMPARE(t.text(u"STATUS"_s), QString());
        QVERIFY(t.prior()); // back from the end reaches the last record
        QCOMPARE(t.text(u"STATUS"_s), u"B"_s);
        QVERIFY(t.goTo(1));
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 1);
        QVERIFY(!t.goTo(99));
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 1);
    }

    void moveOffEditedRecordPostsIt()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        addFax(t, 1, u"A"_s);
        addFax(t, 2, u"A"_s);
        t.selectTag(u"FAXID"_s);
        t.first();
        t.edit();
        t.field(u"SENDER"_s).setString(u"ACME"_s);
        QVERIFY(t.next());
        QCOMPARE(t.state(), Table::State::Browse);

        Table other(db(), u"FAXMN"_s);
        other.open();
        other.selectTag(u"FAXID"_s);
        QVERIFY(other.seek(1));
        QCOMPARE(other.text(u"SENDER"_s), u"ACME"_s);
    }

    void beforeWriteStepCancels()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        addFax(t, 1, u"A"_s, u"OLD"_s);
        int asked = 0;
        t.setBeforePost([&](Table&) {
            ++asked;
            return false;
        });
        t.first();
        t.edit();
        t.field(u"SENDER"_s).setString(u"NEW"_s);
        QVERIFY(!t.post());
        QCOMPARE(asked, 1);
        QCOMPARE(t.state(), Table::State::Edit);
        QVERIFY(!t.next()); // the move is refused with the write
        QCOMPARE(asked, 2);
        t.cancel();
        QCOMPARE(t.text(u"SENDER"_s), u"OLD"_s);
        t.setBeforePost({});
        t.refresh();
        QCOMPARE(t.text(u"SENDER"_s), u"OLD"_s);
    }

    void unknownFieldMessage()
    {
        Table t(db(), u"FAXMN"_s, u"FaxMain"_s);
        t.open();
        try {
            t.field(u"NOPE"_s);
            QFAIL("an unknown field was found");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), u"FaxMain: Field 'NOPE' not found"_s);
            QCOMPARE(e.code(), DbError::FieldNotFound);
        }
        QCOMPARE(db().engine().errorCode(), int(DbError::FieldNotFound));
        db().engine().setErrorCode(0);
        QCOMPARE(db().engine().errorCode(), 0);
    }

    void characterWidthAndBlanks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("assigned");
        QTest::addColumn<QString>("read");
        QTest::newRow("cut to width 1") << u"STATUS"_s << u"ABC"_s << u"A"_s;
        QTest::newRow("trailing blanks dropped") << u"SENDER"_s << u"ACME   "_s << u"ACME"_s;
        QTest::newRow("blank reads empty") << u"SENDER"_s << u"     "_s << QString();
        QTest::newRow("leading blanks kept") << u"SENDER"_s << u"  ACME"_s << u"  ACME"_s;
        QTest::newRow("60 of 70") << u"REMOTEID"_s << QString(70, u'x') << QString(60, u'x');
        QTest::newRow("exactly the width") << u"NOTES"_s << QString(200, u'n') << QString(200, u'n');
        QTest::newRow("non-Latin text") << u"SENDER"_s << u"Łódź Ünïcødé"_s << u"Łódź Ünïcødé"_s;
    }
    void characterWidthAndBlanks()
    {
        QFETCH(QString, field);
        QFETCH(QString, assigned);
        QFETCH(QString, read);
        Table t(db(), u"FAXMN"_s);
        t.open();
        t.append();
        t.field(field).setString(assigned);
        QVERIFY(t.post());
        t.first();
        QCOMPARE(t.text(field), read);
    }

    void numbersDatesAndFlags()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        t.append();
        t.field(u"FAXID"_s).setString(u" 42 "_s);
        t.field(u"ROUTED"_s).setBoolean(true);
        t.field(u"RECDATE"_s).setDate(QDate(2026, 3, 7));
        QVERIFY(t.post());
        t.append();
        QVERIFY(t.post());
        t.first();
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 42);
        QCOMPARE(t.field(u"FAXID"_s).asString(), u"42"_s);
        QVERIFY(t.field(u"ROUTED"_s).asBoolean());
        QCOMPARE(t.field(u"RECDATE"_s).asDate(), QDate(2026, 3, 7));
        QCOMPARE(t.field(u"RECDATE"_s).asString(), u"3/7/2026"_s);
        t.next();
        QVERIFY(t.field(u"RECDATE"_s).isEmpty());
        QVERIFY(!t.field(u"RECDATE"_s).asDate().isValid());
        QCOMPARE(t.field(u"RECDATE"_s).asString(), QString());
        QCOMPARE(t.field(u"PAGES"_s).asInteger(), 0);
        QVERIFY(!t.field(u"ROUTED"_s).asBoolean());
        t.edit();
        QVERIFY_THROWS_EXCEPTION(DbError, t.field(u"PAGES"_s).setString(u"many"_s));
        t.cancel();
        QVERIFY_THROWS_EXCEPTION(DbError, t.field(u"PAGES"_s).setInteger(3)); // not editing
    }

    void memoAndBlobRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("annot");
        QByteArray binary(256, '\0');
        for (int i = 0; i < 256; ++i)
            binary[i] = char(i);
        QByteArray big(3 * 1024 * 1024 + 7, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((i * 31) ^ (i >> 8));
        QTest::newRow("every byte value") << binary << u"line one\r\nline two\r\n"_s;
        QTest::newRow("3 MB page") << big << QString(100000, u'a');
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("text with quotes and backslashes")
            << QByteArray("\\x00'\"") << u"O'Brien \\ \"x\" ✓"_s;
    }
    void memoAndBlobRoundTrip()
    {
        QFETCH(QByteArray, image);
        QFETCH(QString, annot);
        {
            Table t(db(), u"FAXIMG"_s);
            t.open();
            t.append();
            t.field(u"FAXNAME"_s).setString(u"F1.001"_s);
            t.field(u"IMAGE"_s).setBytes(image);
            t.field(u"ANNOT"_s).setString(annot);
            QVERIFY(t.post());
        }
        Table t(db(), u"FAXIMG"_s);
        t.open();
        t.selectTag(u"FAXNAME"_s);
        QVERIFY(t.seek(u"F1.001"_s));
        QCOMPARE(t.field(u"IMAGE"_s).asBytes(), image.isNull() ? QByteArray("") : image);
        QCOMPARE(t.field(u"ANNOT"_s).asString(), annot.isNull() ? u""_s : annot);

        // Replacing the memo leaves the blob as it was.
        t.edit();
        t.field(u"ANNOT"_s).setString(u"changed"_s);
        QVERIFY(t.post());
        t.refresh();
        QCOMPARE(t.field(u"ANNOT"_s).asString(), u"changed"_s);
        QCOMPARE(t.field(u"IMAGE"_s).asBytes().size(), image.size());
    }

    void controlsSignals()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        addFax(t, 1, u"A"_s);
        addFax(t, 2, u"A"_s);
        QSignalSpy moved(&t, &Table::recordChanged);
        QSignalSpy reset(&t, &Table::dataSetChanged);
        t.disableControls();
        t.first();
        t.next();
        QCOMPARE(moved.count(), 0);
        QVERIFY(t.controlsDisabled());
        t.enableControls();
        QCOMPARE(reset.count(), 1);
        t.prior();
        QCOMPARE(moved.count(), 1);
    }

    // Moves read ahead; what others write must still show on the next move.
    void changesShowThroughReadAhead_data()
    {
        QTest::addColumn<bool>("sameDatabase");
        QTest::newRow("another table object of this workstation") << true;
        QTest::newRow("another workstation") << false;
    }
    void changesShowThroughReadAhead()
    {
        QFETCH(bool, sameDatabase);
        Table t(db(), u"FAXMN"_s);
        t.open();
        for (int i = 1; i <= 6; ++i)
            addFax(t, i, u"B"_s, u"OLD"_s);
        t.selectTag(u"FAXID"_s);
        // Two runs over the records teach the table to read them all at once.
        for (int run = 0; run < 2; ++run)
            QCOMPARE(ids(t), (QList<qint64>{1, 2, 3, 4, 5, 6}));
        QVERIFY(t.first());

        Engine otherEngine;
        std::unique_ptr<Database> otherDb;
        if (!sameDatabase)
            otherDb = m_t->openAnother(otherEngine);
        Table o(sameDatabase ? db() : *otherDb, u"FAXMN"_s);
        o.open();
        o.selectTag(u"FAXID"_s);
        QVERIFY(o.seek(2));
        o.edit();
        o.field(u"SENDER"_s).setString(u"NEW"_s);
        QVERIFY(o.post());
        if (!sameDatabase)
            QTest::qWait(300); // what another workstation wrote shows within moments
        QVERIFY(t.next());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 2);
        QCOMPARE(t.text(u"SENDER"_s), u"NEW"_s);
    }

    // A post or a deletion mark that leaves the record where it stood keeps
    // the records read ahead of it; a write by anyone else, before or after
    // it, must still show on the next move.
    void othersWritesShowAfterOwnWrite_data()
    {
        QTest::addColumn<QString>("own");   // "post" or "mark"
        QTest::addColumn<QString>("other"); // who writes fax 2's sender, and when
        QTest::newRow("post, then another table object") << u"post"_s << u"same after"_s;
        QTest::newRow("another table object, then post") << u"post"_s << u"same before"_s;
        QTest::newRow("post, then another workstation") << u"post"_s << u"other after"_s;
        QTest::newRow("another workstation, then post") << u"post"_s << u"other before"_s;
        QTest::newRow("mark, then another table object") << u"mark"_s << u"same after"_s;
        QTest::newRow("another table object, then mark") << u"mark"_s << u"same before"_s;
    }
    void othersWritesShowAfterOwnWrite()
    {
        QFETCH(QString, own);
        QFETCH(QString, other);
        Table t(db(), u"FAXMN"_s);
        t.open();
        for (int i = 1; i <= 6; ++i)
            addFax(t, i, u"B"_s, u"OLD"_s);
        t.selectTag(u"FAXID"_s);
        for (int run = 0; run < 2; ++run)
            QCOMPARE(ids(t), (QList<qint64>{1, 2, 3, 4, 5, 6}));
        QVERIFY(t.first());

        Engine otherEngine;
        std::unique_ptr<Database> otherDb;
        if (other.startsWith(u"other"_s))
            otherDb = m_t->openAnother(otherEngine);
        Table o(otherDb ? *otherDb : db(), u"FAXMN"_s);
        o.open();
        o.selectTag(u"FAXID"_s);
        // Fax 3 for a mark: the mark itself steps on to fax 2.
        const qint64 changed = own == u"mark"_s ? 3 : 2;
        const auto write = [&] {
            QVERIFY(o.seek(changed));
            o.edit();
            o.field(u"SENDER"_s).setString(u"NEW"_s);
            QVERIFY(o.post());
        };
        if (other.endsWith(u"before"_s))
            write();
        if (own == u"post"_s) {
            t.edit();
            t.field(u"SENDER"_s).setString(u"MINE"_s);
            QVERIFY(t.post());
        } else {
            t.markDeleted();
            QCOMPARE(t.field(u"FAXID"_s).asInteger(), 2);
        }
        if (other.endsWith(u"after"_s))
            write();
        if (otherDb)
            QTest::qWait(300); // what another workstation wrote shows within moments
        QVERIFY(t.next());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), changed);
        QCOMPARE(t.text(u"SENDER"_s), u"NEW"_s);
        QCOMPARE(ids(t),
                 own == u"mark"_s ? (QList<qint64>{2, 3, 4, 5, 6}) : (QList<qint64>{1, 2, 3, 4, 5, 6}));
    }

    // What a run of steps read ahead serves the steps after a write of the
    // current record that leaves it in its place; a write that moves it
    // sends the step to the engine, from the new place.
    void stepAfterOwnWrite_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("next"); // the fax the step reaches
        QTest::addColumn<bool>("served"); // no statement for the step
        QTest::newRow("numeric tag, other field")
            << u"FAXID"_s << u"SENDER"_s << u"EDITED"_s << qint64(2) << true;
        QTest::newRow("expression tag, field not in it")
            << u"RTDISPR"_s << u"SENDER"_s << u"EDITED"_s << qint64(2) << true;
        QTest::newRow("expression tag, key unchanged")
            << u"RTDISPR"_s << u"STATUS"_s << u"A"_s << qint64(2) << true;
        QTest::newRow("expression tag, moved after the others")
            << u"RTDISPR"_s << u"STATUS"_s << u"B"_s << qint64(-1) << false;
        QTest::newRow("expression tag, out of the order")
            << u"RTDISPR"_s << u"STATUS"_s << u"D"_s << qint64(2) << true;
        QTest::newRow("mark") << u"RTDISPR"_s << u"mark"_s << QString() << qint64(3) << true;
    }
    void stepAfterOwnWrite()
    {
        QFETCH(QString, tag);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(qint64, next);
        QFETCH(bool, served);
        Table t(db(), u"FAXMN"_s);
        t.open();
        for (int i = 1; i <= 5; ++i)
            addFax(t, i, u"A"_s);
        t.selectTag(tag);
        for (int run = 0; run < 2; ++run)
            QCOMPARE(ids(t), (QList<qint64>{1, 2, 3, 4, 5}));
        QVERIFY(t.first());
        const quint64 before = db().statementsRun();
        if (field == u"mark"_s) {
            t.markDeleted(); // on to fax 2
        } else {
            t.edit();
            t.field(field).setString(value);
            QVERIFY(t.post());
        }
        const quint64 written = db().statementsRun();
        QCOMPARE(t.next(), next > 0);
        if (next > 0)
            QCOMPARE(t.field(u"FAXID"_s).asInteger(), next);
        else
            QVERIFY(t.eof());
        QCOMPARE(db().statementsRun() == written, served);
        QVERIFY(written > before);
    }

    void stepAfterPostFollowsTheNewKey()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        for (int i = 1; i <= 4; ++i)
            addFax(t, i, u"A"_s);
        t.selectTag(u"RTDISPR"_s); // A1 A2 A3 A4
        QVERIFY(t.seek(u"A0000000002"_s));
        t.edit();
        t.field(u"STATUS"_s).setString(u"B"_s); // now after A4
        QVERIFY(t.post());
        QCOMPARE(t.currentKey().toString(), u"B0000000002"_s);
        QVERIFY(!t.next());
        QVERIFY(t.eof());
        QVERIFY(t.prior());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 2);
        QVERIFY(t.prior());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 4);
    }

    void locate_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fromNext");
        QTest::addColumn<qint64>("found"); // 0: not found, the table stays on fax 1
        // The faxes each further Find Next lands on, until one finds nothing.
        QTest::addColumn<QList<qint64>>("further");
        using L = QList<qint64>;
        // Faxes 1..5 (RTDISPR order), senders below; the table starts on fax 1.
        QTest::newRow("start of the text, another case")
            << u"SENDER"_s << u"acme"_s << false << qint64(2) << L{3};
        QTest::newRow("middle of the text is no match")
            << u"SENDER"_s << u"supply"_s << false << qint64(0) << L{};
        QTest::newRow("next skips the current record") << u"SENDER"_s << u"a"_s << true << qint64(2) << L{3};
        QTest::newRow("next after a match finds the following")
            << u"SENDER"_s << u"acme"_s << true << qint64(2) << L{3};
        QTest::newRow("percent is only text") << u"SENDER"_s << u"100%"_s << false << qint64(4) << L{};
        QTest::newRow("underscore is only text") << u"SENDER"_s << u"a_c"_s << false << qint64(0) << L{};
        QTest::newRow("quote and backslash") << u"SENDER"_s << u"o'brien \\"_s << false << qint64(5) << L{};
        QTest::newRow("hidden field: routed by") << u"ROUTEDBY"_s << u"disp"_s << false << qint64(3) << L{};
        QTest::newRow("numeric field as text") << u"FAXID"_s << u"4"_s << false << qint64(4) << L{};
        QTest::newRow("date field as shown") << u"RECDATE"_s << u"3/7/"_s << false << qint64(3) << L{};
        QTest::newRow("logical field as shown") << u"ROUTED"_s << u"tr"_s << false << qint64(3) << L{};
        QTest::newRow("empty value matches the first")
            << u"SENDER"_s << QString() << false << qint64(1) << L{2, 3, 4, 5};
        // Longer than the field can hold: nothing, and no pattern the engine
        // refuses as too complex.
        QTest::newRow("100 kB value") << u"SENDER"_s << QString(100000, u'a') << false << qint64(0) << L{};
        QTest::newRow("one past the width")
            << u"SENDER"_s << u"zeta"_s.leftJustified(36, u'x') << false << qint64(0) << L{};
    }
    void locate()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, fromNext);
        QFETCH(qint64, found);
        QFETCH(QList<qint64>, further);
        Table t(db(), u"FAXMN"_s);
        t.open();
        const QStringList senders{u"Zeta"_s, u"ACME Supply"_s, u"Acme West"_s, u"100% Paper"_s,
                                  u"O'Brien \\ Sons"_s};
        for (int i = 0; i < senders.size(); ++i)
            addFax(t, i + 1, u"A"_s, senders[i]);
        t.goTo(3);
        t.edit();
        t.field(u"ROUTEDBY"_s).setString(u"DISPATCH"_s);
        t.field(u"ROUTED"_s).setBoolean(true);
        t.field(u"RECDATE"_s).setDate(QDate(2026, 3, 7));
        QVERIFY(t.post());
        t.selectTag(u"RTDISPR"_s);
        QVERIFY(t.first());
        QCOMPARE(t.locate(field, value, fromNext), found != 0);
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), found != 0 ? found : 1);
        // Find Next goes on from the record found, never finding it again;
        // after the last match it finds nothing and stays there.
        QList<qint64> nextMatches;
        for (int i = 0; i < 10 && t.locate(field, value, true); ++i)
            nextMatches << t.field(u"FAXID"_s).asInteger();
        QCOMPARE(nextMatches, further);
        const qint64 last = further.isEmpty() ? (found != 0 ? found : 1) : further.last();
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), last);
    }

    // Records served from a run read ahead still move and change in place.
    void editInsideARunReadAhead()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        for (int i = 1; i <= 5; ++i)
            addFax(t, i, u"A"_s);
        t.selectTag(u"RTDISPR"_s);
        for (int run = 0; run < 2; ++run)
            QCOMPARE(ids(t), (QList<qint64>{1, 2, 3, 4, 5}));
        QVERIFY(t.first());
        QVERIFY(t.next());
        QVERIFY(t.next()); // fax 3
        t.edit();
        t.field(u"STATUS"_s).setString(u"D"_s); // purged: it leaves the order
        QVERIFY(t.post());
        QVERIFY(t.next()); // on from where fax 3 stood
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 4);
        QVERIFY(t.first());
        QVERIFY(t.next()); // fax 2
        t.edit();
        t.field(u"STATUS"_s).setString(u"B"_s);
        QVERIFY(t.post());
        QVERIFY(!t.next()); // fax 2 now sorts after every new fax
        QVERIFY(t.prior());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 2);
        QCOMPARE(ids(t), (QList<qint64>{1, 4, 5, 2}));
    }

    // The table object stands on fax 5 of RTDISPND (new faxes 8..1, newest
    // first), reached through the read-ahead; someone else then moves fax 5
    // out of its place. A move goes on from where fax 5 stood when it was
    // read, not from its new place or from another record's key.
    void moveAfterOthersMovedTheCurrentRecord_data()
    {
        QTest::addColumn<bool>("sameDatabase");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QList<qint64>>("expected"); // the faxes the moves reach, to the end
        struct Change
        {
            QString status;
            const char* what;
            QList<qint64> after;
        };
        const QList<Change> changes{
            {u"C"_s, "marks it deleted", {4, 3, 2, 1}},
            {u"D"_s, "purges it", {4, 3, 2, 1}},
            // Fax 5 now sorts after every new fax: the moves meet it there.
            {u"B"_s, "dispatches it", {4, 3, 2, 1, 5}},
        };
        for (bool same : {true, false}) {
            const char* who = same ? "another table object" : "another workstation";
            for (const Change& c : changes) {
                QTest::addRow("%s %s, next", who, c.what) << same << c.status << true << c.after;
                QTest::addRow("%s %s, prior", who, c.what)
                    << same << c.status << false << QList<qint64>{6, 7, 8};
            }
        }
    }
    void moveAfterOthersMovedTheCurrentRecord()
    {
        QFETCH(bool, sameDatabase);
        QFETCH(QString, status);
        QFETCH(bool, forward);
        QFETCH(QList<qint64>, expected);
        Table t(db(), u"FAXMN"_s);
        t.open();
        for (int i = 1; i <= 8; ++i)
            addFax(t, i, u"A"_s);
        t.selectTag(u"RTDISPND"_s);
        // Two runs over the records teach the table to read them all at once.
        for (int run = 0; run < 2; ++run)
            QCOMPARE(ids(t), (QList<qint64>{8, 7, 6, 5, 4, 3, 2, 1}));
        QVERIFY(t.first());
        for (int i = 0; i < 3; ++i)
            QVERIFY(t.next());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 5);

        Engine otherEngine;
        std::unique_ptr<Database> otherDb;
        if (!sameDatabase)
            otherDb = m_t->openAnother(otherEngine);
        Table o(sameDatabase ? db() : *otherDb, u"FAXMN"_s);
        o.open();
        o.selectTag(u"FAXID"_s);
        QVERIFY(o.seek(5));
        o.edit();
        o.field(u"STATUS"_s).setString(status);
        QVERIFY(o.post());
        if (!sameDatabase)
            QTest::qWait(300); // what another workstation wrote shows within moments

        QList<qint64> reached;
        for (int i = 0; i < 10 && (forward ? t.next() : t.prior()); ++i)
            reached << t.field(u"FAXID"_s).asInteger();
        QCOMPARE(reached, expected);
        QVERIFY(forward ? t.eof() : t.bof());
    }

    // What a move costs when the read-ahead cannot serve it: one statement,
    // one round trip on the server. The embedded engine reads the ties of a
    // key apart from the higher keys (no round trip there).
    void eachMoveIsOneStatement_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("embedded"); // statements on the embedded engine
        QTest::newRow("first") << u"RTDISP"_s << u"first"_s << 1;
        QTest::newRow("last") << u"RTDISP"_s << u"last"_s << 1;
        QTest::newRow("next on a text tag") << u"RTDISP"_s << u"next"_s << 2;
        QTest::newRow("prior on a text tag") << u"RTDISP"_s << u"prior"_s << 2;
        QTest::newRow("next on a numeric tag") << u"FAXID"_s << u"next"_s << 2;
        QTest::newRow("next in record-number order") << QString() << u"next"_s << 1;
        QTest::newRow("next after a post") << u"RTDISP"_s << u"post, next"_s << 2;
        QTest::newRow("next after another object moved the record") << u"RTDISP"_s << u"moved, next"_s << 2;
        QTest::newRow("seek of a text key") << u"RTDISP"_s << u"seek"_s << 1;
        QTest::newRow("seek of a numeric key") << u"FAXID"_s << u"seek"_s << 1;
        QTest::newRow("find next") << u"RTDISP"_s << u"find next"_s << 2;
    }
    void eachMoveIsOneStatement()
    {
        QFETCH(QString, tag);
        QFETCH(QString, move);
        QFETCH(int, embedded);
        {
            Table t(db(), u"FAXMN"_s);
            t.open();
            for (int i = 1; i <= 6; ++i)
                addFax(t, i, u"A"_s, u"S%1"_s.arg(i));
        }
        // Statements are prepared once per connection: a first table object
        // prepares them, a second one is measured.
        auto cost = [&] {
            Table t(db(), u"FAXMN"_s);
            t.open();
            t.selectTag(tag);
            if (move == u"prior"_s)
                t.last();
            else if (move != u"first"_s && move != u"last"_s && move != u"seek"_s)
                t.first();
            if (move == u"post, next"_s) {
                t.edit();
                t.field(u"SENDER"_s).setString(u"EDITED"_s);
                t.post();
            } else if (move == u"moved, next"_s) {
                Table o(db(), u"FAXMN"_s);
                o.open();
                o.selectTag(u"FAXID"_s);
                o.seek(6);
                o.edit();
                o.field(u"STATUS"_s).setString(u"C"_s);
                o.post();
            }
            const quint64 before = db().statementsRun();
            bool found = false;
            if (move == u"first"_s)
                found = t.first();
            else if (move == u"last"_s)
                found = t.last();
            else if (move == u"prior"_s)
                found = t.prior();
            else if (move == u"seek"_s)
                found = tag == u"FAXID"_s ? t.seek(4) : t.seek(u"A9999999995"_s);
            else if (move == u"find next"_s)
                found = t.locate(u"SENDER"_s, u"s"_s, true);
            else
                found = t.next();
            const quint64 statements = db().statementsRun() - before;
            if (!found)
                return -1;
            return int(statements);
        };
        cost();
        QCOMPARE(cost(), TestDb::usePostgres() ? 1 : embedded);
    }

    // A table object told to read only some fields still gives every field
    // of the record it stands on: the others cost one read when asked for.
    void namedFieldsRead_data()
    {
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("statements"); // to give the field, after the seek
        QTest::newRow("a named field") << QStringList{u"STATUS"_s} << u"STATUS"_s << u"O"_s << 0;
        QTest::newRow("a field not named") << QStringList{u"STATUS"_s} << u"REMOTE"_s << u"b@x.org"_s << 1;
        QTest::newRow("none named") << QStringList{} << u"WAVFILE"_s << u"bell.wav"_s << 1;
        QTest::newRow("a memo is read when asked, named or not")
            << QStringList{u"NOTES"_s} << u"NOTES"_s << u"line 1\r\nline 2"_s << 1;
    }
    void namedFieldsRead()
    {
        QFETCH(QStringList, named);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QFETCH(int, statements);
        const bool memo = field == u"NOTES"_s;
        const QString alias = memo ? u"FAXRT"_s : u"FAXEE"_s;
        {
            Table w(db(), alias);
            w.open();
            for (const QString& login : {u"ANN"_s, u"BOB"_s, u"CAT"_s}) {
                w.append();
                w.field(u"SHORTN"_s).setString(login);
                w.field(u"STATUS"_s).setString(login == u"BOB"_s ? u"O"_s : u"I"_s);
                if (memo) {
                    w.field(u"NOTES"_s).setString(login == u"BOB"_s ? expected : login);
                } else {
                    w.field(u"REMOTE"_s).setString(login == u"BOB"_s ? expected : login);
                    w.field(u"WAVFILE"_s).setString(login == u"BOB"_s ? expected : login);
                }
                QVERIFY(w.post());
            }
        }
        Table t(db(), alias);
        t.open();
        t.selectTag(memo ? u"FAXID"_s : u"SHORTN"_s);
        t.readFields(named);
        if (memo) {
            QVERIFY(t.first());
            QVERIFY(t.next());
        } else {
            QVERIFY(t.seek(u"BOB"_s));
        }
        const quint64 before = db().statementsRun();
        QCOMPARE(t.text(field), expected);
        QCOMPARE(int(db().statementsRun() - before), statements);
        QCOMPARE(t.text(field), expected); // read once for the record
        QCOMPARE(int(db().statementsRun() - before), statements);
        // The next record's own value, not the one read for this record.
        QVERIFY(t.next());
        QCOMPARE(t.text(field), field == u"STATUS"_s ? u"I"_s : u"CAT"_s);
        QVERIFY_THROWS_EXCEPTION(DbError, t.readFields({u"NOSUCH"_s}));
    }

    // Naming fields on a record, and an edit of a record read in part: the
    // post writes what was changed and leaves the fields never read alone.
    void editOfARecordReadInPart()
    {
        {
            Table w(db(), u"FAXEE"_s);
            w.open();
            w.append();
            w.field(u"SHORTN"_s).setString(u"BOB"_s);
            w.field(u"STATUS"_s).setString(u"O"_s);
            w.field(u"REMOTE"_s).setString(u"b@x.org"_s);
            w.field(u"WAVFILE"_s).setString(u"bell.wav"_s);
            QVERIFY(w.post());
        }
        Table t(db(), u"FAXEE"_s);
        t.open();
        t.selectTag(u"SHORTN"_s);
        t.readFields({u"STATUS"_s});
        QVERIFY(t.seek(u"BOB"_s));
        // Named now, read by the moves from now on; this record has not read it.
        t.readFields({u"STATUS"_s, u"REMOTE"_s});
        QCOMPARE(t.text(u"REMOTE"_s), u"b@x.org"_s);
        t.edit();
        t.field(u"STATUS"_s).setString(u"I"_s);
        QCOMPARE(t.text(u"WAVFILE"_s), u"bell.wav"_s);
        QVERIFY(t.post());

        Table check(db(), u"FAXEE"_s);
        check.open();
        QVERIFY(check.first());
        QCOMPARE(check.text(u"STATUS"_s), u"I"_s);
        QCOMPARE(check.text(u"REMOTE"_s), u"b@x.org"_s);
        QCOMPARE(check.text(u"WAVFILE"_s), u"bell.wav"_s);
        QCOMPARE(t.text(u"REMOTE"_s), u"b@x.org"_s);
    }

    void anotherWorkstationsChangesShowOnReread()
    {
        Table t(db(), u"FAXMN"_s);
        t.open();
        addFax(t, 1, u"A"_s);
        Engine otherEngine;
        auto other = m_t->openAnother(otherEngine);
        Table o(*other, u"FAXMN"_s);
        o.open();
        o.first();
        o.edit();
        o.field(u"STATUS"_s).setString(u"B"_s);
        QVERIFY(o.post());
        t.refresh();
        QCOMPARE(t.text(u"STATUS"_s), u"B"_s);
    }

    // An append under a guard is stored only while the guard's record
    // holds; otherwise nothing is written and the caller hears why.
    void guardedAppend_data()
    {
        QTest::addColumn<QString>("faxStatus"); // of the guard's fax; empty: no such record
        QTest::addColumn<bool>("marked");       // the fax record carries the deletion mark
        QTest::addColumn<bool>("stored");
        QTest::newRow("fax dispatched") << u"B"_s << false << true;
        QTest::newRow("fax deleted") << u"C"_s << false << true;
        QTest::newRow("fax purged") << u"D"_s << false << false;
        QTest::newRow("fax record marked") << u"B"_s << true << false;
        QTest::newRow("no such fax record") << QString() << false << false;
    }
    void guardedAppend()
    {
        QFETCH(QString, faxStatus);
        QFETCH(bool, marked);
        QFETCH(bool, stored);
        qint64 recno = 99;
        if (!faxStatus.isEmpty()) {
            Table fax(db(), u"FAXMN"_s);
            fax.open();
            addFax(fax, 7, faxStatus);
            recno = fax.recNo();
            if (marked)
                fax.markDeleted();
        }
        Table copies(db(), u"FAXRT"_s);
        copies.open();
        copies.setAppendGuard(RowGuard{u"FAXMN"_s, recno, u"STATUS"_s, u"D"_s, u"the fax is gone"_s});
        copies.append();
        copies.field(u"FAXID"_s).setInteger(7);
        copies.field(u"SHORTN"_s).setString(u"ANN"_s);
        copies.field(u"PRINTCNT"_s).setInteger(3);
        if (stored) {
            QVERIFY(copies.post());
            QVERIFY(copies.recNo() > 0);
            QCOMPARE(copies.field(u"SHORTN"_s).asString(), u"ANN"_s);
            Table check(db(), u"FAXRT"_s);
            check.open();
            QVERIFY(check.first());
            QCOMPARE(check.field(u"PRINTCNT"_s).asInteger(), 3);
            QCOMPARE(check.field(u"FAXID"_s).asInteger(), 7);
        } else {
            try {
                copies.post();
                QFAIL("the append went through a broken guard");
            } catch (const DbError& e) {
                QCOMPARE(e.code(), DbError::GuardFailed);
                QCOMPARE(e.message(), u"the fax is gone"_s);
            }
            QCOMPARE(copies.state(), Table::State::Insert);
            copies.cancel();
            QVERIFY(!copies.first());
        }
    }

    // A record locked inside a transaction reads as stored; outside one, or
    // for a record that is not there, there is nothing to lock.
    void lockRecordReadsUnderTheLock()
    {
        Table fax(db(), u"FAXMN"_s);
        fax.open();
        addFax(fax, 7, u"C"_s, u"ACME"_s);
        const qint64 recno = fax.recNo();
        QVERIFY_THROWS_EXCEPTION(DbError, db().lockRecord(u"FAXMN"_s, recno, {u"STATUS"_s}));
        std::optional<QVariantList> found;
        std::optional<QVariantList> missing;
        db().transaction([&] {
            found = db().lockRecord(u"FAXMN"_s, recno, {u"STATUS"_s, u"SENDER"_s, u"FAXID"_s});
            missing = db().lockRecord(u"FAXMN"_s, recno + 1, {u"STATUS"_s});
        });
        QVERIFY(found);
        QCOMPARE(found->size(), 3);
        QCOMPARE(found->at(0).toString(), u"C"_s);
        QCOMPARE(found->at(1).toString(), u"ACME"_s);
        QCOMPARE(found->at(2).toLongLong(), 7);
        QVERIFY(!missing);
    }

    // What the user is told of a failed statement is the engine's message,
    // on one line and without SQL; the statement goes with it for a log.
    void failureKeepsTheStatementApart_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("table gone") << false;
        QTest::newRow("database full") << true;
    }
    void failureKeepsTheStatementApart()
    {
        QFETCH(bool, fullDisk);
        if (fullDisk && TestDb::usePostgres())
            QSKIP("a full disk is played by the embedded engine's page limit");
        Table t(db(), u"FAXIMG"_s);
        t.open();
        if (fullDisk) {
            QSqlQuery q(db().connection());
            QVERIFY(q.exec(u"PRAGMA page_count"_s) && q.next());
            const qint64 pages = q.value(0).toLongLong();
            q.finish();
            QVERIFY(q.exec(u"PRAGMA max_page_count = %1"_s.arg(pages)));
        } else {
            db().exec(u"DROP TABLE \"FAXIMG\""_s);
        }
        t.append();
        t.field(u"FAXNAME"_s).setString(u"F1.001"_s);
        t.field(u"IMAGE"_s).setBytes(QByteArray(64 * 1024, 'x'));
        try {
            t.post();
            QFAIL("the append was stored");
        } catch (const DbError& e) {
            QVERIFY2(!e.message().contains(u'\n'), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(u"INSERT"_s), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(u"Unable to"_s), qPrintable(e.message()));
            QVERIFY(e.statement().startsWith(u"INSERT INTO \"FAXIMG\""_s));
            if (fullDisk)
                QCOMPARE(e.message(), u"database or disk is full"_s);
            QVERIFY(!e.logText().contains(u'\n'));
            QVERIFY(e.logText().contains(u"[statement: INSERT INTO"_s));
        }
    }
};

QTEST_GUILESS_MAIN(TestTable)
#include "TestTable.moc"
