/*
 * Makes the data that the web tests work on: a new database with users, faxes rendered and
 * ingested as page images, and copies handed out by a real dispatch. addFax returns the id that
 * dispatch, purge and copyField take, so it comes first. A dispatch that fails ends the whole test
 * program, so a test need not check for it. InboxParts sets up the inbox's parts over such a
 * database, with the app added in a second step.
 */
#pragma once

#include "AdminTool.h"
#include "Dispatch.h"
#include "FakePlatform.h"
#include "FaxTiff.h"
#include "SampleFaxPage.h"
#include "TestDb.h"
#include "FaxPictures.h"
#include "InboxStore.h"
#include "ManualClock.h"
#include "SignInLimiter.h"
#include "WebApp.h"
#include "WebSessions.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

// A small site for the inbox's tests, on the engine of the run: the users
// ANN, BOB and CAROL, faxes with pages stored as the intake stores them,
// dispatched through the console's own dispatch.
class WebSite
{
public:
    // Dispatch reports its progress to a window; there is none here, so each call does nothing.
    class Ui final : public DispatchUi
    {
    public:
        void setStatusText(const QString&) override {}
        void setBusyCursor(bool) override {}
        void processMessages() override {}
        void refreshList() override {}
    };

    WebSite()
    {
        // The database has to exist before the tool is made, as the tool is given its path and
        // server id.
        m_t.create();
        m_tool = std::make_unique<AdminTool>(m_t.dataPath(), m_t.serverId());
        m_tool->open();
        // The first entry spells out std::pair so that the list's type can be deduced; the others
        // can then be bare braces.
        for (const auto& [login, name] :
             {std::pair{"ANN", "Ann Archer"}, {"BOB", "Bob Brown"}, {"CAROL", "Carol Cole"}})
            m_tool->addUser(QString::fromLatin1(login), QString::fromLatin1(name));
    }

    TestDb& testDb() { return m_t; }
    Database& db() { return m_t.db(); }
    AdminTool& tool() { return *m_tool; }

    // A received fax of `pages` pages, the even ones at normal resolution.
    qint64 addFax(int pages, const QString& remoteId = QStringLiteral("+1 555 0100"))
    {
        SampleFaxPage::SampleFax fax;
        fax.senderCompany = QStringLiteral("Harbor Freight Lines");
        fax.senderFaxNumber = remoteId;
        fax.recipient = QStringLiteral("Dorvex Fax Center");
        fax.subject = QStringLiteral("Bill of lading");
        fax.paragraphs = {QStringLiteral("Please sign and return the enclosed bill of lading.")};
        // A fixed time, so that the same arguments draw the same page whenever the tests run.
        fax.sentAt = QDateTime(QDate(2027, 1, 4), QTime(9, 30));
        QList<AdminTool::PageImage> images;
        for (int p = 1; p <= pages; ++p) {
            // Three pages come out fine, normal, fine. The same flag picks the drawing and the
            // vertical resolution written into the TIFF, and the two must agree for the page to
            // keep its proportions.
            const bool fine = p % 2 == 1;
            const QImage image = SampleFaxPage::render(fax, p, pages, fine);
            QString error;
            images.append({FaxTiff::writeG4Page(image, SampleFaxPage::kXDpi,
                                                fine ? SampleFaxPage::kFineYDpi : SampleFaxPage::kNormalYDpi,
                                                &error),
                           QStringLiteral("TIF")});
        }
        return m_tool->ingest(remoteId, images);
    }

    void dispatch(qint64 faxId, const QStringList& users, bool noPrint = false,
                  const QString& notes = QStringLiteral("For your action"))
    {
        FakeMessageBoxes boxes;
        FakeSound sound;
        Ui ui;
        SystemSettings settings;
        settings.dispatcherType = false;
        settings.dispatcherClimat = true;
        settings.dispatcherSender = true;
        Dispatch d(db(), settings, Dispatcher{QStringLiteral("DISPATCH"), QStringLiteral("Dina Dispatcher")},
                   boxes, sound, ui);
        d.fill();
        if (!d.open(faxId))
            qFatal("fax %lld is missing", faxId);
        // Starts from the slip of the opened fax and overwrites only the fields below; the rest
        // stay as they were.
        RoutingSlip slip = d.slip();
        slip.climat = QStringLiteral("HFL-1001");
        // Holds <, > and &, which HTML needs escaped, so a page that shows this name puts its
        // escaping to the test.
        slip.sender = QStringLiteral("Harbor Freight <Lines> & Co");
        slip.noPrint = noPrint;
        slip.notes = notes;
        slip.users = users;
        if (d.dispatch(slip) != Dispatch::Result::Completed)
            qFatal("the dispatch of fax %lld failed: %s", faxId, qPrintable(boxes.texts(MessageBoxes::Kind::Error).join(u' ')));
        d.close();
    }

    // What the purge leaves of a fax: it and its copies "D", no pages.
    void purge(qint64 faxId)
    {
        // One transaction, so that the three changes take effect together or not at all.
        db().transaction([&] {
            db().run(QStringLiteral("UPDATE \"FAXMN\" SET \"STATUS\" = 'D', \"DELETED\" = 1 WHERE \"FAXID\" = ?"),
                     {faxId}).finish();
            db().run(QStringLiteral("UPDATE \"FAXRT\" SET \"STATUS\" = 'D' WHERE \"FAXID\" = ?"), {faxId}).finish();
            // Pages are found by the fax's name followed by a dot. With the name X the pattern
            // "X.%" matches "X.1" but not "X1.1", so a fax whose name merely begins alike keeps
            // its pages.
            db().run(QStringLiteral("DELETE FROM \"FAXIMG\" WHERE \"FAXNAME\" LIKE ?"),
                     {AdminTool::faxNameFor(faxId) + QStringLiteral(".%")})
                .finish();
        });
    }

    // A copy's fields, by login and fax.
    QString copyField(qint64 faxId, const QString& login, const QString& field)
    {
        // A column name cannot be bound as a parameter, so field is put into the statement itself
        // and must be an existing column; the id and the login are bound.
        QSqlQuery& q = db().run(QStringLiteral("SELECT \"%1\" FROM \"FAXRT\" WHERE \"FAXID\" = ? AND \"SHORTN\" = ?")
                                    .arg(field),
                                {faxId, login});
        // "(none)" means that the user has no copy, as opposed to an empty field, which gives an
        // empty string. The value is taken out before finish releases the result.
        const QString v = q.next() ? q.value(0).toString().trimmed() : QStringLiteral("(none)");
        q.finish();
        return v;
    }

    // Every record of every shared table as text, blobs hashed: what a
    // request wrote shows as the difference of two of these.
    QStringList snapshot()
    {
        QStringList out;
        for (const char* table :
             {"FAXMN", "FAXRT", "FAXIMG", "FAXEE", "FAXUSR", "FAXGRP", "FAXUG", "FAXCF", "FAXAR", "FAXPR"}) {
            QSqlQuery q(db().connection());
            // A fixed order of records makes two snapshots line up, so an unchanged record gives
            // the same line in both.
            q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY \"RECNO_\"").arg(QString::fromLatin1(table)));
            while (q.next()) {
                QStringList fields;
                const QSqlRecord r = q.record();
                for (int i = 0; i < r.count(); ++i) {
                    const QVariant v = q.value(i);
                    // A line reads like FAXRT:FAXID=7|SHORTN=ANN, with all the table's columns. A
                    // blob's hash keeps the line short and still changes when a page's content
                    // does.
                    fields << r.fieldName(i) + u'=' +
                                  (v.typeId() == QMetaType::QByteArray ? QString::number(qHash(v.toByteArray()))
                                                                       : v.toString());
                }
                out << QString::fromLatin1(table) + u':' + fields.join(u'|');
            }
        }
        return out;
    }

private:
    // Declared before the tool, so it is destroyed after it and the database outlasts its user.
    TestDb m_t;
    std::unique_ptr<AdminTool> m_tool;
};

// The inbox's parts over a site's database, put together as the service
// puts them, and the requests' handler once a test has chosen how passwords
// are checked.
struct InboxParts
{
    InboxParts(Database& db, const WebClock& clock, qint64 idleMs)
        : store(db), pictures(db), sessions(clock, idleMs), limiter(clock)
    {
        // Runs when all four parts are built and before an app can exist, so no request meets a
        // store that is not prepared.
        store.prepare();
    }

    // Until this is called app is null. A second call destroys the earlier app, and references to
    // it end there.
    void makeApp(Authenticator& authenticator, const WebClock& clock, WebApp::Options options, WebLog log,
                 QObject* context)
    {
        app = std::make_unique<WebApp>(store, pictures, sessions, limiter, authenticator, clock, std::move(options),
                                       std::move(log), context);
    }

    InboxStore store;
    FaxPictures pictures;
    WebSessions sessions;
    SignInLimiter limiter;
    // Built from the four parts above and declared after them, so it is destroyed first.
    std::unique_ptr<WebApp> app;
};
