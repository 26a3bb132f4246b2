/*
 * Runs Purge over faxes in different states and compares the stored faxes, copies and pages with
 * what should be left. A purge moves a deleted fax and its copies from "C" to "D", marks its page
 * records and empties their images; other faxes must stay as they are. Each run works on the
 * fixture's list, page table, flags and recording UI, and checkCleanUp() then verifies that these
 * were released. Hooks set before run() let a test look in, or refuse a lock, just ahead of a
 * chosen write.
 */
#include "FakePlatform.h"
#include "LifeCycleFixture.h"
#include "ListRefresh.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

// The purge of faxes marked deleted, once per engine. Faxes:
//   10 new, one page, one copy;          50 dispatched, one page, one copy;
//   20 deleted, 3 pages, copies ANN (viewed) and BOB (deleted);
//   30 deleted, PAGES 0 though a page record of its name exists, only its
//      forced-deletion record;
//   40 deleted, 3 pages of which page 2 is missing, one copy.
class TestPurge : public SiteTest
{
    Q_OBJECT

private:
    std::unique_ptr<Table> m_list;
    std::unique_ptr<Table> m_pages;
    RecordingUi m_ui;
    ListRefresh m_flags;

    // Every call gives a fresh object whose count of purged faxes belongs to its own run, while
    // the tables and flags are shared with the fixture.
    std::unique_ptr<Purge> makePurge()
    {
        return std::make_unique<Purge>(m_t->db(), *m_list, *m_pages, m_flags, m_boxes, m_sound, m_ui);
    }

    // "name:marked:image" of every page record, in record order.
    QStringList pages()
    {
        QStringList out;
        // The image is reduced to two words, "0" for an emptied one and "image" for other content,
        // so the expectations do not depend on its bytes.
        for (const Record& r : m_data->records(u"FAXIMG"_s))
            out << r.value(u"FAXNAME"_s) + u':' + r.value(u"DELMARK_"_s) + u':' +
                       (r.value(u"IMAGE"_s) == u"0"_s ? u"0"_s : u"image"_s);
        return out;
    }
    QStringList copyStatuses(qint64 faxId)
    {
        QStringList out;
        for (const Record& r : m_data->copiesOf(faxId))
            out << r.value(u"STATUS"_s);
        return out;
    }
    // filter() looks for the text anywhere in the entry, so the dot matters: "FX60." is not found
    // in "FX600.001".
    QStringList pagesOf(qint64 faxId) { return pages().filter(u"FX%1."_s.arg(faxId)); }

    // Compares the complete recordings, so it holds for one run on a fresh m_ui. A second run
    // would add its own entries and needs a new RecordingUi first.
    void checkCleanUp()
    {
        QCOMPARE(m_ui.purgeImages, QList<bool>{false});
        QCOMPARE(m_ui.statuses, (QStringList{u"Purging deleted faxes..."_s, QString()}));
        QCOMPARE(m_ui.cursors, (QList<bool>{true, false}));
        QVERIFY(!m_flags.listBusy);
        QVERIFY(!m_flags.timerGuard);
        QVERIFY(!m_list->controlsDisabled());
        QCOMPARE(m_list->field(u"FAXID"_s).asInteger(), 10);
        // Browse means that no edit of a page record was left open.
        QCOMPARE(m_pages->state(), Table::State::Browse);
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        setUpSite();
        m_ui = RecordingUi();
        m_flags = ListRefresh();

        m_data->addFax(10, u"A"_s, 1);
        m_data->addPage(u"FX10.001"_s);
        m_data->addCopy(10, u"ANN"_s, u"A"_s);
        m_data->addFax(20, u"C"_s, 3);
        for (const char* p : {"FX20.001", "FX20.002", "FX20.003"})
            m_data->addPage(QString::fromLatin1(p));
        m_data->addCopy(20, u"ANN"_s, u"B"_s);
        m_data->addCopy(20, u"BOB"_s, u"C"_s);
        m_data->addFax(30, u"C"_s, 0);
        // Recorded despite the page count of 0, to show that the count decides and not the
        // existence of the record.
        m_data->addPage(u"FX30.001"_s);
        m_data->addCopy(30, u"DISPATCH1"_s, u"C"_s);
        m_data->addFax(40, u"C"_s, 3);
        m_data->addPage(u"FX40.001"_s);
        // Page 2 is left out on purpose; the purge has to get past the gap to page 3.
        m_data->addPage(u"FX40.003"_s);
        m_data->addCopy(40, u"CAROL"_s, u"A"_s);
        m_data->addFax(50, u"B"_s, 1);
        m_data->addPage(u"FX50.001"_s);
        m_data->addCopy(50, u"ANN"_s, u"B"_s);

        m_list = openList();
        m_pages = openPages();
    }
    void cleanup()
    {
        // Both tables go before the site they were opened on.
        m_pages.reset();
        m_list.reset();
        tearDownSite();
    }

    // The number is padded to at least three digits and not cut: 7 gives "007" and 1000 stays
    // "1000".
    void pageName_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("page 1") << 1 << u"FAX9.001"_s;
        QTest::newRow("page 7") << 7 << u"FAX9.007"_s;
        QTest::newRow("page 1000 has four digits") << 1000 << u"FAX9.1000"_s;
    }
    void pageName()
    {
        QFETCH(int, page);
        QFETCH(QString, name);
        QCOMPARE(Purge::pageName(u"FAX9"_s, page), name);
    }

    // Each row runs the whole purge and then looks at one fax, so the number purged is the same in
    // all rows.
    void purge_data()
    {
        QTest::addColumn<qint64>("faxId");
        QTest::addColumn<QString>("faxStatus");
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("3 pages and 2 copies")
            << qint64(20) << u"D"_s << QStringList{u"D"_s, u"D"_s}
            << QStringList{u"FX20.001:1:0"_s, u"FX20.002:1:0"_s, u"FX20.003:1:0"_s};
        // With a count of 0 no page lies within the bound, so the record keeps its image and stays
        // unmarked although the fax itself becomes "D".
        QTest::newRow("forced-deletion record only, PAGES 0")
            << qint64(30) << u"D"_s << QStringList{u"D"_s} << QStringList{u"FX30.001:0:image"_s};
        QTest::newRow("page 2 missing") << qint64(40) << u"D"_s << QStringList{u"D"_s}
                                        << QStringList{u"FX40.001:1:0"_s, u"FX40.003:1:0"_s};
        QTest::newRow("new fax untouched")
            << qint64(10) << u"A"_s << QStringList{u"A"_s} << QStringList{u"FX10.001:0:image"_s};
        QTest::newRow("dispatched fax untouched")
            << qint64(50) << u"B"_s << QStringList{u"B"_s} << QStringList{u"FX50.001:0:image"_s};
    }
    void purge()
    {
        QFETCH(qint64, faxId);
        QFETCH(QString, faxStatus);
        QFETCH(QStringList, copies);
        QFETCH(QStringList, pages);
        auto purge = makePurge();
        QCOMPARE(purge->run(), Purge::Result::Completed);
        // Faxes 20, 30 and 40 are the ones in "C".
        QCOMPARE(purge->purged(), 3);
        QCOMPARE(m_data->fax(faxId).value(u"STATUS"_s), faxStatus);
        QCOMPARE(copyStatuses(faxId), copies);
        QCOMPARE(pagesOf(faxId), pages);
        // The fax and copy records stay as history.
        QCOMPARE(m_data->records(u"FAXMN"_s).size(), 5);
        // One copy each for 10, 30, 40 and 50 and two for 20 make six: the purge changes their
        // status but removes none.
        QCOMPARE(m_data->records(u"FAXRT"_s).size(), 6);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{u"Purge deleted faxes from Dorvex system?"_s});
        QCOMPARE(m_sound.defaultBeeps, 1);
        checkCleanUp();
    }

    // The page count only bounds the pages: the purge walks the page
    // records there are, so a count of 2^31 - 1 (once an int loop up to a
    // 64-bit number) costs no more than three records, and a count below
    // the records leaves the later ones alone.
    void pageCountBoundsTheRecords_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QStringList>("pages");
        // Page 4 lies within this bound and is purged with the others; in the row below, with a
        // bound of 2, it keeps its image.
        QTest::newRow("2^31 - 1 pages, 1, 2 and 4 recorded")
            << qint64(2147483647) << QStringList{u"FX60.001:1:0"_s, u"FX60.002:1:0"_s, u"FX60.004:1:0"_s};
        QTest::newRow("2 pages, 1, 2 and 4 recorded")
            << qint64(2) << QStringList{u"FX60.001:1:0"_s, u"FX60.002:1:0"_s, u"FX60.004:0:image"_s};
    }
    void pageCountBoundsTheRecords()
    {
        QFETCH(qint64, count);
        QFETCH(QStringList, pages);
        m_data->addFax(60, u"C"_s, 1);
        for (const char* p : {"FX60.001", "FX60.002", "FX60.004"})
            m_data->addPage(QString::fromLatin1(p));
        // Another fax whose name begins with this one's is not its page.
        m_data->addFax(600, u"A"_s, 1);
        m_data->addPage(u"FX600.001"_s);
        // Replaces the count of 1 given above. It is written as SQL text, so the full value
        // reaches the record.
        m_t->db().exec(u"UPDATE \"FAXMN\" SET \"PAGES\" = %1 WHERE \"FAXID\" = 60"_s.arg(count));
        auto purge = makePurge();
        QCOMPARE(purge->run(), Purge::Result::Completed);
        // Fax 60 joins 20, 30 and 40; fax 600 is "A" and does not count.
        QCOMPARE(purge->purged(), 4);
        QCOMPARE(m_data->fax(60).value(u"STATUS"_s), u"D"_s);
        QCOMPARE(pagesOf(60), pages);
        QCOMPARE(pagesOf(600), QStringList{u"FX600.001:0:image"_s});
        QCOMPARE(m_pages->state(), Table::State::Browse);
    }

    // The run's two table objects belong to the window object given while
    // the run lasts, and are gone with it.
    void tablesBelongToTheOwnerForTheRun()
    {
        QObject owner;
        QStringList during;
        auto purge = makePurge();
        purge->setTableOwner(&owner);
        purge->setBeforeWrite([&](const QString&) {
            // Taken at the first write and not again, while the run's tables are open.
            if (during.isEmpty()) {
                for (const Table* t : owner.findChildren<Table*>())
                    during << t->objectName() + u' ' + t->def().alias;
                // Sorted, so the order in which the tables were created does not matter.
                during.sort();
            }
        });
        QCOMPARE(purge->run(), Purge::Result::Completed);
        QCOMPARE(during, (QStringList{u"FaxMain FAXMN"_s, u"FaxRT FAXRT"_s}));
        // The Purge object still exists here, so the tables end with the run and not with the
        // object.
        QVERIFY(owner.findChildren<Table*>().isEmpty());
    }

    void noDeletedFaxes()
    {
        m_t->db().exec(u"UPDATE \"FAXMN\" SET \"STATUS\" = 'B' WHERE \"STATUS\" = 'C'"_s);
        const QStringList before = pages();
        auto purge = makePurge();
        QCOMPARE(purge->run(), Purge::Result::Completed);
        // The question comes before the search for deleted faxes, so it is asked even when there
        // are none.
        QCOMPARE(m_boxes.calls.size(), 1);
        QCOMPARE(purge->purged(), 0);
        QCOMPARE(pages(), before);
        checkCleanUp();
    }

    void emptyFaxIdEndsTheLoop()
    {
        // A deleted fax with id 0 ends the walk when it is met. It comes ahead of 20, 30 and 40,
        // so none of these is purged, and yet the run counts as completed.
        m_data->addFax(0, u"C"_s, 1);
        auto purge = makePurge();
        QCOMPARE(purge->run(), Purge::Result::Completed);
        QCOMPARE(purge->purged(), 0);
        for (qint64 id : {0, 20, 30, 40})
            QCOMPARE(m_data->fax(id).value(u"STATUS"_s), u"C"_s);
        QCOMPARE(pagesOf(20),
                 (QStringList{u"FX20.001:0:image"_s, u"FX20.002:0:image"_s, u"FX20.003:0:image"_s}));
    }

    void skipped_data()
    {
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<int>("boxes");
        QTest::newRow("pressed during a refresh: only the beep") << true << 0;
        QTest::newRow("answered No") << false << 1;
    }
    void skipped()
    {
        QFETCH(bool, refreshing);
        QFETCH(int, boxes);
        // Plays a list refresh that is under way. The purge must then stop before the question, so
        // the queued No goes unused.
        m_flags.timerGuard = refreshing;
        m_boxes.answers = {MessageBoxes::Answer::No};
        auto purge = makePurge();
        QCOMPARE(purge->run(), Purge::Result::Skipped);
        QCOMPARE(m_sound.defaultBeeps, 1);
        QCOMPARE(m_boxes.calls.size(), boxes);
        // The guard is the refresh's while it runs, and free after No.
        QCOMPARE(m_flags.timerGuard, refreshing);
        QVERIFY(m_ui.statuses.isEmpty());
        QCOMPARE(m_data->fax(20).value(u"STATUS"_s), u"C"_s);
    }

    void copyTableMissing()
    {
        m_t->db().exec(u"DROP TABLE \"FAXRT\""_s);
        auto purge = makePurge();
        // A copy table that cannot be opened is reported in a box and through the result, whereas
        // a lock refused at every attempt leaves run() as a DbError.
        QCOMPARE(purge->run(), Purge::Result::Failed);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error),
                 QStringList{u"Error opening FaxRT clone for Purge operation."_s});
        QCOMPARE(m_data->fax(20).value(u"STATUS"_s), u"C"_s);
        QCOMPARE(pagesOf(20),
                 (QStringList{u"FX20.001:0:image"_s, u"FX20.002:0:image"_s, u"FX20.003:0:image"_s}));
        QCOMPARE(m_t->engine().errorCode(), 0);
        checkCleanUp();
    }

    // A lock refused at any write of a fax starts that fax afresh; refused at
    // every attempt it ends the purge with the error, the fax left whole as
    // it was, and the next purge purges it.
    void lockRefusedAtAWrite_data()
    {
        QTest::addColumn<QString>("table");
        // Each page takes two writes, the image and then the deletion mark. Page 1 uses writes 1
        // and 2, so page 2 has its image at 3 and its mark at 4.
        QTest::addColumn<int>("write"); // the n-th write to that table is refused
        QTest::addColumn<int>("refusals");
        for (int refusals : {1, Database::LockAttempts}) {
            const QByteArray times = refusals == 1 ? "once" : "every attempt";
            QTest::addRow("second copy, %s", times.constData()) << u"FAXRT"_s << 2 << refusals;
            QTest::addRow("second page, %s", times.constData()) << u"FAXIMG"_s << 3 << refusals;
            QTest::addRow("deletion mark of the second page, %s", times.constData())
                << u"FAXIMG"_s << 4 << refusals;
            QTest::addRow("fax record, %s", times.constData()) << u"FAXMN"_s << 1 << refusals;
        }
    }
    void lockRefusedAtAWrite()
    {
        QFETCH(QString, table);
        QFETCH(int, write);
        QFETCH(int, refusals);
        // Keeps counting through the repeated attempts, so the chosen number is met once. If the
        // second copy is refused at write 2, the new attempt starts at write 3 and does not arm
        // the refusal again.
        int writes = 0;
        auto purge = makePurge();
        purge->setBeforeWrite([&](const QString& alias) {
            if (alias == table && ++writes == write)
                m_t->db().refuseNextLocks(refusals);
        });
        const QStringList purgedPages{u"FX20.001:1:0"_s, u"FX20.002:1:0"_s, u"FX20.003:1:0"_s};
        if (refusals < Database::LockAttempts) {
            QCOMPARE(purge->run(), Purge::Result::Completed);
            QCOMPARE(purge->purged(), 3);
            QCOMPARE(m_data->fax(20).value(u"STATUS"_s), u"D"_s);
            QCOMPARE(copyStatuses(20), (QStringList{u"D"_s, u"D"_s}));
            QCOMPARE(pagesOf(20), purgedPages);
            checkCleanUp();
            return;
        }
        try {
            purge->run();
            QFAIL("the refused lock did not end the purge");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), Database::lockFailedMessage());
        }
        checkCleanUp();
        QCOMPARE(m_data->fax(20).value(u"STATUS"_s), u"C"_s);
        // The first copy had already been written when the second was refused, so its old status
        // shows that the whole fax was taken back.
        QCOMPARE(copyStatuses(20), (QStringList{u"B"_s, u"C"_s}));
        QCOMPARE(pagesOf(20),
                 (QStringList{u"FX20.001:0:image"_s, u"FX20.002:0:image"_s, u"FX20.003:0:image"_s}));
        // The error ends the run at fax 20, so the faxes after it are not reached.
        QCOMPARE(m_data->fax(30).value(u"STATUS"_s), u"C"_s);

        // The second run starts with the error code and the recordings of the failed one cleared.
        m_t->engine().setErrorCode(0);
        m_ui = RecordingUi();
        auto again = makePurge();
        QCOMPARE(again->run(), Purge::Result::Completed);
        // All three are counted again, so the failed run had completed none of them.
        QCOMPARE(again->purged(), 3);
        QCOMPARE(m_data->fax(20).value(u"STATUS"_s), u"D"_s);
        QCOMPARE(copyStatuses(20), (QStringList{u"D"_s, u"D"_s}));
        QCOMPARE(pagesOf(20), purgedPages);
        QCOMPARE(m_data->fax(40).value(u"STATUS"_s), u"D"_s);
    }
};

// Starts the tests with a core application and no GUI. The moc include below has to follow the
// class, whose definition it needs.
QTEST_GUILESS_MAIN(TestPurge)
#include "TestPurge.moc"
