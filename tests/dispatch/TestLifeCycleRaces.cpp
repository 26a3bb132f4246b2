#include "FakePlatform.h"
#include "LifeCycleFixture.h"
#include "ListRefresh.h"
#include "RowHolder.h"

using namespace Qt::StringLiterals;

namespace {

// A second dispatcher on the same database, with a connection of its own:
// what it does at a test's chosen moment is really committed there.
class OtherWorkstation
{
public:
    explicit OtherWorkstation(TestDb& t)
    {
        m_engine.setServerId(t.serverId());
        m_db = t.openAnother(m_engine);
    }

    Dispatch::Result dispatch(qint64 faxId, const QStringList& users)
    {
        Dispatch d(*m_db, SystemSettings(), Dispatcher{u"OTHER"_s, u"Olga Other"_s}, boxes, m_sound, m_ui);
        d.fill();
        if (!d.open(faxId))
            qFatal("the other workstation cannot open fax %lld", faxId);
        RoutingSlip slip = d.slip();
        slip.users = users;
        return d.dispatch(slip);
    }
    void mark(qint64 faxId)
    {
        Table list(*m_db, u"FAXMN"_s, u"FaxMain"_s);
        list.open();
        list.selectTag(u"FAXID"_s);
        if (!list.seek(faxId))
            qFatal("the other workstation cannot find fax %lld", faxId);
        const QList<qint64> selection{list.recNo()};
        list.selectTag(u"RTDISP"_s);
        ListRefresh flags;
        MarkDeleted(list, flags, Dispatcher{u"OTHER"_s, u"Olga Other"_s}, boxes, m_sound, m_ui).fromList(selection);
    }
    int purge()
    {
        Table list(*m_db, u"FAXMN"_s);
        list.open();
        Table pages(*m_db, u"FAXIMG"_s);
        pages.open();
        pages.selectTag(u"FAXNAME"_s);
        ListRefresh flags;
        Purge p(*m_db, list, pages, flags, boxes, m_sound, m_ui);
        p.run();
        return p.purged();
    }

    FakeMessageBoxes boxes;

private:
    Engine m_engine;
    std::unique_ptr<Database> m_db;
    FakeSound m_sound;
    RecordingUi m_ui;
};

} // namespace

// Two dispatchers at the same fax, once per engine: the second workstation
// dispatches, marks or purges at the exact step of the first where the two
// meet, or holds the fax's record locked for a while, as a workstation in the
// middle of its write does. Faxes:
//   10 new, no copy, no page;
//   20 deleted, pages 1 and 2, ANN's copy (deleted);
//   30 deleted, one page, BOB's copy (deleted);
//   40 dispatched, one page, ANN's copy (new).
// ANN and BOB are in the office, CAROL is out (carol@example.com).
class TestLifeCycleRaces : public SiteTest
{
    Q_OBJECT

private:
    std::unique_ptr<OtherWorkstation> m_other;
    std::unique_ptr<Table> m_list;
    std::unique_ptr<Table> m_pages;
    RecordingUi m_ui;
    ListRefresh m_flags;
    QHash<qint64, qint64> m_recno; // by fax id

    std::unique_ptr<Dispatch> openSlip(qint64 faxId)
    {
        auto d = std::make_unique<Dispatch>(m_t->db(), SystemSettings(), Dispatcher{u"DISPATCH1"_s, u"Dina"_s},
                                            m_boxes, m_sound, m_ui);
        d->fill();
        if (!d->open(faxId))
            qFatal("fax %lld is missing", faxId);
        return d;
    }
    Purge makePurge() { return Purge(m_t->db(), *m_list, *m_pages, m_flags, m_boxes, m_sound, m_ui); }
    MarkDeleted makeMarking()
    {
        return MarkDeleted(*m_list, m_flags, Dispatcher{u"DISPATCH1"_s, u"Dina"_s}, m_boxes, m_sound, m_ui);
    }
    // "name:marked" of the fax's page records.
    QStringList pagesOf(qint64 faxId)
    {
        QStringList out;
        for (const Record& r : m_data->records(u"FAXIMG"_s)) {
            if (r.value(u"FAXNAME"_s).startsWith(u"FX%1."_s.arg(faxId)))
                out << r.value(u"FAXNAME"_s) + u':' + r.value(u"DELMARK_"_s);
        }
        return out;
    }
    qsizetype mailJobs() { return m_data->records(u"FAXPR"_s).size(); }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        setUpSite();
        m_ui = RecordingUi();
        m_flags = ListRefresh();
        m_data->addUsers({u"ANN"_s, u"BOB"_s, u"CAROL"_s});
        m_data->addPersonnel(u"CAROL"_s, u"O"_s, u"carol@example.com"_s);
        m_data->setConfig({}, {}, {});
        m_recno.insert(10, m_data->addFax(10, u"A"_s));
        m_recno.insert(20, m_data->addFax(20, u"C"_s, 2));
        m_data->addPage(u"FX20.001"_s);
        m_data->addPage(u"FX20.002"_s);
        m_data->addCopy(20, u"ANN"_s, u"C"_s);
        m_recno.insert(30, m_data->addFax(30, u"C"_s, 1));
        m_data->addPage(u"FX30.001"_s);
        m_data->addCopy(30, u"BOB"_s, u"C"_s);
        m_recno.insert(40, m_data->addFax(40, u"B"_s, 1));
        m_data->addPage(u"FX40.001"_s);
        m_data->addCopy(40, u"ANN"_s, u"A"_s);
        m_other = std::make_unique<OtherWorkstation>(*m_t);
        m_list = openList();
        m_pages = openPages(QString());
    }
    void cleanup()
    {
        m_pages.reset();
        m_list.reset();
        m_other.reset();
        tearDownSite();
    }

    // The purge has taken fax 20 from the faxes marked deleted when the
    // other workstation takes it out of "C": the purge passes it over and
    // purges the rest.
    void purgePassesOverAFaxThatLeftDeletion_data()
    {
        QTest::addColumn<QString>("otherWork");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("holders");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("purged"); // by this purge
        QTest::newRow("dispatched again") << u"dispatch"_s << u"B"_s << QStringList{u"ANN:C"_s, u"BOB:A"_s}
                                          << QStringList{u"FX20.001:0"_s, u"FX20.002:0"_s} << 1;
        QTest::newRow("purged by the other") << u"purge"_s << u"D"_s << QStringList{u"ANN:D"_s}
                                             << QStringList{u"FX20.001:1"_s, u"FX20.002:1"_s} << 0;
    }
    void purgePassesOverAFaxThatLeftDeletion()
    {
        QFETCH(QString, otherWork);
        QFETCH(QString, status);
        QFETCH(QStringList, holders);
        QFETCH(QStringList, pages);
        QFETCH(int, purged);
        Purge purge = makePurge();
        bool acted = false;
        purge.setBeforeFax([&](qint64 faxId) {
            if (faxId != 20 || acted)
                return;
            acted = true;
            if (otherWork == u"dispatch"_s)
                QCOMPARE(m_other->dispatch(20, {u"BOB"_s}), Dispatch::Result::Completed);
            else
                QCOMPARE(m_other->purge(), 2);
        });
        QCOMPARE(purge.run(), Purge::Result::Completed);
        QVERIFY(acted);
        QCOMPARE(purge.purged(), purged);
        QCOMPARE(m_data->fax(20).value(u"STATUS"_s), status);
        QCOMPARE(m_data->holders(20), holders);
        QCOMPARE(pagesOf(20), pages);
        QCOMPARE(m_data->fax(30).value(u"STATUS"_s), u"D"_s);
        QCOMPARE(m_data->holders(30), QStringList{u"BOB:D"_s});
        QCOMPARE(m_data->fax(40).value(u"STATUS"_s), u"B"_s);
    }

    // The other workstation purges the fax this slip is open on, before
    // Dispatch or between the fax's post and its first copy: nothing is
    // dispatched, no copy or e-mail job lands on the purged fax, and the
    // slip says why.
    void dispatchOfAFaxPurgedMeanwhile_data()
    {
        QTest::addColumn<qint64>("faxId");
        QTest::addColumn<bool>("beforeDispatch"); // else at the first copy
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("holders");
        QTest::newRow("deleted fax, purged before Dispatch")
            << qint64(20) << true << int(Dispatch::Result::Refused) << QStringList{u"ANN:D"_s};
        QTest::newRow("dispatched fax, marked and purged before Dispatch")
            << qint64(40) << true << int(Dispatch::Result::Refused) << QStringList{u"ANN:D"_s};
        QTest::newRow("dispatched fax, marked and purged at the first copy")
            << qint64(40) << false << int(Dispatch::Result::Failed) << QStringList{u"ANN:D"_s};
    }
    void dispatchOfAFaxPurgedMeanwhile()
    {
        QFETCH(qint64, faxId);
        QFETCH(bool, beforeDispatch);
        QFETCH(int, result);
        QFETCH(QStringList, holders);
        auto d = openSlip(faxId);
        const auto purgeIt = [&] {
            if (m_data->fax(faxId).value(u"STATUS"_s) != u"C"_s)
                m_other->mark(faxId);
            QVERIFY(m_other->purge() >= 1);
            QCOMPARE(m_data->fax(faxId).value(u"STATUS"_s), u"D"_s);
        };
        if (beforeDispatch) {
            purgeIt();
        } else {
            m_ui.onStatus = [&](const QString& text) {
                if (text == Dispatch::routingToText(u"BOB"_s))
                    purgeIt();
            };
        }
        RoutingSlip slip = d->slip();
        slip.users = {u"BOB"_s, u"CAROL"_s};
        QCOMPARE(int(d->dispatch(slip)), result);
        const MessageBoxes::Kind kind =
            result == int(Dispatch::Result::Refused) ? MessageBoxes::Kind::Warning : MessageBoxes::Kind::Error;
        QCOMPARE(m_boxes.texts(kind), QStringList{Dispatch::purgedText()});
        QVERIFY(!Dispatch::completed());
        QCOMPARE(m_data->fax(faxId).value(u"STATUS"_s), u"D"_s);
        QCOMPARE(m_data->holders(faxId), holders);
        QCOMPARE(mailJobs(), 0);
        QCOMPARE(m_ui.statuses.isEmpty() ? QString() : m_ui.statuses.last(), QString());

        // The slip now knows the fax for purged: a second Dispatch is
        // refused at once, and the panel says so.
        m_boxes.calls.clear();
        QCOMPARE(d->dispatch(slip), Dispatch::Result::Refused);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Warning), QStringList{Dispatch::purgedText()});
        QCOMPARE(d->status(ListColours{11, 12, 21, 22, 31, 32}).text, Dispatch::purgedStatusText());
        QCOMPARE(m_data->holders(faxId), holders);
    }

    // Marking a selection that holds fax 20 (already deleted) while the
    // other workstation purges it: the purged fax and its copies are left
    // as they are; the rest of the selection is marked.
    void markingLeavesAFaxPurgedMeanwhile()
    {
        MarkDeleted marking = makeMarking();
        bool acted = false;
        marking.setBeforeFax([&](qint64 faxId) {
            if (faxId == 20 && !acted) {
                acted = true;
                QCOMPARE(m_other->purge(), 2);
            }
        });
        QCOMPARE(marking.fromList({m_recno[20], m_recno[40]}), 2);
        QVERIFY(acted);
        QCOMPARE(m_data->fax(20).value(u"STATUS"_s), u"D"_s);
        QCOMPARE(m_data->holders(20), QStringList{u"ANN:D"_s});
        QCOMPARE(m_data->fax(40).value(u"STATUS"_s), u"C"_s);
        QCOMPARE(m_data->holders(40), QStringList{u"ANN:C"_s});
        QCOMPARE(m_t->engine().errorCode(), 0);
    }

    // The other workstation holds the fax's record for a while. Held for
    // less than the attempts a post makes, the work waits and is done whole;
    // held longer, it fails as a refused post does, having written nothing.
    void faxRecordHeldByAnotherConnection_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("done");
        for (const QString& work : {u"mark"_s, u"purge"_s, u"dispatch"_s}) {
            for (int ms : {300, 600, 900})
                QTest::addRow("%s, held %d ms", qPrintable(work), ms) << work << ms << true;
            QTest::addRow("%s, held past every attempt", qPrintable(work)) << work << 2500 << false;
        }
    }
    void faxRecordHeldByAnotherConnection()
    {
        QFETCH(QString, work);
        QFETCH(int, holdMs);
        QFETCH(bool, done);
        const qint64 faxId = work == u"mark"_s ? 10 : work == u"purge"_s ? 20 : 40;
        std::unique_ptr<Dispatch> slip;
        if (work == u"dispatch"_s)
            slip = openSlip(faxId);
        RowHolder holder(*m_t, u"FAXMN"_s, m_recno[faxId], holdMs);
        QVERIFY(holder.start());
        if (work == u"mark"_s) {
            QVERIFY(m_list->goTo(m_recno[10]));
            QCOMPARE(makeMarking().fromList({m_recno[10]}), 1);
            // The forced-deletion record is there exactly when the fax is marked.
            QCOMPARE(m_data->fax(10).value(u"STATUS"_s), done ? u"C"_s : u"A"_s);
            QCOMPARE(m_data->holders(10), done ? QStringList{u"DISPATCH1:C"_s} : QStringList{});
            QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{});
        } else if (work == u"purge"_s) {
            Purge purge = makePurge();
            if (done) {
                QCOMPARE(purge.run(), Purge::Result::Completed);
            } else {
                try {
                    purge.run();
                    QFAIL("the purge went through a held lock");
                } catch (const DbError& e) {
                    QCOMPARE(e.code(), DbError::LockFailed);
                }
            }
            QCOMPARE(m_data->fax(20).value(u"STATUS"_s), done ? u"D"_s : u"C"_s);
            QCOMPARE(m_data->holders(20), QStringList{done ? u"ANN:D"_s : u"ANN:C"_s});
            QCOMPARE(pagesOf(20), done ? (QStringList{u"FX20.001:1"_s, u"FX20.002:1"_s})
                                       : (QStringList{u"FX20.001:0"_s, u"FX20.002:0"_s}));
        } else {
            RoutingSlip s = slip->slip();
            s.users = {u"BOB"_s, u"CAROL"_s};
            QCOMPARE(slip->dispatch(s), done ? Dispatch::Result::Completed : Dispatch::Result::Failed);
            QCOMPARE(m_data->holders(40), done ? (QStringList{u"ANN:A"_s, u"BOB:A"_s, u"CAROL:A"_s})
                                               : QStringList{u"ANN:A"_s});
            QCOMPARE(mailJobs(), done ? 1 : 0);
            if (!done)
                QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{Dispatch::faxFailedText()});
        }
        holder.join();
        if (done || work != u"purge"_s)
            QCOMPARE(m_t->engine().errorCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLifeCycleRaces)
#include "TestLifeCycleRaces.moc"
