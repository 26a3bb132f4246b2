#include "AutoRoute.h"
#include "LifeCycleFixture.h"

using namespace Qt::StringLiterals;

// Dispatch by the sender's rule, run once per engine, on a small office:
//   users: ANN, BOBBY, CAROL, DAVE; DAVE and the group HIDDEN are excluded.
//   groups: SALES = ANN, BOB; HIDDEN = BOBBY; NIGHT = DAVE.
//   CAROL is out of the office.
//   rules (REMOTEID: users / groups, code, type):
//     "ACME LEGAL": CAROL / SALES, "M-100", "Invoice"
//     "ACME" (the beginning of the first): BOBBY
//     "Mixed Case": ANN
//     "EXCL": DAVE, ANN, ann / HIDDEN
//     "ONLY EXCLUDED": DAVE / HIDDEN
//     "NIGHT SHIFT": / NIGHT
//     "NO CODE": ANN, without a client/matter code
//     "GONE": ANN, marked deleted
//     "": ANN, left blank
class TestAutoRoute : public SiteTest
{
    Q_OBJECT

private:
    static constexpr qint64 FaxId = 200;

    void addRule(const QString& remoteId, const QStringList& users, const QStringList& groups = {},
                 const QString& climat = u"M-100"_s, const QString& type = u"Invoice"_s)
    {
        // Names are stored one to a line, each with its line break: DAVE and ANN give
        // "DAVE\r\nANN\r\n". An empty list is stored as an empty text, since join() and the ending
        // alone would leave one blank line.
        m_data->add(u"FAXAR"_s,
                    {{u"REMOTEID"_s, remoteId},
                     {u"CLIMAT"_s, climat},
                     {u"TYPE"_s, type},
                     {u"USERS"_s, users.isEmpty() ? QString() : users.join(u"\r\n"_s) + u"\r\n"_s},
                     {u"GROUPS"_s, groups.isEmpty() ? QString() : groups.join(u"\r\n"_s) + u"\r\n"_s}});
    }

    // Edits the configuration record that setConfig() added in init(). A QVERIFY that fails in
    // this helper leaves only the helper: the test is marked failed, but its caller runs on.
    void setFlags(bool autoRoute, bool climatRequired)
    {
        Table cf(m_t->db(), u"FAXCF"_s);
        cf.open();
        QVERIFY(cf.first());
        cf.edit();
        cf.field(u"AUTOROUTE"_s).setBoolean(autoRoute);
        cf.field(u"DCCLIMAT"_s).setBoolean(climatRequired);
        QVERIFY(cf.post());
    }

    void setRemoteId(qint64 faxId, const QString& remoteId)
    {
        Table fax(m_t->db(), u"FAXMN"_s);
        fax.open();
        // seek() looks in the selected tag, so the tag has to be chosen before the id is sought.
        fax.selectTag(u"FAXID"_s);
        QVERIFY(fax.seek(faxId));
        fax.edit();
        fax.field(u"REMOTEID"_s).setString(remoteId);
        QVERIFY(fax.post());
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        setUpSite();
        m_data->addUsers({u"ANN"_s, u"BOBBY"_s, u"CAROL"_s, u"DAVE"_s});
        m_data->addGroup(u"SALES"_s, {u"ANN"_s, u"BOB"_s});
        m_data->addGroup(u"HIDDEN"_s, {u"BOBBY"_s});
        m_data->addGroup(u"NIGHT"_s, {u"DAVE"_s});
        m_data->addPersonnel(u"ANN"_s, u"I"_s, u"ann@example.com"_s);
        m_data->addPersonnel(u"CAROL"_s, u"O"_s, u"carol@example.com"_s);
        m_data->setConfig({u"hidden"_s}, {u"dave"_s}, {u"Invoice"_s, u"Order"_s});

        addRule(u"ACME LEGAL"_s, {u"CAROL"_s}, {u"SALES"_s});
        addRule(u"ACME"_s, {u"BOBBY"_s});
        addRule(u"Mixed Case"_s, {u"ANN"_s});
        addRule(u"EXCL"_s, {u"DAVE"_s, u"ANN"_s, u"ann"_s}, {u"HIDDEN"_s});
        addRule(u"ONLY EXCLUDED"_s, {u"DAVE"_s}, {u"HIDDEN"_s});
        addRule(u"NIGHT SHIFT"_s, {}, {u"NIGHT"_s});
        addRule(u"NO CODE"_s, {u"ANN"_s}, {}, QString(), u"Order"_s);
        addRule(u"GONE"_s, {u"ANN"_s});
        addRule(QString(), {u"ANN"_s});
        {
            Table ar(m_t->db(), u"FAXAR"_s);
            ar.open();
            ar.selectTag(u"REMOTEID"_s);
            QVERIFY(ar.seek(u"GONE"_s));
            ar.markDeleted();
        }
        m_data->addFax(FaxId, u"A"_s, 2);
    }
    void cleanup() { tearDownSite(); }

    // The expected lists are compared in order: holders as sorted "LOGIN:STATUS", excluded with
    // the rule's groups before its users. Where the fax is not routed, climat and type are
    // expected to stay empty, as addFax() left them.
    void apply_data()
    {
        QTest::addColumn<bool>("autoRoute");
        QTest::addColumn<bool>("climatRequired");
        QTest::addColumn<QString>("remoteId");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("holders");
        QTest::addColumn<QString>("climat"); // of the fax afterwards
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("mail");
        QTest::addColumn<QStringList>("excluded");

        const int off = int(AutoRoute::Outcome::Off);
        const int noRule = int(AutoRoute::Outcome::NoRule);
        const int refused = int(AutoRoute::Outcome::Refused);
        const int routed = int(AutoRoute::Outcome::Routed);
        const QStringList none;

        // CAROL comes from the rule's users, ANN and BOB from SALES: three copies.
        QTest::newRow("matching rule: code, type, users and group members, e-mail job")
            << true << false << u"ACME LEGAL"_s << routed << QStringList{u"ANN:A"_s, u"BOB:A"_s, u"CAROL:A"_s}
            << u"M-100"_s << u"Invoice"_s << QStringList{u"carol@example.com"_s} << none;
        QTest::newRow("AUTOROUTE off: the matching rule is not applied")
            << false << false << u"ACME LEGAL"_s << off << none << QString() << QString() << none << none;
        QTest::newRow("no rule for the sender")
            << true << false << u"ACME LEGAL 2"_s << noRule << none << QString() << QString() << none << none;
        QTest::newRow("an id that begins another rule's is that rule's sender, not the longer one")
            << true << false << u"ACME"_s << routed << QStringList{u"BOBBY:A"_s} << u"M-100"_s << u"Invoice"_s
            << none << none;
        QTest::newRow("the beginning of a rule's id is not its sender")
            << true << false << u"ACME LEG"_s << noRule << none << QString() << QString() << none << none;
        QTest::newRow("letter case counts")
            << true << false << u"MIXED CASE"_s << noRule << none << QString() << QString() << none << none;
        QTest::newRow("a leading blank counts")
            << true << false << u" ACME LEGAL"_s << noRule << none << QString() << QString() << none << none;
        QTest::newRow("trailing blanks do not count")
            << true << false << u"Mixed Case  "_s << routed << QStringList{u"ANN:A"_s} << u"M-100"_s
            << u"Invoice"_s << none << none;
        // Of DAVE, ANN, ann and HIDDEN, DAVE and HIDDEN drop out and the two spellings of ANN
        // become one. BOBBY, a member of HIDDEN, gets nothing.
        QTest::newRow("excluded user and group of the rule are not served; a name twice is one copy")
            << true << false << u"EXCL"_s << routed << QStringList{u"ANN:A"_s} << u"M-100"_s << u"Invoice"_s
            << none << QStringList{u"HIDDEN"_s, u"DAVE"_s};
        QTest::newRow("a rule naming only excluded names leaves the fax new")
            << true << false << u"ONLY EXCLUDED"_s << refused << none << QString() << QString() << none
            << QStringList{u"HIDDEN"_s, u"DAVE"_s};
        // DAVE drops out here as a member of NIGHT, not as a name in the rule, so the excluded
        // list stays empty although the fax is refused.
        QTest::newRow("a rule whose group has only excluded members leaves the fax new")
            << true << false << u"NIGHT SHIFT"_s << refused << none << QString() << QString() << none << none;
        // This row and the next use the same rule and differ only in DCCLIMAT, which decides
        // between refusing the fax and storing "N/A".
        QTest::newRow("no code where the configuration requires one leaves the fax new")
            << true << true << u"NO CODE"_s << refused << none << QString() << QString() << none << none;
        QTest::newRow("no code where none is required is stored as N/A")
            << true << false << u"NO CODE"_s << routed << QStringList{u"ANN:A"_s} << u"N/A"_s << u"Order"_s
            << none << none;
        QTest::newRow("a rule marked deleted is not applied")
            << true << false << u"GONE"_s << noRule << none << QString() << QString() << none << none;
        QTest::newRow("a fax without a sender matches no blank rule")
            << true << false << QString() << noRule << none << QString() << QString() << none << none;
    }
    void apply()
    {
        QFETCH(bool, autoRoute);
        QFETCH(bool, climatRequired);
        QFETCH(QString, remoteId);
        QFETCH(int, outcome);
        QFETCH(QStringList, holders);
        QFETCH(QString, climat);
        QFETCH(QString, type);
        QFETCH(QStringList, mail);
        QFETCH(QStringList, excluded);
        setFlags(autoRoute, climatRequired);
        setRemoteId(FaxId, remoteId);

        const AutoRoute::Result r = AutoRoute(m_t->db(), AutoRoute::defaultLogin()).apply(FaxId);
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.excluded, excluded);
        QCOMPARE(m_data->holders(FaxId), holders);
        // The fax had no copies before, so every holder counts as a new copy.
        QCOMPARE(r.newCopies, int(holders.size()));

        const Record fax = m_data->fax(FaxId);
        // Off, NoRule and Refused must all leave the fax as it was: status "A" and no router.
        const bool routedNow = outcome == int(AutoRoute::Outcome::Routed);
        QCOMPARE(fax.value(u"STATUS"_s), routedNow ? u"B"_s : u"A"_s);
        QCOMPARE(fax.value(u"ROUTEDBY"_s), routedNow ? u"AUTOROUTE"_s : QString());
        QCOMPARE(fax.value(u"CLIMAT"_s), climat);
        QCOMPARE(fax.value(u"TYPE"_s), type);
        // Checks nothing when there are no copies; their number was compared above.
        for (const Record& copy : m_data->copiesOf(FaxId))
            QCOMPARE(copy.value(u"ROUTEDBY"_s), u"AUTOROUTE"_s);
        // PQUEUE holds the recipient's address, while SHORTN names the router that asked for the
        // job. The addresses are compared in record order.
        QStringList queues;
        for (const Record& job : m_data->records(u"FAXPR"_s)) {
            queues << job.value(u"PQUEUE"_s);
            QCOMPARE(job.value(u"SHORTN"_s), u"AUTOROUTE"_s);
            QCOMPARE(job.value(u"LONGN"_s), u"Unknown"_s);
        }
        QCOMPARE(queues, mail);
        // The log names what happened whenever a rule was looked at and found.
        QCOMPARE(r.summary().isEmpty(),
                 outcome == int(AutoRoute::Outcome::Off) || outcome == int(AutoRoute::Outcome::NoRule));
        if (outcome == int(AutoRoute::Outcome::Refused))
            QVERIFY2(r.summary().contains(u"left new"_s), qPrintable(r.summary()));
    }

    void routerLogin_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty: the default") << QString() << u"AUTOROUTE"_s;
        QTest::newRow("blanks: the default") << u"   "_s << u"AUTOROUTE"_s;
        QTest::newRow("upper case") << u"night desk"_s << u"NIGHT DESK"_s;
        // Both changes apply at once: 30 small letters are stored as 25 capitals.
        QTest::newRow("cut to 25 characters") << QString(u'x').repeated(30) << QString(u'X').repeated(25);
    }
    void routerLogin()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        setFlags(true, false);
        // This rule serves BOBBY alone, so the fax gets one copy and the first is the one to
        // check. Had there been none, value(0) would give an empty record and the comparison would
        // fail.
        setRemoteId(FaxId, u"ACME"_s);
        QCOMPARE(AutoRoute(m_t->db(), given).apply(FaxId).outcome, AutoRoute::Outcome::Routed);
        QCOMPARE(m_data->fax(FaxId).value(u"ROUTEDBY"_s), stored);
        QCOMPARE(m_data->copiesOf(FaxId).value(0).value(u"ROUTEDBY"_s), stored);
    }

    // The intake applies the rule in the fax's own transaction: when that
    // is rolled back, neither the dispatch marks nor the copies stay.
    void rolledBackWithTheCallersTransaction()
    {
        setFlags(true, false);
        // CAROL is out, so this rule also writes a mail job; the rollback has to remove that as
        // well as the copies.
        setRemoteId(FaxId, u"ACME LEGAL"_s);
        Database& db = m_t->db();
        QVERIFY_THROWS_EXCEPTION(DbError, db.transaction([&] {
            // A failed comparison returns from the lambda only. The throw below is then skipped
            // and the outer check fails as well, for want of an exception.
            QCOMPARE(AutoRoute(db, QString()).apply(FaxId).outcome, AutoRoute::Outcome::Routed);
            throw DbError(u"the fax's pages could not be stored"_s);
        }));
        QCOMPARE(m_data->fax(FaxId).value(u"STATUS"_s), u"A"_s);
        QCOMPARE(m_data->holders(FaxId), QStringList());
        QVERIFY(m_data->records(u"FAXPR"_s).isEmpty());
    }

    // A dispatch that fails reports it only in a message box; a caller in a
    // transaction must hear of it to roll back.
    void failedDispatchThrows()
    {
        setFlags(true, false);
        setRemoteId(FaxId, u"ACME LEGAL"_s);
        Database& db = m_t->db();
        QVERIFY_THROWS_EXCEPTION(DbError, db.transaction([&] {
            // Set only now, since the posts in setFlags() and setRemoteId() could otherwise use up
            // the one refusal before apply() runs.
            db.refuseNextLocks(1); // the fax record's post
            AutoRoute(db, QString()).apply(FaxId);
        }));
        // The exception alone is not enough: the fax must be new again and have no copies, so that
        // a later attempt starts from the same state.
        QCOMPARE(m_data->fax(FaxId).value(u"STATUS"_s), u"A"_s);
        QCOMPARE(m_data->holders(FaxId), QStringList());
    }
};

// Runs the tests under a QCoreApplication, without a display. The include that follows must stay,
// because a Q_OBJECT class defined in a .cpp file needs its generated code there.
QTEST_GUILESS_MAIN(TestAutoRoute)
#include "TestAutoRoute.moc"
