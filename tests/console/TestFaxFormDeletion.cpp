/*
 * Runs the delete and purge commands in a real TFaxForm and compares the stored tables, the
 * message boxes and the state of the window. init() gives the fixture's six faxes a name and a
 * page each, and fax 4 two copies. A test then makes the form, picks rows in its FaxListModel,
 * scripts the answers in m_f.boxes and starts a command that finishes before it returns. What
 * shows only during the run is caught by timers that fire while the command or the viewer
 * processes events, and is kept in a local Seen. The helpers read the results from freshly opened
 * tables, not from the form.
 */
#include "ConsoleIcons.h"
#include "Database.h"
#include "Engine.h"
#include "FaxFormFixture.h"
#include "FaxGrid.h"
#include "FaxListModel.h"
#include "MarkDeleted.h"
#include "Purge.h"
#include "TPrgForm.h"
#include "TPMultiImage.h"
#include "TRouteForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// One FAXRT record in comparable form. The defaulted == takes in the four fields, so whole lists
// can be compared; a record without a date is expected as an invalid QDate, and two invalid dates
// are equal.
struct Copy
{
    QString login;
    QString fullName;
    QString status;
    QDate deleted;
    bool operator==(const Copy&) const = default;
};

} // namespace

// The list window's Delete and Purge commands and the viewer's Delete, in
// the real window over a database, once per engine. The fixture's list order
// is 2, 1, 4, 3, 6, 5 (1-2 new, 3-4 dispatched, 5-6 deleted); every fax here
// has one page record, and fax 4 two copies (ANN unread, BOB deleted by its
// recipient last week).
class TestFaxFormDeletion : public QObject
{
    Q_OBJECT

private:
    FaxFormFixture m_f;
    const QDate m_lastWeek = QDate::currentDate().addDays(-7);

    // Pads the number to seven digits: fax 4 gives FAX0000004, and its page record is stored as
    // FAX0000004.001.
    static QString faxName(int faxId) { return u"FAX%1"_s.arg(faxId, 7, 10, QChar(u'0')); }

    // Appends one copy record for a fax. The long name is the login in lower case, so ANN is
    // stored with ann, which the expected lists repeat. Without a valid date DELETED is left
    // unset.
    void addCopy(int faxId, const QString& login, const QString& status, const QDate& deleted = {})
    {
        Table rt(m_f.t->db(), u"FAXRT"_s);
        rt.open();
        rt.append();
        rt.field(u"FAXID"_s).setInteger(faxId);
        rt.field(u"SHORTN"_s).setString(login);
        rt.field(u"LONGN"_s).setString(login.toLower());
        rt.field(u"STATUS"_s).setString(status);
        if (deleted.isValid())
            rt.field(u"DELETED"_s).setDate(deleted);
        QVERIFY(rt.post());
    }

    // The stored fax record, read through a connection of its own.
    QString stored(int faxId, const QString& field)
    {
        // The tag is selected before seek(), which looks the number up by it. An absent fax gives
        // a text of its own instead of an empty status, so a lost record shows up in statuses().
        Table mn(m_f.t->db(), u"FAXMN"_s);
        mn.open();
        mn.selectTag(u"FAXID"_s);
        if (!mn.seek(faxId))
            return u"(missing)"_s;
        return mn.text(field);
    }
    // DELETED in FAXMN is a logical field, unlike the date of the same name in FAXRT. A missing
    // fax counts as false.
    bool storedFlag(int faxId, const QString& field)
    {
        Table mn(m_f.t->db(), u"FAXMN"_s);
        mn.open();
        mn.selectTag(u"FAXID"_s);
        return mn.seek(faxId) && mn.field(field).asBoolean();
    }
    // Joins the statuses of faxes 1 to 6 into one string, fax n at index n - 1. The fixture starts
    // as AABBCC: A is new, B dispatched, C deleted. A purge turns C into D.
    QString statuses()
    {
        QString s;
        for (int id = 1; id <= 6; ++id)
            s += stored(id, u"STATUS"_s);
        return s;
    }
    QList<Copy> copies(int faxId)
    {
        QList<Copy> result;
        Table rt(m_f.t->db(), u"FAXRT"_s);
        rt.open();
        // In FAXID order the copies of a fax stand together, so one seek and a walk until the
        // number changes collects them.
        rt.selectTag(u"FAXID"_s);
        if (!rt.seek(faxId))
            return result;
        while (!rt.eof() && rt.hasRecord() && rt.field(u"FAXID"_s).asInteger() == faxId) {
            result.append({rt.text(u"SHORTN"_s), rt.text(u"LONGN"_s), rt.text(u"STATUS"_s),
                           rt.field(u"DELETED"_s).asDate()});
            if (!rt.next())
                break;
        }
        // Sorted by login, so the expected lists hold whatever order the engine gives to equal
        // keys. ANN therefore comes before BOB, and purge() relies on those positions.
        std::sort(result.begin(), result.end(),
                  [](const Copy& a, const Copy& b) { return a.login < b.login; });
        return result;
    }
    int pagesLeft(int faxId)
    {
        Table img(m_f.t->db(), u"FAXIMG"_s);
        img.open();
        img.selectTag(u"FAXNAME"_s);
        // The found name is compared again, so a seek that stopped at another record does not
        // count. The result says whether page 001 exists, 1 or 0; it is not a count of pages.
        return img.seek(faxName(faxId) + u".001"_s) && img.text(u"FAXNAME"_s) == faxName(faxId) + u".001"_s
                   ? 1
                   : 0;
    }

    // Searches the rows the model holds, which is why the tests raise the capacity to 10 first:
    // the six faxes then fit. -1 means that the fax is not in the list, which purge() takes as the
    // sign that it has gone.
    static int rowOf(TFaxForm& form, int faxId)
    {
        FaxListModel* m = form.model();
        for (int r = 0; r < m->rowCount(); ++r) {
            if (m->data(m->index(r, m->columnOf(u"FAXID"_s))).toString() == QString::number(faxId))
                return r;
        }
        return -1;
    }
    static QList<int> shownIds(TFaxForm& form)
    {
        QList<int> ids;
        FaxListModel* m = form.model();
        for (int r = 0; r < m->rowCount(); ++r)
            ids << m->data(m->index(r, m->columnOf(u"FAXID"_s))).toInt();
        return ids;
    }
    // Asks the model for the colour and not the painted grid, so the window need not be shown. The
    // fax must be in the list, or rowOf() leads to an invalid index.
    static QColor rowBackground(TFaxForm& form, int faxId)
    {
        FaxListModel* m = form.model();
        return m->data(m->index(rowOf(form, faxId), m->columnOf(u"FAXID"_s)), Qt::BackgroundRole)
            .value<QColor>();
    }
    static QAction* popupItem(TFaxForm& form, const QString& text)
    {
        for (QMenu* menu : form.findChildren<QMenu*>()) {
            for (QAction* a : menu->actions()) {
                if (a->text() == text)
                    return a;
            }
        }
        return nullptr;
    }
    static QAbstractButton* toolButton(TFaxForm& form, const QString& action)
    {
        // Finds the tool bar's own button for the action, so that click() goes the way a user's
        // press does; a disabled button would ignore it.
        QToolBar* bar = form.findChild<QToolBar*>();
        return qobject_cast<QAbstractButton*>(bar->widgetForAction(form.findChild<QAction*>(action)));
    }
    static qint64 iconKey(const QIcon& icon)
    {
        // QIcon has no comparison by content, so the icon is rendered and its pixel bytes are
        // hashed. Both icons of a comparison must be rendered at the same size for the keys to
        // mean anything.
        const QImage image = icon.pixmap(21, 21).toImage();
        return qint64(qHashBits(image.constBits(), size_t(image.sizeInBytes())));
    }

    // Runs the command the way the row says: the tool button, the Delete
    // key in the grid or the shortcut menu's item.
    static void runDelete(TFaxForm& form, const QString& from)
    {
        // A failed check in here returns from this helper alone, so the caller has to ask
        // QTest::currentTestFailed() before it goes on.
        if (from == u"tool"_s) {
            QAbstractButton* button = toolButton(form, u"DeleteBtn"_s);
            QVERIFY(button && button->isEnabled());
            QCOMPARE(button->toolTip(), u"Mark Fax as Deleted"_s);
            button->click();
        } else if (from == u"key"_s) {
            QTest::keyClick(form.findChild<FaxGrid*>(), Qt::Key_Delete);
        } else {
            QAction* item = popupItem(form, u"Delete Selected Fax"_s);
            QVERIFY(item && item->isEnabled());
            item->trigger();
        }
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_f.setUp();
        // A failed check inside setUp() returns from setUp() alone; without this test the code
        // below would go on with an incomplete fixture.
        if (QTest::currentTestFailed())
            return;
        QImage page(200, 60, QImage::Format_RGB32);
        page.fill(Qt::white);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "PNG");
        Table mn(m_f.t->db(), u"FAXMN"_s);
        mn.open();
        mn.selectTag(u"FAXID"_s);
        Table img(m_f.t->db(), u"FAXIMG"_s);
        img.open();
        for (int id = 1; id <= 6; ++id) {
            QVERIFY(mn.seek(id));
            mn.edit();
            mn.field(u"FAXNAME"_s).setString(faxName(id));
            mn.field(u"PAGES"_s).setInteger(1);
            QVERIFY(mn.post());
            img.append();
            img.field(u"FAXNAME"_s).setString(faxName(id) + u".001"_s);
            img.field(u"IMAGE"_s).setBytes(png);
            img.field(u"ITYPE"_s).setString(u"PNG"_s);
            QVERIFY(img.post());
        }
        // ANN's copy is still open and BOB's is already deleted, so one marking of fax 4 shows
        // both that a new deletion gets today's date and that an older date is kept.
        addCopy(4, u"ANN"_s, u"A"_s);
        addCopy(4, u"BOB"_s, u"C"_s, m_lastWeek);
    }
    void cleanup() { m_f.t.reset(); }

    void markFromTheList_data()
    {
        QTest::addColumn<QString>("from");            // tool, key or popup
        QTest::addColumn<int>("highlighted");         // the list's current fax
        QTest::addColumn<QList<int>>("alsoSelected"); // with Ctrl, beside the highlighted one
        QTest::addColumn<QString>("markedElsewhere"); // faxes another dispatcher marked first
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");      // empty: none asked
        QTest::addColumn<QString>("statusesAfter"); // faxes 1 to 6
        QTest::addColumn<QList<int>>("noted");      // faxes whose notes gained the forced note

        QTest::newRow("tool button, highlighted new fax 2, never dispatched")
            << u"tool"_s << 2 << QList<int>{} << QString() << true << MarkDeleted::confirmOneText(2)
            << u"ACBBCC"_s << QList<int>{2};
        QTest::newRow("Delete key, highlighted fax 4 with two copies")
            << u"key"_s << 4 << QList<int>{} << QString() << true << MarkDeleted::confirmOneText(4)
            << u"AABCCC"_s << QList<int>{4};
        QTest::newRow("shortcut menu, highlighted fax 3, answered No")
            << u"popup"_s << 3 << QList<int>{} << QString() << false << MarkDeleted::confirmOneText(3)
            << u"AABBCC"_s << QList<int>{};
        // The question counts the highlighted fax too: 1 together with 4 and 3 makes three. AABBCC
        // becomes CACCCC, as indexes 0, 2 and 3 turn to C and faxes 5 and 6 were C already.
        QTest::newRow("tool button, three selected")
            << u"tool"_s << 1 << QList<int>{4, 3} << QString() << true << MarkDeleted::confirmManyText(3)
            << u"CACCCC"_s << QList<int>{1, 3, 4};
        QTest::newRow("Delete key, three selected, answered No")
            << u"key"_s << 1 << QList<int>{4, 3} << QString() << false << MarkDeleted::confirmManyText(3)
            << u"AABBCC"_s << QList<int>{};
        // Fax 4 is already C when the command starts, yet as part of a selection it is still
        // counted in the question, marked again and given the note.
        QTest::newRow("shortcut menu, two selected, one marked by another dispatcher")
            << u"popup"_s << 3 << QList<int>{4} << u"4"_s << true << MarkDeleted::confirmManyText(2)
            << u"AACCCC"_s << QList<int>{3, 4};
        // A single highlighted fax that is already deleted ends the command before the question.
        // The C for fax 1 comes from the other workstation, so no note is expected, and the
        // scripted Yes is not used.
        QTest::newRow("Delete key, highlighted fax marked by another dispatcher")
            << u"key"_s << 1 << QList<int>{} << u"1"_s << true << QString() << u"CABBCC"_s << QList<int>{};
    }
    void markFromTheList()
    {
        QFETCH(QString, from);
        QFETCH(int, highlighted);
        QFETCH(QList<int>, alsoSelected);
        QFETCH(QString, markedElsewhere);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(QString, statusesAfter);
        QFETCH(QList<int>, noted);

        auto form = m_f.makeForm();
        QVERIFY(form->started());
        // Room for every fax in the grid, which is not shown here.
        form->model()->setCapacity(10);
        FaxListModel* model = form->model();
        QVERIFY(rowOf(*form, highlighted) >= 0);
        // The order matters: selectOnly() makes the highlighted row the whole selection and
        // toggleSelected() then adds the others, as a click with Ctrl would. Toggling first would
        // lose them.
        model->setCurrentRow(rowOf(*form, highlighted));
        model->selectOnly(rowOf(*form, highlighted));
        for (int id : std::as_const(alsoSelected))
            model->toggleSelected(rowOf(*form, id));
        if (!markedElsewhere.isEmpty()) {
            // The other workstation's marking, seen by the list's refresh.
            m_f.setStatus(markedElsewhere.toInt(), u"C"_s);
            // The refresh is called by hand instead of waiting for its timer. It must leave the
            // highlight on the same fax, or the command below would work on another one.
            form->RefreshTimerTimer();
            QCOMPARE(FaxFormFixture::currentFaxId(*form), highlighted);
        }

        struct Seen
        {
            QString status;
            bool busy = false;
            bool hourglass = false;
        } seen;
        // Forgets any boxes recorded while the form was made, so the counts below belong to the
        // command alone.
        m_f.boxes = FakeMessageBoxes();
        m_f.boxes.answers = {yes ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::No};
        // The first copy's message pump shows what the window shows at work.
        QTimer::singleShot(0, form.get(), [&] {
            // The zero-delay timer fires when events are next processed, which is in the middle of
            // the marking. The values are copied into seen because the window is free again by the
            // time the command returns. Rows without a marking do not look at them.
            seen.status = form->statusText();
            seen.busy = form->refreshFlags().listBusy;
            const QCursor* c = QGuiApplication::overrideCursor();
            seen.hourglass = c && c->shape() == Qt::WaitCursor;
        });
        runDelete(*form, from);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Confirmation),
                 question.isEmpty() ? QStringList{} : QStringList{question});
        // Counts the calls whatever their kind, so an unexpected error or information box fails
        // here too.
        QCOMPARE(m_f.boxes.calls.size(), question.isEmpty() ? 0 : 1);
        QCOMPARE(statuses(), statusesAfter);
        const QDate today = QDate::currentDate();
        // Faxes 5 and 6 are deleted from the start and not selected in these rows, so they are
        // left out. Where fax 1 was marked elsewhere, its flag stays false: the test changed just
        // its status, and the command added nothing.
        for (int id = 1; id <= 4; ++id) {
            const bool marked = noted.contains(id);
            QCOMPARE(stored(id, u"NOTES"_s).trimmed(),
                     marked ? MarkDeleted::forcedNote().trimmed() : QString());
            QCOMPARE(storedFlag(id, u"DELETED"_s), marked);
        }
        // The copies: fax 4's two to "C" with the old date kept; a marked
        // fax without any copy got the forced-deletion record.
        const bool fourMarked = noted.contains(4);
        // The parentheses around the list keep the commas inside its braces from splitting the
        // macro's arguments.
        QCOMPARE(copies(4), (QList<Copy>{{u"ANN"_s, u"ann"_s, fourMarked ? u"C"_s : u"A"_s,
                                          fourMarked ? today : QDate()},
                                         {u"BOB"_s, u"bob"_s, u"C"_s, m_lastWeek}}));
        for (int id : {1, 2, 3}) {
            const QList<Copy> expected =
                noted.contains(id) ? QList<Copy>{{u"DISPATCH"_s, MarkDeleted::routerName(), u"C"_s, today}}
                                   : QList<Copy>{};
            QCOMPARE(copies(id), expected);
        }

        // The window: free again; after a marking it stands on its first fax,
        // the marked rows in the deleted colours; a No leaves it where it was
        // with nothing selected.
        const int asked = int(m_f.boxes.calls.size());
        // Yes alone is not enough: in the row with fax 1 already marked, yes is set, but there was
        // no question and nothing ran.
        const bool ran = yes && asked == 1;
        if (ran) {
            QCOMPARE(seen.status, MarkDeleted::progressText());
            QVERIFY(seen.busy);
            QVERIFY(seen.hourglass);
        }
        QVERIFY(!form->refreshFlags().listBusy);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(!QGuiApplication::overrideCursor());
        const QList<QColor> colours = FaxFormFixture::systemColours();
        for (int id : std::as_const(noted))
            QCOMPARE(rowBackground(*form, id), colours[4]);
        if (ran) {
            QCOMPARE(model->currentRow(), 0);
            QCOMPARE(FaxFormFixture::currentFaxId(*form), shownIds(*form).first());
            // The selection is kept by record number and not by row, so it is compared with the
            // record the list now stands on.
            QCOMPARE(model->selectedRecords(), QSet<qint64>{form->session()->list->recNo()});
        } else {
            QCOMPARE(FaxFormFixture::currentFaxId(*form), highlighted);
            if (!question.isEmpty() && !alsoSelected.isEmpty())
                QVERIFY(model->selectedRecords().isEmpty());
        }
        QVERIFY(form->lastCheck().purgeFull);
    }

    void markingTheSameFaxTwiceAddsOneForcedRecord()
    {
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        // Room for every fax in the grid, which is not shown here.
        form->model()->setCapacity(10);
        QCOMPARE(FaxFormFixture::currentFaxId(*form), 2);
        form->DeleteBtnClick();
        QCOMPARE(copies(2).size(), qsizetype(1));
        // Again, now as part of a selection: the forced record counts as its copy.
        FaxListModel* model = form->model();
        model->setCurrentRow(rowOf(*form, 2));
        model->selectOnly(rowOf(*form, 2));
        // Fax 3 joins in because a single fax that is already deleted is turned away without a
        // question, as the last row of markFromTheList() shows. Within a selection fax 2 is marked
        // once more.
        model->toggleSelected(rowOf(*form, 3));
        form->DeleteBtnClick();
        QCOMPARE(copies(2).size(), qsizetype(1));
        QCOMPARE(copies(3).size(), qsizetype(1));
        QCOMPARE(statuses(), u"ACCBCC"_s);
        // The note is appended both times, so fax 2 carries it twice while its forced copy remains
        // one.
        QCOMPARE(stored(2, u"NOTES"_s).trimmed(),
                 (MarkDeleted::forcedNote() + MarkDeleted::forcedNote()).trimmed());
    }

    // Another workstation holds a lock fax 4's marking needs at every
    // attempt: the fax is passed over without a word, left whole as it was.
    void markingPassesOverAFaxItCannotLock()
    {
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        form->model()->setCapacity(10);
        form->model()->setCurrentRow(rowOf(*form, 4));
        form->model()->selectOnly(rowOf(*form, 4));
        m_f.boxes = FakeMessageBoxes();
        // Refuses as many requests as one lock gets attempts, so the first lock the marking asks
        // for runs out of retries. This comes after the form has started, because locks taken
        // during start-up could otherwise use up the refusals.
        form->session()->db->refuseNextLocks(Database::LockAttempts);
        form->DeleteBtnClick();
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{MarkDeleted::confirmOneText(4)});
        QCOMPARE(m_f.boxes.calls.size(), 1);
        QCOMPARE(statuses(), u"AABBCC"_s);
        QCOMPARE(copies(4), (QList<Copy>{{u"ANN"_s, u"ann"_s, u"A"_s, QDate()},
                                         {u"BOB"_s, u"bob"_s, u"C"_s, m_lastWeek}}));
        // The refusal must not stay behind as a pending engine error once the fax has been passed
        // over.
        QCOMPARE(form->session()->engine->errorCode(), 0);
        QVERIFY(!form->refreshFlags().listBusy);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A lock refused inside the purge ends it with the engine's message in
    // the general error box; the window is freed, and the next purge
    // finishes what the first left.
    void purgeBrokenOffIsFinishedByTheNext()
    {
        m_f.setStatus(4, u"C"_s);
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        form->model()->setCapacity(10);
        m_f.boxes = FakeMessageBoxes();
        // The first write of the purge: the first of fax 4's copies.
        form->session()->db->refuseNextLocks(Database::LockAttempts);
        form->PurgeBtnClick();
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Error), QStringList{Database::lockFailedMessage()});
        // Everything is as it was before the command, fax 4's page included, because the refused
        // write was the first one.
        QCOMPARE(statuses(), u"AABCCC"_s);
        QCOMPARE(pagesLeft(4), 1);
        QVERIFY(!form->refreshFlags().listBusy);
        QVERIFY(!form->refreshFlags().timerGuard);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(FaxFormFixture::currentFaxId(*form), shownIds(*form).first());

        m_f.boxes = FakeMessageBoxes();
        form->PurgeBtnClick();
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Error), QStringList{});
        // The first purge used up the refusals, so the same command now gets its locks and turns C
        // into D for faxes 4 to 6. The list keeps its order without them: 2, 1, 4, 3, 6, 5 becomes
        // 2, 1, 3.
        QCOMPARE(statuses(), u"AABDDD"_s);
        for (const Copy& c : copies(4))
            QCOMPARE(c.status, u"D"_s);
        QCOMPARE(pagesLeft(4), 0);
        QCOMPARE(shownIds(*form), (QList<int>{2, 1, 3}));
    }

    void purge_data()
    {
        QTest::addColumn<QString>("deletedBefore"); // faxes 1 to 6 as stored before the purge
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("refreshRunning");
        QTest::addColumn<QString>("statusesAfter");

        QTest::newRow("two deleted faxes, Yes") << u"AABBCC"_s << true << false << u"AABBDD"_s;
        QTest::newRow("two deleted faxes, No") << u"AABBCC"_s << false << false << u"AABBCC"_s;
        // With no C among the statuses the button shows its empty icon, but the question comes all
        // the same and a Yes changes nothing.
        QTest::newRow("nothing to purge, still asked") << u"AABBBB"_s << true << false << u"AABBBB"_s;
        QTest::newRow("fax 4 with two copies, marked, Yes") << u"AABCCC"_s << true << false << u"AABDDD"_s;
        // The scripted Yes is not reached: the guard turns the command away before the question.
        QTest::newRow("pressed while the list refreshes") << u"AABBCC"_s << true << true << u"AABBCC"_s;
    }
    void purge()
    {
        QFETCH(QString, deletedBefore);
        QFETCH(bool, yes);
        QFETCH(bool, refreshRunning);
        QFETCH(QString, statusesAfter);
        for (int id = 1; id <= 6; ++id)
            m_f.setStatus(id, deletedBefore.mid(id - 1, 1));
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        // Room for every fax in the grid, which is not shown here.
        form->model()->setCapacity(10);
        QAction* purgeBtn = form->findChild<QAction*>(u"PurgeBtn"_s);
        const bool fullBefore = deletedBefore.contains(u'C');
        QCOMPARE(form->lastCheck().purgeFull, fullBefore);
        QCOMPARE(iconKey(purgeBtn->icon()),
                 iconKey(ConsoleIcons::themedButton(fullBefore ? ConsoleIcons::Button::PurgeFull
                                                               : ConsoleIcons::Button::PurgeEmpty)));
        // The Fax menu's item and the shortcut menu's item run the same command.
        QCOMPARE(purgeBtn->statusTip(), u"Purge deleted faxes from system"_s);
        QVERIFY(popupItem(*form, u"Purge Deleted Faxes"_s)->isEnabled());

        m_f.boxes = FakeMessageBoxes();
        m_f.sound = FakeSound();
        m_f.boxes.answers = {yes ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::No};
        struct Seen
        {
            QString status;
            bool busy = false;
            bool guard = false;
            QStringList purgeWindows;
        } seen;
        // The one message pump before the purge proper.
        QTimer::singleShot(0, form.get(), [&] {
            seen.status = form->statusText();
            seen.busy = form->refreshFlags().listBusy;
            seen.guard = form->refreshFlags().timerGuard;
            // The purge's window, made for the run and never shown.
            for (const TPrgForm* w : form->findChildren<TPrgForm*>())
                seen.purgeWindows << w->windowTitle() + (w->isVisible() ? u" shown"_s : u" hidden"_s);
        });
        // Sets the flag that marks a refresh in progress, so the purge meets it without a real
        // refresh running. As no refresh is there to clear it, the test does so itself after the
        // click.
        form->refreshFlags().timerGuard = refreshRunning;
        toolButton(*form, u"PurgeBtn"_s)->click();
        form->refreshFlags().timerGuard = false;

        // One beep is expected whether the command goes on to its question or is turned away by
        // the guard.
        QCOMPARE(m_f.sound.defaultBeeps, 1);
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Confirmation),
                 refreshRunning ? QStringList{} : QStringList{Purge::confirmText()});
        QCOMPARE(m_f.boxes.calls.size(), refreshRunning ? 0 : 1);
        QCOMPARE(statuses(), statusesAfter);
        // A purged fax loses its page record but keeps its FAXMN record with status D; a fax that
        // was not purged keeps its page.
        for (int id = 1; id <= 6; ++id)
            QCOMPARE(pagesLeft(id), statusesAfter[id - 1] == u'D' ? 0 : 1);
        // Fax 4's two copies stay in their table, purged with it or as they were.
        const QList<Copy> four = copies(4);
        QCOMPARE(four.size(), qsizetype(2));
        // Index 3 is fax 4. In AABDDD both of its copies must have become D; in the other rows no
        // purge touched it, so ANN keeps A and BOB keeps C.
        QCOMPARE(four[0].status, statusesAfter[3] == u'D' ? u"D"_s : u"A"_s);
        QCOMPARE(four[1].status, statusesAfter[3] == u'D' ? u"D"_s : u"C"_s);

        const bool ran = yes && !refreshRunning;
        if (ran) {
            QCOMPARE(seen.status, Purge::progressText());
            QVERIFY(seen.busy);
            QVERIFY(seen.guard);
            QCOMPARE(seen.purgeWindows, QStringList{u"Dorvex Database Purge hidden"_s});
            QCOMPARE(model(*form)->currentRow(), 0);
            QCOMPARE(FaxFormFixture::currentFaxId(*form), shownIds(*form).first());
        }
        // Purged faxes leave the list; those left keep their colours.
        for (int id = 1; id <= 6; ++id)
            QCOMPARE(rowOf(*form, id) >= 0, statusesAfter[id - 1] != u'D');
        // After a run no C is left, so the button turns to the empty icon; after a No or a refusal
        // it stays as it was.
        const bool fullAfter = ran ? false : fullBefore;
        QCOMPARE(iconKey(purgeBtn->icon()),
                 iconKey(ConsoleIcons::themedButton(fullAfter ? ConsoleIcons::Button::PurgeFull
                                                              : ConsoleIcons::Button::PurgeEmpty)));
        QVERIFY(!form->refreshFlags().listBusy);
        QVERIFY(!form->refreshFlags().timerGuard);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(form->findChildren<TPrgForm*>().isEmpty()); // freed after the run
    }

    void deleteFromTheViewer_data()
    {
        QTest::addColumn<int>("onFax");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("statusesAfter");
        QTest::addColumn<int>("shownAfter"); // the fax the viewer shows afterwards

        // The viewer moves on in list order, not by number: in 2, 1, 4, 3, 6, 5 the fax after 4 is
        // 3, and the one after 1 is 4.
        QTest::newRow("Delete Fax button on fax 4: the viewer moves on to fax 3")
            << 4 << false << true << u"AABCCC"_s << 3;
        QTest::newRow("Delete key on fax 1, never dispatched") << 1 << true << true << u"CABBCC"_s << 4;
        QTest::newRow("answered No") << 4 << false << false << u"AABBCC"_s << 4;
        QTest::newRow("fax 6 already deleted") << 6 << false << true << u"AABBCC"_s << 6;
    }
    void deleteFromTheViewer()
    {
        QFETCH(int, onFax);
        QFETCH(bool, byKey);
        QFETCH(bool, yes);
        QFETCH(QString, statusesAfter);
        QFETCH(int, shownAfter);
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        // Room for every fax in the grid, which is not shown here.
        form->model()->setCapacity(10);
        form->model()->setCurrentRow(rowOf(*form, onFax));

        struct Seen
        {
            bool opened = false;
            bool enabled = false;
            bool popupEnabled = false;
            int shown = 0;
            QString statusLine;
            bool listBusy = false;
            int listFax = 0;
            QString working;
        } seen;
        QTimer poll;
        poll.setInterval(10);
        // ViewBtnClick() blocks while the viewer is open, so the test acts from a timer inside
        // that modal loop, trying at 10 ms intervals until the viewer is the active modal window.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* viewer = qobject_cast<TRouteForm*>(QApplication::activeModalWidget());
            if (!viewer)
                return;
            // Stopped before anything else, since the deletion processes events and could
            // otherwise enter this handler again.
            poll.stop();
            seen.opened = true;
            QAction* del = viewer->action(u"DeleteBtn"_s);
            seen.enabled = del->isEnabled();
            seen.popupEnabled = viewer->popupMenu()->findChild<QAction*>(u"DeleteBtnItem"_s)->isEnabled();
            m_f.boxes = FakeMessageBoxes();
            m_f.sound = FakeSound();
            m_f.boxes.answers = {yes ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::No};
            // The first message pump of the deletion shows its status line.
            QTimer::singleShot(0, viewer, [&seen, viewer] {
                if (seen.working.isEmpty())
                    seen.working = viewer->findChild<QLabel*>(u"Panel3"_s)->text();
            });
            if (byKey)
                QTest::keyClick(static_cast<QWidget*>(viewer->pageView()), Qt::Key_Delete);
            else
                del->trigger();
            // Read while the viewer is still open, because closing it releases the list and moves
            // it to the fax shown last.
            seen.shown = int(viewer->session().faxCursor()->field(u"FAXID"_s).asInteger());
            seen.statusLine = viewer->session().statusLineText();
            seen.listBusy = form->refreshFlags().listBusy;
            seen.listFax = FaxFormFixture::currentFaxId(*form);
            viewer->ExitBtnClick();
        });
        poll.start();
        // Ends the polling after five seconds if no viewer has appeared; seen.opened then stays
        // false.
        QTimer::singleShot(5000, &poll, &QTimer::stop);
        form->ViewBtnClick();

        QVERIFY(seen.opened);
        QVERIFY(seen.enabled);
        QVERIFY(seen.popupEnabled);
        // Fax 6 is deleted in the fixture. The button and the menu item stay enabled for it, but
        // the command answers with an information box in place of the question.
        const bool already = onFax == 6;
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Information),
                 already ? QStringList{MarkDeleted::alreadyDeletedText()} : QStringList{});
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Confirmation),
                 already ? QStringList{} : QStringList{MarkDeleted::confirmOneText(onFax)});
        QCOMPARE(statuses(), statusesAfter);
        const bool marked = statusesAfter != u"AABBCC"_s;
        if (onFax == 4)
            QCOMPARE(copies(4).first().status, marked ? u"C"_s : u"A"_s);
        if (onFax == 1)
            QCOMPARE(copies(1),
                     (QList<Copy>{{u"DISPATCH"_s, MarkDeleted::routerName(), u"C"_s, QDate::currentDate()}}));
        QCOMPARE(seen.shown, shownAfter);
        if (marked) {
            // The viewer shows the following fax's status line; the list,
            // still held by the viewer, stood on its first fax.
            QVERIFY2(seen.statusLine.contains(QString::number(shownAfter)), qPrintable(seen.statusLine));
            QVERIFY2(!seen.statusLine.contains(u"Deleting"_s), qPrintable(seen.statusLine));
            QCOMPARE(seen.listFax, 2);
            QCOMPARE(seen.working, MarkDeleted::viewerProgressText());
        }
        QVERIFY(seen.listBusy);
        // Closed, the viewer leaves the list on the fax it showed last, and
        // the marked fax in the deleted colours.
        QVERIFY(!form->refreshFlags().listBusy);
        QCOMPARE(FaxFormFixture::currentFaxId(*form), shownAfter);
        if (marked)
            QCOMPARE(rowBackground(*form, onFax), FaxFormFixture::systemColours()[4]);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

private:
    static FaxListModel* model(TFaxForm& form) { return form.model(); }
};

QTEST_MAIN(TestFaxFormDeletion)
#include "TestFaxFormDeletion.moc"
