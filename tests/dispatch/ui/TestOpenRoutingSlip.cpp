/*
 * Runs openRoutingSlip() against a real ViewerSession and checks what is left in the database, the
 * message boxes and the viewer afterwards. Since the slip is modal and blocks the caller, each
 * test first queues its action with whenSlipShown() and then opens the slip; the action runs
 * inside the slip's own event loop. The outcome is gathered in m_listRefreshes, m_slipShown and
 * the fixture's recorded messages, and init() resets the first two. One test dispatches or leaves
 * the slip, the other deletes the fax beforehand so that no slip may open.
 */
#include "FakePlatform.h"
#include "LifeCycleFixture.h"
#include "OpenRoutingSlip.h"
#include "TTransForm.h"
#include "ViewerSession.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

// The slip as the viewer's Dispatch command opens it, once per engine: the
// viewer on fax 200 (between faxes 100 and 300), groups SALES = ANN, BOB and
// NIGHT = DAVE.
class TestOpenRoutingSlip : public SiteTest
{
    Q_OBJECT

private:
    // Handed by reference to the viewer's context, so it must stay open as long as a session uses
    // it. viewerOn() also moves its cursor.
    std::unique_ptr<Table> m_pages;
    SystemSettings m_settings;
    QTemporaryDir m_dir;
    int m_listRefreshes = 0;
    // Written by the timer in whenSlipShown(), so it means something only after events have been
    // processed.
    bool m_slipShown = false;

    // Stores a fax plus a small white PNG as its page, enough for the viewer to have an image to
    // open.
    void addFaxWithPage(qint64 faxId)
    {
        m_data->addFax(faxId, u"A"_s, 1);
        QImage image(120, 50, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        img.append();
        // viewerOn() seeks the page by this same pattern, so the two must change together: fax 200
        // gives FX200.001.
        img.field(u"FAXNAME"_s).setString(u"FX%1.001"_s.arg(faxId));
        img.field(u"IMAGE"_s).setBytes(bytes);
        img.field(u"ITYPE"_s).setString(u"PNG"_s);
        QVERIFY(img.post());
    }
    // Uses a table object of its own to look up the record, and returns 0 when the fax does not
    // exist.
    qint64 recnoOf(qint64 faxId)
    {
        Table mn(m_t->db(), u"FAXMN"_s);
        mn.open();
        mn.selectTag(u"FAXID"_s);
        return mn.seek(faxId) ? mn.recNo() : 0;
    }
    // Places the page table on the fax's page first, then opens the session on the fax record; a
    // failed seek skips the open. The status line is read here so that a test can compare it
    // before the slip changes anything.
    std::unique_ptr<ViewerSession> viewerOn(qint64 faxId)
    {
        auto session =
            std::make_unique<ViewerSession>(ViewerContext{m_t->db(), *m_pages, m_boxes, m_sound, false});
        session->setClientWidth([] { return 300; });
        if (!m_pages->seek(u"FX%1.001"_s.arg(faxId)) || !session->open(u"FAXID"_s, recnoOf(faxId)))
            qFatal("the viewer does not open");
        session->updateStatusLine();
        return session;
    }
    SlipContext context()
    {
        return SlipContext{
            m_t->db(), m_settings,    Dispatcher{u"DISPATCH1"_s, u"Dina"_s}, m_boxes,
            m_sound,   ListColours(), m_dir.filePath(u"DORVEXD.INI"_s),      [this] { ++m_listRefreshes; }};
    }
    // Acts on the slip once it is up, as the dispatcher would.
    void whenSlipShown(std::function<void(TTransForm*)> act)
    {
        // Call this before openRoutingSlip(), which blocks while the slip is up. The lambda keeps
        // its own copy of act, because the caller's argument is gone by the time the timer fires.
        QTimer::singleShot(0, this, [this, act] {
            auto* slip = qobject_cast<TTransForm*>(QApplication::activeModalWidget());
            m_slipShown = slip != nullptr;
            if (!slip) {
                // If some other window is up instead, closing the top-level windows lets a modal
                // loop end, so the test can fail rather than hang.
                for (QWidget* w : QApplication::topLevelWidgets())
                    w->close();
                return;
            }
            act(slip);
        });
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        setUpSite();
        m_pages = openPages();
        m_listRefreshes = 0;
        m_slipShown = false;
        // Static state of the class, so a dispatch in one test would otherwise still be set in the
        // next.
        ViewerSession::setAfterDispatch(false);
        m_settings = SystemSettings();
        for (const char* login : {"ANN", "DAVE"})
            m_data->addUser(QString::fromLatin1(login), QString::fromLatin1(login).toLower());
        m_data->addGroup(u"SALES"_s, {u"ANN"_s, u"BOB"_s});
        m_data->addGroup(u"NIGHT"_s, {u"DAVE"_s});
        m_data->setConfig({}, {}, {});
        // With a fax on either side of 200, a viewer that strays from its fax would show up in the
        // record number check.
        for (qint64 id : {100, 200, 300})
            addFaxWithPage(id);
    }
    void cleanup()
    {
        // The table is released while its database still exists; tearDownSite() comes after.
        m_pages.reset();
        tearDownSite();
    }

    void dispatchOrExit_data()
    {
        QTest::addColumn<bool>("dispatch");
        QTest::addColumn<QStringList>("holders");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("messages");
        // SALES holds two users and neither has the fax yet, hence "2 Users" and "0 of". The fax
        // status goes from A to B.
        QTest::newRow("group dispatched")
            << true << QStringList{u"ANN:A"_s, u"BOB:A"_s} << u"B"_s
            << QStringList{
                   u"Fax has been dispatched to 2 Users.\nFax had previously been dispatched to 0 of\n"
                   "the users you selected."_s};
        // Choosing a group without dispatching must leave no trace: no holders, status still A, no
        // message.
        QTest::newRow("exit after choosing") << false << QStringList() << u"A"_s << QStringList();
    }
    void dispatchOrExit()
    {
        QFETCH(bool, dispatch);
        QFETCH(QStringList, holders);
        QFETCH(QString, status);
        QFETCH(QStringList, messages);
        auto viewer = viewerOn(200);
        const qint64 recno = viewer->faxRecno();
        QCOMPARE(viewer->statusLine().kind, StatusLine::Kind::New);
        // The group has to be current before To1BtnClick() moves it over, and the menu action
        // comes last because it closes the slip. Both data rows make the same choice and differ in
        // that final action.
        whenSlipShown([dispatch](TTransForm* slip) {
            auto* groups = slip->findChild<QListWidget*>(u"GroupIn"_s);
            groups->setCurrentItem(groups->findItems(u"SALES"_s, Qt::MatchExactly).value(0));
            slip->To1BtnClick();
            slip->findChild<QAction*>(dispatch ? u"Dispatch1"_s : u"Exit1"_s)->trigger();
        });
        openRoutingSlip(context(), *viewer, nullptr);

        QVERIFY(m_slipShown);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_data->holders(200), holders);
        QCOMPARE(m_data->fax(200).value(u"STATUS"_s), status);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Information), messages);
        QVERIFY(m_boxes.texts(MessageBoxes::Kind::Error).isEmpty());
        QCOMPARE(ViewerSession::afterDispatch(), dispatch);
        // One dispatch refreshes the list once; leaving the slip does not refresh it.
        QCOMPARE(m_listRefreshes, dispatch ? 1 : 0);
        // The viewer stays on its fax, its status line read again.
        QCOMPARE(viewer->faxRecno(), recno);
        QCOMPARE(viewer->faxCursor()->field(u"FAXID"_s).asInteger(), 200);
        QCOMPARE(viewer->statusLine().kind, dispatch ? StatusLine::Kind::Dispatched : StatusLine::Kind::New);
        QVERIFY(!QApplication::overrideCursor());
    }

    void faxGoneOpensNoSlip()
    {
        // The session is opened while the fax still exists, then the row is deleted behind its
        // back, as another user might do.
        auto viewer = viewerOn(200);
        QSqlQuery q(m_t->db().connection());
        QVERIFY(q.exec(u"DELETE FROM \"FAXMN\" WHERE \"FAXID\" = 200"_s));
        // Should a slip open after all, reject() closes it, so the test fails on m_slipShown
        // instead of blocking.
        whenSlipShown([](TTransForm* slip) { slip->reject(); });
        openRoutingSlip(context(), *viewer, nullptr);
        QTest::qWait(10); // the check above runs after the opening
        QVERIFY(!m_slipShown);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{faxGoneText()});
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!ViewerSession::afterDispatch());
    }
};

QTEST_MAIN(TestOpenRoutingSlip)
#include "TestOpenRoutingSlip.moc"
