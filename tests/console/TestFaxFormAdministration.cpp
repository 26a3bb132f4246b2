/*
 * Tests two commands of the fax list window by triggering their real QActions against a test
 * database. FaxFormFixture supplies the database, the fake message boxes and the form; a test that
 * changes the stored configuration does so before it makes its form. Because a modal dialog keeps
 * trigger() from returning, opens() reads the window's state from a timer that fires inside the
 * dialog's own event loop. The checks after trigger() then cover the state the window is left in:
 * not busy, empty status text, no wait cursor.
 */
#include "FaxFormFixture.h"
#include "TAutoRForm.h"
#include "TEEForm.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

// The list window's ZidaVovadodi and personnel commands, once per engine:
// enabled as the configuration says, and from the tool bar, the Fax menu
// and the shortcut menu each opens its dialog modally over a busy list.
class TestFaxFormAdministration : public QObject
{
    Q_OBJECT

private:
    FaxFormFixture m_f;

    // Writes the AUTOROUTE switch straight into the FAXCF table. Both callers do this before
    // makeForm(), so the window starts with the value already stored.
    void setAutoRoute(bool on)
    {
        Table cf(m_f.t->db(), u"FAXCF"_s);
        cf.open();
        cf.edit();
        cf.field(u"AUTOROUTE"_s).setBoolean(on);
        QVERIFY(cf.post());
    }
    // Finds the command in one of three places and returns null when it is not there. Tool bar
    // actions are matched by object name and text is ignored; menu entries are matched by their
    // exact text, ampersand included, and command is ignored.
    static QAction* item(QWidget* form, const QString& where, const QString& command, const QString& text)
    {
        if (where == u"tool bar"_s) {
            for (QAction* a : form->findChild<QToolBar*>()->actions()) {
                if (a->objectName() == command)
                    return a;
            }
        }
        const QList<QMenu*> menus = form->findChildren<QMenu*>();
        for (QMenu* menu : menus) {
            const bool fax = menu->title() == u"Fa&x"_s;
            // The shortcut menu has no title and copies of the commands.
            if ((where == u"Fax menu"_s && fax) || (where == u"shortcut menu"_s && menu->title().isEmpty())) {
                for (QAction* a : menu->actions()) {
                    if (a->text() == text)
                        return a;
                }
            }
        }
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_f.setUp();
    }
    // Runs after each data row; the form is a local of the test function, so it is gone before its
    // database is released.
    void cleanup() { m_f.t.reset(); }

    void opens_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("autoRoute");
        QTest::addColumn<QString>("caption"); // empty: disabled, nothing opens
        const QString zv = u"Dorvex ZidaVovadodi Configuration"_s;
        const QString ee = u"Dorvex Personnel Check-In/Check-Out"_s;
        // Three places with three rows each give nine rows. The menu entries are looked up by
        // exact text, so the shortcut rows use captions without the ampersand mnemonic.
        for (const QString& where : {u"tool bar"_s, u"Fax menu"_s, u"shortcut menu"_s}) {
            const bool shortcut = where == u"shortcut menu"_s;
            const QString zvText =
                shortcut ? u"ZidaVovadodi Configuration..."_s : u"&ZidaVovadodi Configuration..."_s;
            const QString eeText = shortcut ? u"Personnel Database..."_s : u"Personnel &Database..."_s;
            QTest::addRow("ZidaVovadodi from the %s, AUTOROUTE on", qPrintable(where))
                << where << u"AutoRouteBtn"_s << zvText << true << zv;
            QTest::addRow("ZidaVovadodi from the %s, AUTOROUTE off", qPrintable(where))
                << where << u"AutoRouteBtn"_s << zvText << false << QString();
            QTest::addRow("personnel from the %s", qPrintable(where))
                << where << u"PersonnelBtn"_s << eeText << false << ee;
        }
    }
    void opens()
    {
        QFETCH(QString, where);
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(bool, autoRoute);
        QFETCH(QString, caption);
        setAutoRoute(autoRoute);
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        QAction* a = item(form.get(), where, command, text);
        QVERIFY(a);
        QCOMPARE(a->isEnabled(), !caption.isEmpty());
        QString opened;
        bool busy = false;
        // A start value that is not empty: if the timer saw no dialog, the comparison with an
        // empty string below fails instead of passing by chance.
        QString pane = u"unread"_s;
        // The command lets window messages run before its dialog is made: the
        // answer waits for the dialog.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Stopped before anything else, so the step runs once; done() then ends the dialog's
            // event loop and lets trigger() return.
            poll.stop();
            opened = modal->windowTitle();
            busy = form->refreshFlags().listBusy;
            pane = form->statusText();
            if (auto* dlg = qobject_cast<QDialog*>(modal))
                dlg->done(QDialog::Rejected);
        });
        poll.start();
        a->trigger();
        // For the disabled rows nothing opens, so opened keeps its empty start value and equals
        // the empty caption.
        QCOMPARE(opened, caption);
        if (!caption.isEmpty()) {
            QVERIFY(busy);
            QCOMPARE(pane, QString());
        }
        QVERIFY(!form->refreshFlags().listBusy);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(m_f.boxes.calls.isEmpty());
        QCoreApplication::processEvents();
    }

    // A dialog that cannot be made (its table gone) ends in the general
    // error report, and the list is free again.
    void openingFails_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("table");
        QTest::newRow("ZidaVovadodi without FAXAR") << u"AutoRouteBtn"_s << u"FAXAR"_s;
        QTest::newRow("personnel without FAXEE") << u"PersonnelBtn"_s << u"FAXEE"_s;
    }
    void openingFails()
    {
        QFETCH(QString, command);
        QFETCH(QString, table);
        // The command must be enabled, or the ZidaVovadodi row would open nothing and report no
        // error. The table goes only after the window has started, so start-up itself still finds
        // it.
        setAutoRoute(true);
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        {
            // The inner scope destroys this handle before removeDatabase(): Qt warns that a
            // connection is still in use while a QSqlDatabase copy of it exists.
            QSqlDatabase raw = m_f.t->rawConnection(u"raw"_s);
            QVERIFY(QSqlQuery(raw).exec(u"DROP TABLE \"%1\""_s.arg(table)));
            raw.close();
        }
        QSqlDatabase::removeDatabase(u"raw"_s);
        item(form.get(), u"tool bar"_s, command, QString())->trigger();
        const QStringList errors = m_f.boxes.texts(MessageBoxes::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(table), qPrintable(errors.first()));
        QVERIFY(!form->refreshFlags().listBusy);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(!QApplication::overrideCursor());
    }

    void zidaVovadodiHint()
    {
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        QAction* a = item(form.get(), u"tool bar"_s, u"AutoRouteBtn"_s, QString());
        QVERIFY(a);
        QCOMPARE(a->toolTip(), u"ZidaVovadodi Configuration"_s);
        QCOMPARE(item(form.get(), u"tool bar"_s, u"PersonnelBtn"_s, QString())->toolTip(),
                 u"Personnel Database"_s);
    }
};

QTEST_MAIN(TestFaxFormAdministration)
#include "TestFaxFormAdministration.moc"
