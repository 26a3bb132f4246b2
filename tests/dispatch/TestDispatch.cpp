#include "DbFormat.h"
#include "FakePlatform.h"
#include "LifeCycleFixture.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

// Dispatch of one fax, run once per engine, on a small office:
//   users (FAXUSR): ANN, BOBBY, CAROL, DAVE, EVE, FRED; BOB has no user
//   record, only a membership; DAVE and the group HIDDEN are excluded.
//   groups: SALES = ANN, BOB; SUPPORT = CAROL, BOB and an empty row;
//   NIGHT = DAVE; HIDDEN = ANN; SALESX = FRED.
//   out of the office: BOBBY, CAROL, EVE (no address); FRED's status is "o".
class TestDispatch : public SiteTest
{
    Q_OBJECT

private:
    static constexpr qint64 FaxId = 100;
    // Besides recording texts and cursors it carries the onStatus hook, which lets a test act in
    // the middle of dispatch().
    RecordingUi m_ui;
    // Tests that need other settings change them before makeDispatch(), so that fill() and open()
    // already run with them.
    SystemSettings m_settings;

    // Gives a slip ready for dispatch(): lists filled first, then the fax opened. Existing copies
    // must be added before the dispatch, but may be added before or after this call.
    std::unique_ptr<Dispatch> makeDispatch()
    {
        // The login is expected back in ROUTEDBY of the fax and its copies and in SHORTN of the
        // job; the full name only in LONGN of the job.
        auto d = std::make_unique<Dispatch>(
            m_t->db(), m_settings, Dispatcher{u"DISPATCH1"_s, u"Dina Dispatcher"_s}, m_boxes, m_sound, m_ui);
        d->fill();
        // qFatal() and not QVERIFY, because QVERIFY leaves with a plain return and this function
        // has to return a pointer.
        if (!d->open(FaxId))
            qFatal("the fax is missing");
        return d;
    }

    // One entry for each job, holding the recipient's address. A recipient without an address
    // gives an empty entry, so the length of the list still counts the jobs.
    QStringList mailQueues()
    {
        QStringList out;
        for (const Record& r : m_data->records(u"FAXPR"_s))
            out << r.value(u"PQUEUE"_s);
        return out;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        setUpSite();
        m_ui = RecordingUi();
        m_settings = SystemSettings();
        m_settings.dispatcherClimat = false;
        m_settings.dispatcherSender = false;
        m_settings.dispatcherType = true;

        m_data->addUsers({u"ANN"_s, u"BOBBY"_s, u"CAROL"_s, u"DAVE"_s, u"EVE"_s, u"FRED"_s});
        m_data->addGroup(u"SALES"_s, {u"ANN"_s, u"BOB"_s});
        m_data->addGroup(u"SUPPORT"_s, {u"CAROL"_s, u"BOB"_s, QString()});
        m_data->addGroup(u"NIGHT"_s, {u"DAVE"_s});
        m_data->addGroup(u"HIDDEN"_s, {u"ANN"_s});
        m_data->addGroup(u"SALESX"_s, {u"FRED"_s}); // begins with SALES: not one of its members
        m_data->addPersonnel(u"ANN"_s, u"I"_s, u"ann@example.com"_s);
        m_data->addPersonnel(u"BOBBY"_s, u"O"_s, u"bobby@example.com"_s);
        m_data->addPersonnel(u"CAROL"_s, u"O"_s, u"carol@example.com"_s);
        m_data->addPersonnel(u"EVE"_s, u"O"_s);
        m_data->addPersonnel(u"FRED"_s, u"o"_s, u"fred@example.com"_s);
        m_data->setConfig({u"hidden"_s}, {u"dave"_s}, {u"Order"_s, u"invoice"_s, u"Contract"_s});
        m_data->addFax(FaxId, u"A"_s, 3);
    }
    void cleanup() { tearDownSite(); }

    // The key is the fax number right-aligned in ten characters, then the login, and the whole is
    // cut to 60 characters.
    void copyKey_data()
    {
        QTest::addColumn<qint64>("faxId");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("key");
        QTest::newRow("short id right-aligned") << qint64(5) << u"BOB"_s << u"         5BOB"_s;
        QTest::newRow("ten digits fill the field") << qint64(1234567890) << u"ANN"_s << u"1234567890ANN"_s;
        // 10 characters of number and 55 of login make 65, so the last five X are lost and 50
        // remain.
        QTest::newRow("cut to 60 characters")
            << qint64(7) << QString(u'X').repeated(55) << u"         7"_s + QString(u'X').repeated(50);
    }
    void copyKey()
    {
        QFETCH(qint64, faxId);
        QFETCH(QString, login);
        QFETCH(QString, key);
        QCOMPARE(Dispatch::copyKey(faxId, login), key);
    }

    // Calls fill() without open(): the lists depend on the users, groups and configuration, not on
    // a fax.
    void fillsTheLists()
    {
        Dispatch d(m_t->db(), m_settings, Dispatcher{u"DISPATCH1"_s, QString()}, m_boxes, m_sound, m_ui);
        const SlipChoices c = d.fill();
        // HIDDEN is missing because it is excluded, and the rest is sorted.
        QCOMPARE(c.groups, (QStringList{u"NIGHT"_s, u"SALES"_s, u"SALESX"_s, u"SUPPORT"_s}));
        QVERIFY(c.groupsEnabled);
        // DAVE is excluded, and BOB is missing because a membership without a user record does not
        // make him selectable.
        QCOMPARE(c.users, (QStringList{u"ANN"_s, u"BOBBY"_s, u"CAROL"_s, u"EVE"_s, u"FRED"_s}));
        QVERIFY(c.usersEnabled);
        // Sorted without regard to case; by character code "invoice" would come after "Order".
        QCOMPARE(c.types, (QStringList{u"Contract"_s, u"invoice"_s, u"Order"_s}));
        QVERIFY(!c.climatEnabled);
        QVERIFY(c.typeEnabled);
        QVERIFY(!c.senderEnabled);
    }

    // With everything excluded each list holds one placeholder text. Only the enabled flag tells
    // it from a real entry, so a caller has to look at the flag before offering the text as a
    // choice.
    void nothingEligible()
    {
        QSqlQuery q(m_t->db().connection());
        // The exclusion lists are stored as one text with a name on each line. BOB needs no entry,
        // having no user record.
        QVERIFY(q.exec(u"UPDATE \"FAXCF\" SET \"EXCLGRP\" = 'NIGHT\r\nSALES\r\nSALESX\r\nSUPPORT\r\nHIDDEN\r\n', "
                       "\"EXCLUSR\" = 'ANN\r\nBOBBY\r\nCAROL\r\nDAVE\r\nEVE\r\nFRED\r\n'"_s));
        Dispatch d(m_t->db(), m_settings, Dispatcher{u"DISPATCH1"_s, QString()}, m_boxes, m_sound, m_ui);
        const SlipChoices c = d.fill();
        QCOMPARE(c.groups, QStringList{u"No Groups Found"_s});
        QVERIFY(!c.groupsEnabled);
        QCOMPARE(c.users, QStringList{u"No Users Found"_s});
        QVERIFY(!c.usersEnabled);
    }

    void statusPanel_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("background");
        QTest::newRow("new") << u"A"_s << u" New Fax.  Please complete this Routing Slip."_s << qint64(11);
        QTest::newRow("dispatched") << u"B"_s << u" Previously Dispatched Fax"_s << qint64(21);
        QTest::newRow("deleted") << u"C"_s << u" Fax is Marked for Deletion"_s << qint64(31);
        QTest::newRow("purged") << u"D"_s << u" Fax has been Purged"_s << qint64(31);
    }
    void statusPanel()
    {
        QFETCH(QString, status);
        QFETCH(QString, text);
        QFETCH(qint64, background);
        m_data->addFax(7, status);
        ListColours colours{11, 12, 21, 22, 31, 32};
        Dispatch d(m_t->db(), m_settings, Dispatcher{}, m_boxes, m_sound, m_ui);
        QVERIFY(d.open(7));
        const SlipStatus s = d.status(colours);
        QCOMPARE(s.text, text);
        QCOMPARE(s.background, background);
        QCOMPARE(s.textColour, background + 1);
    }

    // Without an open fax dispatch() refuses even an empty slip instead of failing.
    void missingFaxDoesNotOpen()
    {
        Dispatch d(m_t->db(), m_settings, Dispatcher{}, m_boxes, m_sound, m_ui);
        QVERIFY(!d.open(99));
        QVERIFY(!d.isOpen());
        // dispatch() changes the slip it is given and so takes no temporary; the dereferenced
        // pointer gives it an object that lives until the comparison is done.
        QCOMPARE(d.dispatch(*std::make_unique<RoutingSlip>()), Dispatch::Result::Refused);
    }

    // Each row gives the choice on the slip and the copies that exist before, then the copies, the
    // two counts and the mail queues expected after.
    void recipients_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QStringList>("existing"); // LOGIN:STATUS
        QTest::addColumn<QStringList>("holders");
        QTest::addColumn<int>("newCopies");
        QTest::addColumn<int>("earlier");
        QTest::addColumn<QStringList>("mail");

        // ANN is reached twice and gets one copy. There is no job: she is in the office and BOB
        // has no personnel record.
        QTest::newRow("user chosen directly and through a group")
            << QStringList{u"SALES"_s} << QStringList{u"ANN"_s} << QStringList{}
            << QStringList{u"ANN:A"_s, u"BOB:A"_s} << 2 << 0 << QStringList{};
        // The five member rows of the two groups shrink to three copies: BOB is counted once and
        // the empty row is skipped.
        QTest::newRow("user in two chosen groups, empty member row")
            << QStringList{u"SALES"_s, u"SUPPORT"_s} << QStringList{} << QStringList{}
            << QStringList{u"ANN:A"_s, u"BOB:A"_s, u"CAROL:A"_s} << 3 << 0
            << QStringList{u"carol@example.com"_s};
        // CAROL is out of the office with an address, yet the existing copy alone keeps her from
        // getting a job, and its status stays C.
        QTest::newRow("copy in C counts as earlier, no e-mail job")
            << QStringList{} << QStringList{u"CAROL"_s} << QStringList{u"CAROL:C"_s}
            << QStringList{u"CAROL:C"_s} << 0 << 1 << QStringList{};
        // ANN's copy is the one counted as earlier. BOBBY was not chosen, so his copy is neither
        // counted nor changed, and BOB still gets his own.
        QTest::newRow("copy and personnel of BOBBY do not count for BOB")
            << QStringList{u"SALES"_s} << QStringList{} << QStringList{u"BOBBY:B"_s, u"ANN:A"_s}
            << QStringList{u"ANN:A"_s, u"BOB:A"_s, u"BOBBY:B"_s} << 1 << 1 << QStringList{};
        // The choice of a group is enough to pass the check for recipients, so the fax still
        // becomes dispatched although nobody receives a copy.
        QTest::newRow("only excluded members: 0 new copies")
            << QStringList{u"NIGHT"_s} << QStringList{} << QStringList{} << QStringList{} << 0 << 0
            << QStringList{};
        // One job with an empty address is expected, which is not the same as an empty list of
        // jobs.
        QTest::newRow("out of the office without an address")
            << QStringList{} << QStringList{u"EVE"_s} << QStringList{} << QStringList{u"EVE:A"_s} << 1 << 0
            << QStringList{QString()};
        QTest::newRow("status o in lower case is not out of the office")
            << QStringList{} << QStringList{u"FRED"_s} << QStringList{} << QStringList{u"FRED:A"_s} << 1 << 0
            << QStringList{};
    }
    void recipients()
    {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, users);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, holders);
        QFETCH(int, newCopies);
        QFETCH(int, earlier);
        QFETCH(QStringList, mail);
        // An entry such as "CAROL:C" is split at the colon into login and status.
        for (const QString& e : existing)
            m_data->addCopy(FaxId, e.section(u':', 0, 0), e.section(u':', 1));

        auto d = makeDispatch();
        // The slip starts from the fax's own values; only the recipients are replaced, so the
        // other fields go back as they were read.
        RoutingSlip slip = d->slip();
        slip.groups = groups;
        slip.users = users;
        QCOMPARE(d->dispatch(slip), Dispatch::Result::Completed);
        QCOMPARE(m_data->holders(FaxId), holders);
        QCOMPARE(d->newCopies(), newCopies);
        QCOMPARE(d->earlierCopies(), earlier);
        QCOMPARE(mailQueues(), mail);
        QCOMPARE(m_data->fax(FaxId).value(u"STATUS"_s), u"B"_s);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Information),
                 QStringList{Dispatch::doneText(newCopies, earlier)});
        QVERIFY(Dispatch::completed());
    }

    // ANN and BOB come through SALES, BOBBY and ZED directly: four copies, but only one job. ZED
    // appears nowhere in the fixture and still gets a copy.
    void copyAndMailFields()
    {
        auto d = makeDispatch();
        RoutingSlip slip = d->slip();
        slip.groups = {u"SALES"_s};
        slip.users = {u"BOBBY"_s, u"ZED"_s};
        // Line breaks of both kinds are dropped from the copy's notes with no space in their
        // place, so "client" and "before" run together in the expected text.
        slip.notes = u"Call the client\r\nbefore noon\nplease"_s;
        QCOMPARE(d->dispatch(slip), Dispatch::Result::Completed);

        const QString today = DbFormat::storedDate(QDate::currentDate());
        QHash<QString, QString> names;
        for (const Record& r : m_data->copiesOf(FaxId)) {
            // The names are collected by login because the order of the copies is not part of the
            // test; a missing copy shows up below as an empty name.
            names.insert(r.value(u"SHORTN"_s), r.value(u"LONGN"_s));
            QCOMPARE(r.value(u"STATUS"_s), u"A"_s);
            QCOMPARE(r.value(u"ROUTEDBY"_s), u"DISPATCH1"_s);
            QCOMPARE(r.value(u"RTDATE"_s), today);
            // The time of the dispatch cannot be known here, so it only has to be filled in.
            QVERIFY(!r.value(u"RTTIME"_s).isEmpty());
            QCOMPARE(r.value(u"PRINTCNT"_s), u"0"_s);
            QCOMPARE(r.value(u"NOTES"_s), u"Call the clientbefore noonplease"_s);
        }
        // BOB's name is not BOBBY's; a member without a user record is unknown.
        QCOMPARE(names.value(u"BOB"_s), u"Unknown"_s);
        QCOMPARE(names.value(u"ZED"_s), u"Unknown"_s);
        QCOMPARE(names.value(u"BOBBY"_s), u"Bobby Blue"_s);
        QCOMPARE(names.value(u"ANN"_s), u"Ann Archer"_s);

        const QList<Record> jobs = m_data->records(u"FAXPR"_s);
        // Only BOBBY is both out of the office and known to the personnel records; ANN is in, BOB
        // and ZED have no personnel record.
        QCOMPARE(jobs.size(), 1);
        const Record& job = jobs.first();
        QCOMPARE(job.value(u"STATUS"_s), u"M"_s);
        QCOMPARE(job.value(u"FAXID"_s), u"100"_s);
        QCOMPARE(job.value(u"FAXNAME"_s), u"FX100"_s);
        // The job runs under the dispatcher's name. The recipient shows only in PQUEUE, as an
        // address.
        QCOMPARE(job.value(u"SHORTN"_s), u"DISPATCH1"_s);
        QCOMPARE(job.value(u"LONGN"_s), u"Dina Dispatcher"_s);
        QCOMPARE(job.value(u"PAGES"_s), u"3"_s);
        QCOMPARE(job.value(u"PQUEUE"_s), u"bobby@example.com"_s);
        QCOMPARE(job.value(u"DATEIN"_s), today);
        QVERIFY(!job.value(u"TIMEIN"_s).isEmpty());
        // The three texts joined are empty only if each of them is.
        QCOMPARE(job.value(u"DEVICE"_s) + job.value(u"DRIVER"_s) + job.value(u"PTOPRINT"_s), QString());
    }

    // ANN already has a copy and CAROL has none, so the counts are 1 and 1 and both sentences of
    // the message are needed.
    void messageAndProgress()
    {
        QCOMPARE(Dispatch::doneText(2, 1), u"Fax has been dispatched to 2 Users.\n"
                                           "Fax had previously been dispatched to 1 of\n"
                                           "the users you selected."_s);
        m_data->addCopy(FaxId, u"ANN"_s, u"B"_s);
        auto d = makeDispatch();
        QVERIFY(!Dispatch::completed());
        RoutingSlip slip = d->slip();
        slip.users = {u"ANN"_s, u"CAROL"_s};
        QCOMPARE(d->dispatch(slip), Dispatch::Result::Completed);
        // There is no line for ANN, because a user with a copy is passed over before any progress
        // is shown. The empty text at the end clears the status line.
        QCOMPARE(m_ui.statuses,
                 (QStringList{u". . . Routing Fax . . ."_s, u". . . Routing Fax to CAROL . . ."_s,
                              u". . . Now E-Mailing Fax to CAROL . . ."_s, QString()}));
        QCOMPARE(m_ui.cursors, (QList<bool>{true, false}));
        QCOMPARE(m_ui.listRefreshes, 1);
        // A completed dispatch beeps through the sound interface as well as showing its box; a
        // refused one does not.
        QCOMPARE(m_sound.defaultBeeps, 2);
        QCOMPARE(m_boxes.calls.size(), 1);
        QCOMPARE(m_boxes.calls.first().kind, MessageBoxes::Kind::Information);
        QCOMPARE(m_boxes.calls.first().text, Dispatch::doneText(1, 1));
        QVERIFY(Dispatch::completed());

        // A new slip clears the flag.
        Dispatch next(m_t->db(), m_settings, Dispatcher{}, m_boxes, m_sound, m_ui);
        // The flag is shared by all Dispatch objects, so the dispatch completed above would still
        // show here if nothing reset it.
        next.fill();
        QVERIFY(!Dispatch::completed());
    }

    // A field that is switched off and left empty is stored as N/A; what was entered is kept in
    // either case.
    void faxFields_data()
    {
        QTest::addColumn<bool>("dcClimat");
        QTest::addColumn<bool>("dcSender");
        QTest::addColumn<QString>("climat");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("storedClimat");
        QTest::addColumn<QString>("storedSender");
        // A sender of two blanks counts as empty and becomes N/A too.
        QTest::newRow("both disabled and empty")
            << false << false << QString() << u"  "_s << u"N/A"_s << u"N/A"_s;
        QTest::newRow("disabled but filled")
            << false << false << u"X1"_s << u"ACME"_s << u"X1"_s << u"ACME"_s;
        // With the sender field switched on, an empty sender is stored as it is, without N/A.
        QTest::newRow("enabled: code upper case, sender may stay empty")
            << true << true << u"acme-7"_s << QString() << u"ACME-7"_s << QString();
    }
    void faxFields()
    {
        QFETCH(bool, dcClimat);
        QFETCH(bool, dcSender);
        QFETCH(QString, climat);
        QFETCH(QString, sender);
        QFETCH(QString, storedClimat);
        QFETCH(QString, storedSender);
        // Set before makeDispatch(), so the slip is filled and opened under the row's settings.
        m_settings.dispatcherClimat = dcClimat;
        m_settings.dispatcherSender = dcSender;
        auto d = makeDispatch();
        RoutingSlip slip = d->slip();
        slip.climat = climat;
        slip.sender = sender;
        slip.type = u"invoice"_s;
        slip.noForward = true;
        slip.users = {u"ANN"_s};
        QCOMPARE(d->dispatch(slip), Dispatch::Result::Completed);
        const Record fax = m_data->fax(FaxId);
        QCOMPARE(fax.value(u"CLIMAT"_s), storedClimat);
        QCOMPARE(fax.value(u"SENDER"_s), storedSender);
        QCOMPARE(fax.value(u"TYPE"_s), u"invoice"_s);
        // Only noForward is set on the slip, so a mix-up of the two flags would show in this line
        // or the next.
        QCOMPARE(fax.value(u"NOFORWD"_s), u"1"_s);
        QCOMPARE(fax.value(u"NOPRINT"_s), u"0"_s);
        QCOMPARE(fax.value(u"STATUS"_s), u"B"_s);
        QCOMPARE(fax.value(u"ROUTED"_s), u"1"_s);
        QCOMPARE(fax.value(u"ROUTEDBY"_s), u"DISPATCH1"_s);
    }

    // Each row breaks one rule only: the first has a recipient but no code, the second needs no
    // code but has no recipient.
    void refused_data()
    {
        QTest::addColumn<bool>("dcClimat");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QString>("warning");
        QTest::newRow("client/matter code required")
            << true << QStringList{u"ANN"_s} << u"Sorry. Client/Matter code is required!"_s;
        QTest::newRow("no recipient chosen")
            << false << QStringList{} << u"Sorry. No Routing information has been provided!"_s;
    }
    void refused()
    {
        QFETCH(bool, dcClimat);
        QFETCH(QStringList, users);
        QFETCH(QString, warning);
        m_settings.dispatcherClimat = dcClimat;
        auto d = makeDispatch();
        RoutingSlip slip = d->slip();
        // An edit that would be visible in the record, to prove below that a refused slip stores
        // nothing.
        slip.sender = u"EDITED"_s;
        slip.users = users;
        QCOMPARE(d->dispatch(slip), Dispatch::Result::Refused);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Warning), QStringList{warning});
        // The warning box beeps by itself; the check adds no beep of its own.
        QCOMPARE(m_boxes.calls.size(), 1);
        QCOMPARE(m_sound.defaultBeeps, 0);
        // Then Exit: the edits of the slip never reach the record.
        d->close();
        const Record fax = m_data->fax(FaxId);
        QCOMPARE(fax.value(u"STATUS"_s), u"A"_s);
        QCOMPARE(fax.value(u"SENDER"_s), QString());
        QVERIFY(m_data->copiesOf(FaxId).isEmpty());
        QVERIFY(!Dispatch::completed());
    }

    // A new dispatch takes a deleted fax from C back to B, while DELETED reads 1 all the same.
    // ANN's copy stays in C and only FRED gets a new one, so restoring the fax does not restore
    // the copies.
    void deletedFaxReturnsToDispatched()
    {
        m_data->addFax(8, u"C"_s);
        m_data->addCopy(8, u"ANN"_s, u"C"_s, u"20261201"_s);
        Dispatch d(m_t->db(), m_settings, Dispatcher{u"DISPATCH1"_s, QString()}, m_boxes, m_sound, m_ui);
        d.fill();
        QVERIFY(d.open(8));
        RoutingSlip slip = d.slip();
        slip.users = {u"ANN"_s, u"FRED"_s};
        QCOMPARE(d.dispatch(slip), Dispatch::Result::Completed);
        const Record fax = m_data->fax(8);
        QCOMPARE(fax.value(u"STATUS"_s), u"B"_s);
        QCOMPARE(fax.value(u"DELETED"_s), u"1"_s);
        QCOMPARE(m_data->holders(8), (QStringList{u"ANN:C"_s, u"FRED:A"_s}));
    }

    void membershipUnreadable()
    {
        // Dropped before makeDispatch(), so fill() already has to do without the memberships.
        m_t->db().exec(u"DROP TABLE \"FAXUG\""_s);
        auto d = makeDispatch();
        RoutingSlip slip = d->slip();
        slip.groups = {u"SALES"_s};
        slip.users = {u"FRED"_s};
        QCOMPARE(d->dispatch(slip), Dispatch::Result::Completed);
        // SALES adds nobody when its members cannot be read, but the user chosen directly is still
        // served and no error is reported.
        QCOMPARE(m_data->holders(FaxId), QStringList{u"FRED:A"_s});
        QCOMPARE(m_boxes.calls.size(), 1); // the message only
    }

    // A lock refused at one step, as when another workstation holds it; then
    // Dispatch again on the same slip.
    void lockRefused_data()
    {
        QTest::addColumn<QString>("atStatus");
        QTest::addColumn<QString>("error"); // empty: the failure reaches the caller
        QTest::addColumn<QString>("faxStatus");
        QTest::addColumn<QStringList>("holders");
        QTest::addColumn<int>("earlierOnRetry");
        QTest::addColumn<QStringList>("mailAfterRetry");

        QTest::newRow("fax record") << u". . . Routing Fax . . ."_s
                                    << u"Dispatch: Error updating FaxMN with Routing Information"_s << u"A"_s
                                    << QStringList{} << 0
                                    << QStringList{u"bobby@example.com"_s, u"carol@example.com"_s};
        QTest::newRow("copy of the third user")
            << u". . . Routing Fax to BOBBY . . ."_s << u"Dispatch: Error appending to FaxRT. Aborting."_s
            << u"B"_s << QStringList{u"ANN:A"_s, u"BOB:A"_s} << 2
            << QStringList{u"bobby@example.com"_s, u"carol@example.com"_s};
        // BOBBY is out of the office: his copy and his job are stored
        // together or not at all, so the retry serves him with both.
        QTest::newRow("copy and e-mail job") << u". . . Now E-Mailing Fax to BOBBY . . ."_s
                                             << u"Dispatch: Error appending to FaxRT. Aborting."_s << u"B"_s
                                             << QStringList{u"ANN:A"_s, u"BOB:A"_s} << 2
                                             << QStringList{u"bobby@example.com"_s, u"carol@example.com"_s};
    }
    void lockRefused()
    {
        QFETCH(QString, atStatus);
        QFETCH(QString, error);
        QFETCH(QString, faxStatus);
        QFETCH(QStringList, holders);
        QFETCH(int, earlierOnRetry);
        QFETCH(QStringList, mailAfterRetry);
        m_ui.onStatus = [&](const QString& text) {
            if (text == atStatus)
                m_t->db().refuseNextLocks(Database::LockAttempts);
        };
        auto d = makeDispatch();
        RoutingSlip slip = d->slip();
        slip.groups = {u"SALES"_s};
        slip.users = {u"CAROL"_s, u"BOBBY"_s};
        if (error.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(DbError, d->dispatch(slip));
            QVERIFY(m_boxes.calls.isEmpty());
        } else {
            QCOMPARE(d->dispatch(slip), Dispatch::Result::Failed);
            QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{error});
            QCOMPARE(m_t->engine().errorCode(), 0);
        }
        QCOMPARE(m_ui.statuses.last(), QString());
        QCOMPARE(m_ui.cursors.last(), false);
        QVERIFY(!Dispatch::completed());
        QCOMPARE(m_data->fax(FaxId).value(u"STATUS"_s), faxStatus);
        QCOMPARE(m_data->holders(FaxId), holders);
        if (faxStatus == u"B"_s) // the group's members now stand in the users' list
            QCOMPARE(slip.users, (QStringList{u"ANN"_s, u"BOB"_s, u"BOBBY"_s, u"CAROL"_s}));

        m_ui.onStatus = nullptr;
        m_boxes.calls.clear();
        QCOMPARE(d->dispatch(slip), Dispatch::Result::Completed);
        QCOMPARE(d->earlierCopies(), earlierOnRetry);
        QCOMPARE(m_data->holders(FaxId), (QStringList{u"ANN:A"_s, u"BOB:A"_s, u"BOBBY:A"_s, u"CAROL:A"_s}));
        QCOMPARE(mailQueues(), mailAfterRetry);
    }

    // Here the lock is a real one held by a second connection, so the database itself refuses and
    // not the test hook.
    void faxLockHeldByAnotherConnection()
    {
        auto d = makeDispatch();
        RoutingSlip slip = d->slip();
        slip.users = {u"ANN"_s};
        {
            // The block ends the life of the raw connection and its query before cleanup() removes
            // the connection by name.
            QSqlDatabase raw = m_t->rawConnection(u"raw1"_s);
            QSqlQuery q(raw);
            // PostgreSQL can lock just the one row; for SQLite BEGIN IMMEDIATE takes the write
            // lock of the whole database.
            QVERIFY(TestDb::usePostgres()
                        ? q.exec(u"BEGIN"_s) &&
                              q.exec(u"SELECT 1 FROM \"FAXMN\" WHERE \"FAXID\" = 100 FOR UPDATE"_s)
                        : q.exec(u"BEGIN IMMEDIATE"_s));
            QCOMPARE(d->dispatch(slip), Dispatch::Result::Failed);
            QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{Dispatch::faxFailedText()});
            // The lock has to be released before the second dispatch below, which then succeeds
            // with the same slip.
            QVERIFY(QSqlQuery(raw).exec(u"ROLLBACK"_s));
            raw.close();
        }
        QCOMPARE(m_data->fax(FaxId).value(u"STATUS"_s), u"A"_s);
        QCOMPARE(d->dispatch(slip), Dispatch::Result::Completed);
        QCOMPARE(m_data->holders(FaxId), QStringList{u"ANN:A"_s});
    }

    // Another workstation appends BOBBY's copy between our look-up and our
    // append: the database refuses the second copy, and it counts as earlier.
    void secondCopyRefusedByTheDatabase()
    {
        // Declared before the connection that uses it, so that it is destroyed after it.
        Engine otherEngine;
        otherEngine.setServerId(m_t->serverId());
        std::unique_ptr<Database> other = m_t->openAnother(otherEngine);
        m_ui.onStatus = [&](const QString& text) {
            // Built with the text function of Dispatch itself, so the hook still fires if the
            // wording changes.
            if (text != Dispatch::routingToText(u"BOBBY"_s))
                return;
            Table rt(*other, u"FAXRT"_s);
            rt.open();
            rt.append();
            rt.field(u"FAXID"_s).setInteger(FaxId);
            rt.field(u"SHORTN"_s).setString(u"BOBBY"_s);
            rt.field(u"STATUS"_s).setString(u"A"_s);
            rt.post();
        };
        auto d = makeDispatch();
        RoutingSlip slip = d->slip();
        // Both are out of the office with an address. BOBBY gets no job because his copy was not
        // ours, and CAROL shows that the loop goes on after the refusal.
        slip.users = {u"BOBBY"_s, u"CAROL"_s};
        QCOMPARE(d->dispatch(slip), Dispatch::Result::Completed);
        QCOMPARE(m_data->holders(FaxId), (QStringList{u"BOBBY:A"_s, u"CAROL:A"_s}));
        QCOMPARE(d->newCopies(), 1);
        QCOMPARE(d->earlierCopies(), 1);
        // A refused duplicate is an ordinary outcome: no error box, and no error code left on the
        // engine.
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{});
        QCOMPARE(mailQueues(), QStringList{u"carol@example.com"_s});
        QCOMPARE(m_t->engine().errorCode(), 0);
    }
};

// No GUI application is created, so boxes, sound and status line have to be fakes.
QTEST_GUILESS_MAIN(TestDispatch)
#include "TestDispatch.moc"
