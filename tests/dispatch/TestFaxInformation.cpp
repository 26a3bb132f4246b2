/*
 * Checks what FaxInformation, its copies model and runFaxInformation() do, without opening a
 * window. The fixture is set up before each data row; most tests place its list on a fax by record
 * number, build a FaxInformation over that list and compare copies, status and details with
 * expected values. The list is shared, not private to the object: navigate() moves the very list
 * the test reads back. So the list has to stand on the wanted fax before the FaxInformation is
 * made. The command test needs no fax and passes callbacks that record the state they see.
 */
#include "DbFormat.h"
#include "InfoFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// "LOGIN:STATUS" of each row the model shows.
QStringList rowsOf(FaxRouteModel& m)
{
    // Covers only the rows the model holds at the moment: with 26 copies and a capacity of 10 it
    // returns ten entries, so windowOfCopies() joins several results. Column 0 is the login,
    // giving entries such as "ANN:A".
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, 0).data().toString() + u':' + m.statusAt(r);
    return out;
}

// The four navigation buttons' states as "1101" (First, Prior, Next, Last).
QString enabledOf(const FaxInformation& info)
{
    // Counting from FirstFax to LastFax relies on the four enum values being consecutive and in
    // the order First, Prior, Next, Last. A new value between them would lengthen the string and
    // break the expected states.
    QString s;
    for (int b = FaxInformation::FirstFax; b <= FaxInformation::LastFax; ++b)
        s += info.isEnabled(FaxInformation::Button(b)) ? u'1' : u'0';
    return s;
}

} // namespace

// What the information window shows of a fax and how it steps through the
// list, without the window, once per engine.
class TestFaxInformation : public QObject
{
    Q_OBJECT

private:
    // Qt Test uses one object for all slots, so this fixture is shared and has to be renewed by
    // init() and cleanup() around each row.
    InfoFixture m_f;

private Q_SLOTS:
    // Runs before each data row, not just once per slot, so a row does not depend on where an
    // earlier one left the list.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_f.setUp();
    }
    // Also runs when a failed comparison has made the test slot return early.
    void cleanup() { m_f.tearDown(); }

    // The expected rows are written in sorted order because the test sorts what the model shows
    // before comparing.
    void copiesOfTheFax_data()
    {
        QTest::addColumn<qint64>("faxId");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("statusText");

        QTest::newRow("new fax never dispatched") << qint64(10) << QStringList{} << u"New"_s;
        QTest::newRow("copies in every state, neighbours' copies left out")
            << qint64(20) << QStringList{u"ANN:A"_s, u"BOB:B"_s, u"CAROL:C"_s, u"DAVE:D"_s}
            << u"Dispatched"_s;
        QTest::newRow("deleted before dispatch")
            << qint64(40) << QStringList{u"DISPATCH1:C"_s} << u"Deleted"_s;
    }
    void copiesOfTheFax()
    {
        QFETCH(qint64, faxId);
        QFETCH(QStringList, rows);
        QFETCH(QString, statusText);
        // The record number is looked up by fax ID, and the move comes first because the
        // FaxInformation made next shows the fax the list stands on.
        QVERIFY(m_f.list->goTo(m_f.recno[faxId]));
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        // The tester checks the model against Qt's rules for item models and reports a breach as a
        // failure of this test.
        QAbstractItemModelTester tester(&info.copies(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList shown = rowsOf(info.copies());
        // Sorting leaves the order of the copies out of the test; only the set of logins and
        // states counts.
        shown.sort();
        QCOMPARE(shown, rows);
        QCOMPARE(info.status().text, statusText);
        QCOMPARE(info.details().faxId, QString::number(faxId));
    }

    void forcedDeletionRecordReadsAsTheRouter()
    {
        QVERIFY(m_f.list->goTo(m_f.recno[40]));
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        FaxRouteModel& m = info.copies();
        QCOMPARE(m.rowCount(), 1);
        // Finds the column by field name, so reordering the columns does not break the test. An
        // absent field gives a text that fails the comparison instead of reading a wrong cell.
        const auto text = [&](const QString& field) {
            for (int c = 0; c < FaxRouteModel::columns().size(); ++c) {
                if (FaxRouteModel::columns()[c].field == field)
                    return m.index(0, c).data().toString();
            }
            return u"no such column"_s;
        };
        QCOMPARE(text(u"SHORTN"_s), u"DISPATCH1"_s);
        QCOMPARE(text(u"LONGN"_s), u"Dorvex ROUTER"_s);
        QCOMPARE(text(u"DELETED"_s), DbFormat::dateText(QDate::currentDate()));
        QCOMPARE(m.index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
                 ListColours::toColor(InfoFixture::colours().deletedBack));
    }

    // Each cell takes its copy's colours; a purged copy keeps the grid's.
    void rowColours_data()
    {
        // A value of -1 in the colour columns means that the model must give no colour at all.
        QTest::addColumn<QString>("login");
        QTest::addColumn<qint64>("back");
        QTest::addColumn<qint64>("text");
        const ListColours c = InfoFixture::colours();
        QTest::newRow("unread") << u"ANN"_s << c.newBack << c.newText;
        QTest::newRow("viewed") << u"BOB"_s << c.dispatchedBack << c.dispatchedText;
        QTest::newRow("deleted") << u"CAROL"_s << c.deletedBack << c.deletedText;
        QTest::newRow("purged: the grid's own") << u"DAVE"_s << qint64(-1) << qint64(-1);
    }
    void rowColours()
    {
        QFETCH(QString, login);
        QFETCH(qint64, back);
        QFETCH(qint64, text);
        QVERIFY(m_f.list->goTo(m_f.recno[20]));
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        FaxRouteModel& m = info.copies();
        // The row is searched by login since the order of the copies is not assumed. It stays -1
        // if the login is missing, and the check after the loop stops the test before an invalid
        // index is used.
        int row = -1;
        for (int r = 0; r < m.rowCount(); ++r) {
            if (m.index(r, 0).data().toString() == login)
                row = r;
        }
        QVERIFY(row >= 0);
        for (int c = 0; c < m.columnCount(); ++c) {
            const QVariant b = m.index(row, c).data(Qt::BackgroundRole);
            const QVariant f = m.index(row, c).data(Qt::ForegroundRole);
            // An invalid variant, not some default colour, is what makes a view fall back on its
            // own palette.
            if (back < 0) {
                QVERIFY(!b.isValid());
                QVERIFY(!f.isValid());
            } else {
                QCOMPARE(b.value<QColor>(), ListColours::toColor(back));
                QCOMPARE(f.value<QColor>(), ListColours::toColor(text));
            }
        }
    }

    void statusLabel_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("back");
        QTest::addColumn<qint64>("fore");
        const ListColours c = InfoFixture::colours();
        QTest::newRow("new") << u"A"_s << u"New"_s << c.newBack << c.newText;
        QTest::newRow("dispatched") << u"B"_s << u"Dispatched"_s << c.dispatchedBack << c.dispatchedText;
        QTest::newRow("deleted") << u"C"_s << u"Deleted"_s << c.deletedBack << c.deletedText;
        QTest::newRow("purged, in the label's colours") << u"D"_s << u"Purged"_s << qint64(-1) << qint64(-1);
        QTest::newRow("unknown state shows nothing") << u"X"_s << QString() << qint64(-1) << qint64(-1);
    }
    void statusLabel()
    {
        QFETCH(QString, status);
        QFETCH(QString, text);
        QFETCH(qint64, back);
        QFETCH(qint64, fore);
        // The look depends only on the status letter and the colours passed in, so no fax or list
        // has to be prepared.
        const FaxInformation::StatusLook look = FaxInformation::statusLook(status, InfoFixture::colours());
        QCOMPARE(look.text, text);
        // A back of -1 expects an invalid colour, which lets the label keep its own; this covers
        // both the purged and the unknown state.
        QCOMPARE(look.back.isValid(), back >= 0);
        if (back >= 0) {
            QCOMPARE(look.back, ListColours::toColor(back));
            QCOMPARE(look.fore, ListColours::toColor(fore));
        }
    }

    void detailsOfTheListsFax()
    {
        QVERIFY(m_f.list->goTo(m_f.recno[20]));
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        const FaxInformation::Details d = info.details();
        QCOMPARE(d.faxId, u"20"_s);
        QCOMPARE(d.pages, u"3"_s);
        QCOMPARE(d.notes, u"Contract draft"_s);
        // The copy notes come with the row asked for, not with the fax.
        FaxRouteModel& m = info.copies();
        // Each row is asked for by its own index: BOB's must return his note with its CR LF line
        // break intact, the others an empty string.
        for (int r = 0; r < m.rowCount(); ++r)
            QCOMPARE(m.notesAt(r), m.index(r, 0).data().toString() == u"BOB"_s
                                       ? u"Please sign\r\nand return"_s
                                       : QString());
    }

    void noCurrentFaxShowsNothing()
    {
        // Declared first so that it is destroyed last: the table and the FaxInformation below both
        // work on this database.
        TestDb empty;
        empty.create();
        Table list(empty.db(), u"FAXMN"_s);
        list.open();
        list.selectTag(u"RTDISP"_s);
        // With this copy in the database, zero rows show that the model filters by fax and does
        // not fall back on whatever copies exist.
        SiteData(empty.db()).addCopy(5, u"ANN"_s, u"A"_s); // a copy of no fax in the list
        FaxInformation info(list, InfoFixture::colours(), false);
        QVERIFY(!info.hasFax());
        QCOMPARE(info.copies().rowCount(), 0);
        QCOMPARE(info.status().text, QString());
        QCOMPARE(info.details().faxId, QString());
        info.navigate(FaxInformation::NextFax); // no fax to step to, and no failure
        QCOMPARE(info.copies().rowCount(), 0);
    }

    // Only the rows that fit are read; the window moves over the copies of
    // the one fax and stops at both ends.
    void windowOfCopies()
    {
        // Adds U01 to U25 to the one copy, ERIN's, that fax 30 already has, which makes 26 in all.
        for (int i = 1; i <= 25; ++i)
            m_f.data->addCopy(30, u"U%1"_s.arg(i, 2, 10, QChar(u'0')), u"A"_s);
        QVERIFY(m_f.list->goTo(m_f.recno[30]));
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        FaxRouteModel& m = info.copies();
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // From here on the model holds at most ten rows, and scrollBy() shifts which ten of the 26
        // they are.
        m.setCapacity(10);
        QCOMPARE(m.rowCount(), 10);
        QStringList seen = rowsOf(m);
        QVERIFY(m.scrollBy(10));
        seen += rowsOf(m);
        // Asked to start at row 20, the window stops at 16 so that it stays full (26 - 10). Rows
        // 16 to 19 were already seen in the second window, hence the four skipped below: 10 + 10 +
        // 6 = 26.
        QVERIFY(m.scrollBy(10));
        QCOMPARE(m.rowCount(), 10);
        QVERIFY(m.atEnd());
        seen += rowsOf(m).mid(4); // the last window overlaps by four
        QVERIFY(!m.scrollBy(1));
        seen.sort();
        QCOMPARE(seen.size(), qsizetype(26));
        // removeDuplicates() returns how many entries it dropped; 0 together with the size of 26
        // means that no copy was missed or shown twice.
        QCOMPARE(seen.removeDuplicates(), qsizetype(0));
        QVERIFY(seen.contains(u"ERIN:A"_s));
        // Going back 30 from row 16 is cut off at row 0. It still counts as a move and returns
        // true, whereas the further step at the top returns false.
        QVERIFY(m.scrollBy(-30));
        QVERIFY(!m.atEnd());
        QCOMPARE(m.rowCount(), 10);
        QVERIFY(!m.scrollBy(-1));
    }

    // Presses of the navigation buttons from the list's first fax: after each,
    // the fax the list stands on and the buttons' states (First, Prior, Next,
    // Last as 1 enabled, 0 disabled).
    void navigation_data()
    {
        // The three lists run in parallel, one entry per press. The presses are Button values: 1
        // First, 2 Prior, 3 Next, 4 Last. The list's order is 10, 30, 20, 40, which is not the
        // order of the IDs.
        QTest::addColumn<QList<int>>("presses");
        QTest::addColumn<QList<qint64>>("faxIds");
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("prior on the first finds none and disables First and Prior")
            << QList<int>{2} << QList<qint64>{10} << QStringList{u"0011"_s};
        // Arriving at 40 with the third press leaves all buttons enabled. Only the fourth, which
        // finds no further fax, keeps the list on 40 and disables Next and Last.
        QTest::newRow("next to the end, once more finds none")
            << QList<int>{3, 3, 3, 3} << QList<qint64>{30, 20, 40, 40}
            << QStringList{u"1111"_s, u"1111"_s, u"1111"_s, u"1100"_s};
        // Last disables Next and Last at once, unlike reaching the same fax with Next; Prior then
        // enables all four again.
        QTest::newRow("last, then prior")
            << QList<int>{4, 2} << QList<qint64>{40, 20} << QStringList{u"1100"_s, u"1111"_s};
        QTest::newRow("first from the middle") << QList<int>{3, 3, 1} << QList<qint64>{30, 20, 10}
                                               << QStringList{u"1111"_s, u"1111"_s, u"0011"_s};
        // The first Prior arrives at 10 and disables nothing; the second finds no earlier fax and
        // turns off First and Prior.
        QTest::newRow("prior back to the first keeps them enabled")
            << QList<int>{3, 2, 2} << QList<qint64>{30, 10, 10}
            << QStringList{u"1111"_s, u"1111"_s, u"0011"_s};
    }
    void navigation()
    {
        QFETCH(QList<int>, presses);
        QFETCH(QList<qint64>, faxIds);
        QFETCH(QStringList, enabled);
        // The list is not moved first: the expected IDs count from the fax the fixture leaves it
        // on, which the next line confirms to be 10.
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        QCOMPARE(m_f.currentFaxId(), qint64(10));
        QCOMPARE(enabledOf(info), u"1111"_s); // also on the first fax
        // Attached after construction, so it counts only the signals that the presses cause.
        QSignalSpy moved(&info, &FaxInformation::faxChanged);
        for (int i = 0; i < presses.size(); ++i) {
            info.navigate(presses[i]);
            QCOMPARE(m_f.currentFaxId(), faxIds[i]);
            QCOMPARE(enabledOf(info), enabled[i]);
            // The copies, the status and the details follow the list.
            QCOMPARE(info.copies().faxId(), faxIds[i]);
            QCOMPARE(info.details().faxId, QString::number(faxIds[i]));
            // Only the text is compared, so empty colours are enough. The expected text comes from
            // the list's current row, which ties the shown status to the fax just reached.
            QCOMPARE(info.status().text, FaxInformation::statusLook(m_f.list->text(u"STATUS"_s), {}).text);
            // Each step must leave the list's controls enabled, also one that found no fax.
            QVERIFY(!m_f.list->controlsDisabled());
        }
        // One signal per press is expected, including presses that find no fax: four times Next
        // gives four signals although the list moves only three times.
        QCOMPARE(moved.size(), presses.size());
    }

    // The command around the window: the flags and texts while it is made
    // and shown, and after it, also when making or showing it fails.
    void command_data()
    {
        QTest::addColumn<bool>("listWasBusy");
        QTest::addColumn<int>("failAt"); // 0 none, 1 making the window, 2 showing it
        QTest::newRow("from the list") << false << 0;
        QTest::newRow("from the viewer, list busy already") << true << 0;
        QTest::newRow("making the window fails") << false << 1;
        QTest::newRow("showing fails, from the viewer") << true << 2;
    }
    void command()
    {
        QFETCH(bool, listWasBusy);
        QFETCH(int, failAt);
        ListRefresh flags;
        flags.listBusy = listWasBusy;
        RecordingUi ui;
        QStringList seen;
        // Notes the step, the busy flag and the latest status text, as in "make busy Loading...".
        // The entry is added before the throw, so a failing step is recorded too.
        const auto step = [&](int at, const QString& name) {
            seen << name + (flags.listBusy ? u" busy"_s : u" idle"_s) + u' ' + ui.statuses.last();
            if (at == failAt)
                throw DbError(u"no window"_s);
        };
        bool failed = false;
        try {
            runFaxInformation(
                flags, static_cast<MarkListUi&>(ui), [&] { step(1, u"make"_s); },
                [&] { step(2, u"show"_s); });
        } catch (const DbError&) {
            failed = true;
        }
        // The error has to come out of runFaxInformation() to the caller; swallowing it there
        // would fail the rows with failAt 1 or 2.
        QCOMPARE(failed, failAt != 0);
        QCOMPARE(seen.first(), u"make busy Loading..."_s);
        // If making fails there is no show entry to look at. Otherwise the loading text is already
        // cleared when the window is shown, while the list still counts as busy.
        if (failAt != 1)
            QCOMPARE(seen.last(), u"show busy "_s);
        // The flag must return to its earlier value, not simply to false: called with a busy list,
        // the command leaves it busy.
        QCOMPARE(flags.listBusy, listWasBusy);
        QCOMPARE(ui.statuses.last(), QString());
        // The cursor calls must begin with true and end with false, and the status must end empty,
        // on the failing paths as well.
        QCOMPARE(ui.cursors.first(), true);
        QCOMPARE(ui.cursors.last(), false);
        QCOMPARE(ui.processed, 1);
    }
};

// The colours compared here are plain values, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestFaxInformation)
#include "TestFaxInformation.moc"
