/*
 * Runs OpenViewer::run against a database made for the test and checks what each way out leaves
 * behind in messages, beeps, flags and list position. FakeHost plays the list window and records
 * the calls in events; FakeWindow passes loading on to a real ViewerSession and runs a callback in
 * place of a modal loop. The window comes from a factory handed to run, which lets a test see
 * whether one was asked for or make its creation fail. Host and session work on the same FAXIMG
 * table, which init opens anew for each row and cleanup closes before the database.
 */
#include "FakePlatform.h"
#include "OpenViewer.h"
#include "Table.h"
#include "TestDb.h"
#include "ViewerSession.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The list window as opening the viewer sees it: its flags and texts
// recorded, its list table on FAXMN in fax id order.
class FakeHost : public ViewerHost
{
public:
    // pages is kept by reference and has to outlive the host, while list is the host's own table.
    // The tests call list.first() before a run, so the current fax is a known one.
    FakeHost(Database& db, Table& pages) : m_pages(pages), list(db, u"FAXMN"_s, u"FaxList"_s)
    {
        list.open();
        list.selectTag(u"FAXID"_s);
    }

    Table& pages() override { return m_pages; }
    QString currentFaxName() override { return list.text(u"FAXNAME"_s); }
    QString listTag() override { return list.tagName(); }
    qint64 listRecno() override { return list.recNo(); }
    void clearSelection() override { events << u"clear selection"_s; }
    // Kept both as a flag, to be read at one moment such as while the window is shown, and as an
    // event, to pin its place in the order.
    void setListBusy(bool on) override
    {
        busy = on;
        events << (on ? u"busy"_s : u"not busy"_s);
    }
    // Cursor and status text are not put into events; only their current values can be checked.
    void setWaitCursor(bool on) override { waitCursor = on; }
    void setStatusText(const QString& text) override { statusText = text; }
    // Does nothing, so no queued event can run in the middle of a call and disturb the recorded
    // order.
    void letMessagesRun() override {}
    void checkNewFaxes() override { events << u"new-fax check"_s; }
    // Really moves the table, so a test can read which fax the list ends on.
    void moveListTo(qint64 recno) override
    {
        list.goTo(recno);
        events << u"list moved"_s;
    }
    void rereadList() override { events << u"list re-read"_s; }

    Table& m_pages;
    Table list;
    bool busy = false;
    bool waitCursor = false;
    QString statusText;
    QStringList events;
};

// The viewer window without a window: a session, and what runs while it is
// shown.
class FakeWindow : public ViewerWindow
{
public:
    FakeWindow(ViewerContext context, std::function<void(ViewerSession&)> whileShown)
        : session(context), m_whileShown(std::move(whileShown))
    {
        // The fixed width makes the fitted page size predictable.
        session.setClientWidth([] { return 400; });
    }

    bool load(const QString& tag, qint64 recno) override { return session.open(tag, recno); }
    // Returns as soon as the callback does. The check is needed because calling an empty
    // std::function throws, and the failure rows pass nullptr.
    void runModal() override
    {
        if (m_whileShown)
            m_whileShown(session);
    }
    qint64 faxRecno() override { return session.faxRecno(); }
    void closeFaxCursor() override { session.closeFaxCursor(); }

    ViewerSession session;
    std::function<void(ViewerSession&)> m_whileShown;
};

} // namespace

// Opening the viewer from the list: every way out, once per engine.
class TestOpenViewer : public QObject
{
    Q_OBJECT

private:
    // Declared before m_pages, so the table is destroyed before the database it was opened on, the
    // same order cleanup uses.
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<Table> m_pages;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;

    // A white page of 200 x 260; the proportions matter to the fitted size checked in
    // shownThenTheListFollows.
    static QByteArray png()
    {
        QImage image(200, 260, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Writes one FAXMN record and one FAXIMG record per page, joined by name: fax 1 is FAX0000001
    // and its pages are FAX0000001.001, FAX0000001.002 and so on. With pages 0 only the FAXMN
    // record exists, which is how a missing first page is set up.
    void addFax(int faxId, int pages, const QByteArray& image, const QString& type = u"PNG"_s)
    {
        const QString name = u"FAX%1"_s.arg(faxId, 7, 10, QChar(u'0'));
        Table mn(m_t->db(), u"FAXMN"_s);
        mn.open();
        mn.append();
        mn.field(u"FAXID"_s).setInteger(faxId);
        mn.field(u"STATUS"_s).setString(u"A"_s);
        mn.field(u"FAXNAME"_s).setString(name);
        mn.field(u"PAGES"_s).setInteger(pages);
        QVERIFY(mn.post());
        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        for (int page = 1; page <= pages; ++page) {
            img.append();
            img.field(u"FAXNAME"_s).setString(name + u".%1"_s.arg(page, 3, 10, QChar(u'0')));
            img.field(u"IMAGE"_s).setBytes(image);
            img.field(u"ITYPE"_s).setString(type);
            QVERIFY(img.post());
        }
    }

    // Hands out the same m_pages object as FakeHost::pages(), so list and viewer share one record
    // position.
    ViewerContext context() { return ViewerContext{m_t->db(), *m_pages, m_boxes, m_sound, false}; }

private Q_SLOTS:
    // Runs before each data row. The fakes are members of the one test object, so without the
    // reset boxes and beeps of an earlier row would be counted again.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_pages = std::make_unique<Table>(m_t->db(), u"FAXIMG"_s, u"FaxImage"_s);
        m_pages->open();
        m_pages->selectTag(u"FAXNAME"_s);
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
    }
    void cleanup()
    {
        m_pages.reset();
        m_t.reset();
    }

    // With no page record, run stops before asking for a window and beeps. The other rows get as
    // far as a window whose load fails, without a beep.
    void failures_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("emptyImage");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("texts"); // every box, in order
        QTest::addColumn<int>("soundBeeps");
        QTest::addColumn<bool>("windowCreated");
        using O = OpenViewer::Outcome;
        QTest::newRow("no first page record") << 0 << false << u"PNG"_s << int(O::NotAvailable)
                                              << QStringList{ViewerSession::notAvailableText()} << 1 << false;
        QTest::newRow("empty IMAGE on the first page")
            << 2 << true << u"TIF"_s << int(O::LoadFailed)
            << QStringList{ViewerSession::blobErrorText(), ViewerSession::loadErrorText()} << 0 << true;
        QTest::newRow("a format the display does not know")
            << 1 << false << u"DXF"_s << int(O::LoadFailed) << QStringList{ViewerSession::loadErrorText()}
            << 0 << true;
    }
    void failures()
    {
        QFETCH(int, pages);
        QFETCH(bool, emptyImage);
        QFETCH(QString, type);
        QFETCH(int, outcome);
        QFETCH(QStringList, texts);
        QFETCH(int, soundBeeps);
        QFETCH(bool, windowCreated);
        addFax(1, pages, emptyImage ? QByteArray() : png(), type);
        FakeHost host(m_t->db(), *m_pages);
        QVERIFY(host.list.first());
        host.busy = true; // the command set it before asking
        bool created = false;
        OpenViewer open(host, m_boxes, m_sound);
        // The factory notes that it was called, which tells a refusal before the window from a
        // failure inside it.
        const OpenViewer::Outcome got = open.run([&] {
            created = true;
            return std::make_unique<FakeWindow>(context(), nullptr);
        });
        QCOMPARE(int(got), outcome);
        QStringList shown;
        for (const FakeMessageBoxes::Call& call : m_boxes.calls)
            shown << call.text;
        QCOMPARE(shown, texts);
        QCOMPARE(m_sound.defaultBeeps, soundBeeps);
        QCOMPARE(created, windowCreated);
        // The flag was true on entry, so this shows that the failure path cleared it.
        QVERIFY(!host.busy);
        QVERIFY(!host.waitCursor);
        QCOMPARE(host.statusText, QString());
        // The new-fax check belongs to the part after a window was made; a fax refused earlier
        // does not cause it.
        QCOMPARE(host.events.contains(u"new-fax check"_s), windowCreated);
    }

    // The list starts on fax 1, the viewer steps on to fax 2, and afterwards the list must stand
    // on fax 2 as well.
    void shownThenTheListFollows()
    {
        addFax(1, 1, png());
        addFax(2, 3, png());
        FakeHost host(m_t->db(), *m_pages);
        QVERIFY(host.list.first());
        bool busyWhileShown = false;
        QString textWhileShown;
        OpenViewer open(host, m_boxes, m_sound);
        // Busy flag and status text are captured inside the callback, because run has put both
        // back by the time it returns.
        const auto got = open.run([&] {
            return std::make_unique<FakeWindow>(context(), [&](ViewerSession& s) {
                busyWhileShown = host.busy;
                textWhileShown = host.statusText;
                // A page of 200 x 260 fitted to width 400 is doubled, so its height becomes 520.
                QCOMPARE(s.display().bitmap().width(), 400); // fitted to the width
                QCOMPARE(s.display().bitmap().height(), 520);
                s.nextFax();
            });
        });
        QCOMPARE(got, OpenViewer::Outcome::Shown);
        QVERIFY(busyWhileShown);
        QCOMPARE(textWhileShown, u"Loading..."_s);
        QCOMPARE(host.list.field(u"FAXID"_s).asInteger(), 2);
        // The order counts: the list is busy before the window appears, moves before it is read
        // again, and is released last.
        QCOMPARE(host.events, (QStringList{u"clear selection"_s, u"busy"_s, u"list moved"_s,
                                           u"new-fax check"_s, u"list re-read"_s, u"not busy"_s}));
        QVERIFY(m_boxes.calls.isEmpty());
        QCOMPARE(host.statusText, QString());
    }

    // An exception from the factory has to pass through run to the caller, but only after the
    // error box was shown and flag, cursor and status text were restored.
    void windowThatCannotBeCreated()
    {
        addFax(1, 1, png());
        FakeHost host(m_t->db(), *m_pages);
        QVERIFY(host.list.first());
        OpenViewer open(host, m_boxes, m_sound);
        bool thrown = false;
        try {
            // The return type is spelled out because a lambda that only throws would be deduced as
            // returning void.
            open.run([]() -> std::unique_ptr<ViewerWindow> { throw std::bad_alloc(); });
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{ViewerSession::initializeErrorText()});
        QVERIFY(!host.busy);
        QVERIFY(!host.waitCursor);
        QCOMPARE(host.statusText, QString());
    }
};

// No real window is made, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestOpenViewer)
#include "TestOpenViewer.moc"
