/*
 * Opens one modal window by four routes and checks both what it shows and the state it leaves
 * behind in the list form. Each route blocks until that window closes, so a polling timer started
 * beforehand looks at the window from inside, presses its buttons and notes the results in a local
 * struct. The assertions on those notes, and on the list, grid and flags, run once the route has
 * returned.
 */
#include "FaxFormFixture.h"
#include "FaxListModel.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

// The list window's Fax Information commands and the viewer's entry to the
// same window, once per engine. The fixture's list order is 2, 1, 4, 3, 6, 5.
class TestFaxFormInformation : public QObject
{
    Q_OBJECT

private:
    FaxFormFixture m_f;

    // Compares the whole text, mnemonic ampersand included, so "Fax &Information..." and "Fax
    // Information..." are different items. Gives null when nothing matches.
    static QAction* itemIn(const QList<QAction*>& actions, const QString& text)
    {
        for (QAction* a : actions) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_f.setUp();
    }

    void opensTheWindow_data()
    {
        // The value picks the branch further down; whatever is not tool, menu or popup takes the
        // viewer branch.
        QTest::addColumn<QString>("from");
        QTest::newRow("tool button") << u"tool"_s;
        QTest::newRow("Fax menu item") << u"menu"_s;
        QTest::newRow("shortcut menu item") << u"popup"_s;
        QTest::newRow("viewer, on fax 4") << u"viewer"_s;
    }
    void opensTheWindow()
    {
        QFETCH(QString, from);
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        const bool viewer = from == u"viewer"_s;
        form->session()->list->first();
        QCOMPARE(FaxFormFixture::currentFaxId(*form), 2);

        // Results are noted here and not asserted in the lambda: a failing QVERIFY would return
        // from the lambda alone and leave the modal window open.
        struct Seen
        {
            bool opened = false;
            QString title;
            bool busy = false;
            bool navVisible = false;
            QString faxId;
            bool gridFollowed = false; // while the window is open
        } seen;
        // The command lets pending messages run before its window exists:
        // the check waits for the window.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            // Null until the window is up, in which case the next tick, 10 ms later, tries again.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the clicks, so no later tick can handle the same window twice.
            poll.stop();
            seen.opened = true;
            seen.title = dialog->windowTitle();
            seen.busy = form->refreshFlags().listBusy;
            auto* next = dialog->findChild<QPushButton*>(u"NextBtn"_s);
            seen.navVisible = next->isVisible();
            // Read before Next is pressed, so the list routes expect fax 2 here although they end
            // on fax 1.
            seen.faxId = dialog->findChild<QLabel*>(u"FaxIdLabel"_s)->text();
            if (!viewer) {
                next->click();
                FaxListModel* model = form->model();
                // The grid row is turned into a record number and compared with the list's own; a
                // negative row means there is no current one.
                seen.gridFollowed = model->currentRow() >= 0 &&
                                    model->recnoAt(model->currentRow()) == form->session()->list->recNo();
            }
            // Closing the window is what lets the blocked command below return.
            dialog->findChild<QPushButton*>(u"ExitBtn"_s)->click();
        });
        poll.start();
        // Ends the polling if no window appears, and seen.opened then stays false. With poll as
        // its receiver, the shot is dropped if the test returns early.
        QTimer::singleShot(5000, &poll, &QTimer::stop);

        if (from == u"tool"_s) {
            QToolBar* bar = form->findChild<QToolBar*>();
            QAction* info = itemIn(bar->actions(), u"Fax &Information..."_s);
            QVERIFY(info && info->isEnabled());
            QCOMPARE(info->statusTip(), u"Fax routing history"_s);
            qobject_cast<QAbstractButton*>(bar->widgetForAction(info))->click();
        } else if (from == u"menu"_s) {
            QMenu* fax = nullptr;
            for (QAction* a : form->menuBar()->actions()) {
                if (a->text() == u"Fa&x"_s)
                    fax = a->menu();
            }
            QVERIFY(fax);
            itemIn(fax->actions(), u"Fax &Information..."_s)->trigger();
        } else if (from == u"popup"_s) {
            QAction* item = nullptr;
            // Searches the menus under the form; the text without an ampersand singles out the
            // shortcut entry.
            for (QMenu* m : form->findChildren<QMenu*>()) {
                if (QAction* a = itemIn(m->actions(), u"Fax Information..."_s))
                    item = a;
            }
            QVERIFY(item && item->isEnabled());
            item->trigger();
        } else {
            // The viewer has the list busy, and stands on fax 4.
            Table& list = *form->session()->list;
            // From fax 2, two steps pass fax 1 and reach fax 4. Its record number is kept and the
            // list goes back to the top, so the final check on fax 4 proves that the call moved
            // the list.
            list.next();
            list.next();
            const qint64 recno = list.recNo();
            list.first();
            form->refreshFlags().listBusy = true;
            form->viewerFaxInformation(recno);
        }

        QVERIFY(seen.opened);
        QCOMPARE(seen.title, u"Dorvex - Fax Information"_s);
        QVERIFY(seen.busy);
        QCOMPARE(seen.navVisible, !viewer);
        QCOMPARE(seen.gridFollowed, !viewer);
        QCOMPARE(seen.faxId, viewer ? u"4"_s : u"2"_s);
        // The flag must be back at its value from before the call: still true for the viewer,
        // false for the list routes.
        QCOMPARE(form->refreshFlags().listBusy, viewer);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(!QGuiApplication::overrideCursor());
        // Next moved the list, and its grid shows the fax the window showed last.
        const int expected = viewer ? 4 : 1;
        QCOMPARE(FaxFormFixture::currentFaxId(*form), expected);
        FaxListModel* model = form->model();
        QVERIFY(model->currentRow() >= 0);
        QCOMPARE(model->recnoAt(model->currentRow()), form->session()->list->recNo());
        QVERIFY(model->isSelected(model->currentRow()));
    }
};

QTEST_MAIN(TestFaxFormInformation)
#include "TestFaxFormInformation.moc"
