/*
 * Runs the routing rule editor without a window against a freshly made database, and checks after
 * each step both what it shows and what the table holds. Qt Test calls init and cleanup around
 * each data row, so every row starts from the same two rules; makeEditor loads an editor on them,
 * and stored() reads FAXAR back for comparison with storedAtStart(). Questions, errors and beeps
 * go to fakes: a test sets the answers before the step that asks, and where it sets none the save
 * question passes as Yes.
 */
#include "AdminData.h"
#include "AutoRouteEditor.h"
#include "FakePlatform.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Kind = MessageBoxes::Kind;
using Answer = MessageBoxes::Answer;
// addColumn and QFETCH keep each cell by its meta type, so a column of answers needs the enum
// known to the meta type system.
Q_DECLARE_METATYPE(MessageBoxes::Answer)

// The ZidaVovadodi dialog's work, once per engine, on a small office:
//   groups ACCOUNTING, NIGHT, SALES (NIGHT excluded, in lower case);
//   users ANN, BOB, CAROL, DAVE (DAVE excluded);
//   fax types Invoice, Legal;
//   rules "ACME FAX" (ANN; SALES) and "ZULU 1" (DAVE, GONE; NIGHT, SALES).
class TestAutoRouteEditor : public QObject
{
    Q_OBJECT

private:
    // Declared before m_data, which is built on it, so that m_data is destroyed first; cleanup and
    // the tests that build a database of their own reset the two in the same order.
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<AdminData> m_data;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    // Record numbers of the two starting rules, for locking, checking marks and Find, which go by
    // number and not by Remote ID.
    qint64 m_acme = 0;
    qint64 m_zulu = 0;

    // The order has to match the parts joined in row(), because stored and expected records are
    // compared as whole strings.
    const QStringList fields{u"REMOTEID"_s, u"CLIMAT"_s, u"TYPE"_s, u"USERS"_s, u"GROUPS"_s};
    // Reads in the order of the REMOTEID tag, so an expected list has to be sorted by Remote ID,
    // whatever the order of adding.
    QStringList stored() { return m_data->stored(u"FAXAR"_s, u"REMOTEID"_s, fields); }
    // Joins with a bar, and newRuleSaved cuts the Remote ID off at the first one, so no Remote ID
    // used here may contain a bar.
    static QString row(const QString& id, const QString& climat, const QString& type,
                       const QStringList& users, const QStringList& groups)
    {
        return QStringList{id, climat, type, AdminData::crlf(users), AdminData::crlf(groups)}.join(u'|');
    }
    // Index 0 is ACME FAX and index 1 is ZULU 1; tests that expect a change replace just that
    // entry.
    QStringList storedAtStart()
    {
        return {row(u"ACME FAX"_s, u"ACME-1"_s, u"Invoice"_s, {u"ANN"_s}, {u"SALES"_s}),
                row(u"ZULU 1"_s, u"Z-9"_s, u"Legal"_s, {u"DAVE"_s, u"GONE"_s}, {u"NIGHT"_s, u"SALES"_s})};
    }
    std::unique_ptr<AutoRouteEditor> makeEditor()
    {
        auto e = std::make_unique<AutoRouteEditor>(m_t->db(), m_boxes, m_sound);
        e->load();
        return e;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_data = std::make_unique<AdminData>(*m_t);
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
        // The arguments are excluded groups, excluded users and fax types. The lower case night
        // has to hide the group NIGHT, so exclusion must ignore case.
        m_data->setConfig({u"night"_s}, {u"DAVE"_s}, {u"Invoice"_s, u"Legal"_s});
        // Unsorted, with SALES twice: the expected lists are sorted and show it once, so the
        // editor has to do both.
        m_data->addGroups({u"SALES"_s, u"ACCOUNTING"_s, u"NIGHT"_s, u"SALES"_s});
        m_data->addUsers({u"CAROL"_s, u"ANN"_s, u"DAVE"_s, u"BOB"_s});
        m_acme = m_data->addRule(u"ACME FAX"_s, u"ACME-1"_s, u"Invoice"_s, {u"ANN"_s}, {u"SALES"_s});
        m_zulu = m_data->addRule(u"ZULU 1"_s, u"Z-9"_s, u"Legal"_s, {u"DAVE"_s, u"GONE"_s},
                                 {u"NIGHT"_s, u"SALES"_s});
    }
    void cleanup()
    {
        // m_data is null when init stopped before building it. A lock still held, as after a
        // failed check in a lock test, is let go before the database goes.
        if (m_data)
            m_data->release();
        m_data.reset();
        m_t.reset();
    }

    void loadingOffersTheNamesNotExcluded()
    {
        auto e = makeEditor();
        QCOMPARE(e->types(), (QStringList{u"Invoice"_s, u"Legal"_s}));
        QVERIFY(e->groupsEnabled());
        QVERIFY(e->usersEnabled());
        QCOMPARE(e->remoteId(), u"ACME FAX"_s);
        // A chosen name leaves the list on offer: NIGHT is excluded and SALES is taken by the
        // rule, so just ACCOUNTING remains.
        QCOMPARE(e->groupOut(), QStringList{u"SALES"_s});
        QCOMPARE(e->groupIn(), QStringList{u"ACCOUNTING"_s});
        QCOMPARE(e->userOut(), QStringList{u"ANN"_s});
        QCOMPARE(e->userIn(), (QStringList{u"BOB"_s, u"CAROL"_s}));
    }

    // Targets that are excluded or unknown still show as chosen, and not
    // as on offer.
    void showsTargetsNoLongerOnOffer()
    {
        auto e = makeEditor();
        e->move(NavigatorMove::Next);
        QCOMPARE(e->remoteId(), u"ZULU 1"_s);
        QCOMPARE(e->userOut(), (QStringList{u"DAVE"_s, u"GONE"_s}));
        QCOMPARE(e->userIn(), (QStringList{u"ANN"_s, u"BOB"_s, u"CAROL"_s}));
        QCOMPARE(e->groupOut(), (QStringList{u"NIGHT"_s, u"SALES"_s}));
        QCOMPARE(e->groupIn(), QStringList{u"ACCOUNTING"_s});
        // Next on the last record stays there.
        e->move(NavigatorMove::Next);
        QCOMPARE(e->remoteId(), u"ZULU 1"_s);
        QVERIFY(m_boxes.calls.isEmpty());
    }

    void nothingOnOffer_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("excludedGroups");
        QTest::newRow("no group at all") << QStringList() << QStringList();
        QTest::newRow("every group excluded")
            << QStringList{u"SALES"_s, u"NIGHT"_s} << QStringList{u"sales"_s, u"NIGHT"_s};
    }
    void nothingOnOffer()
    {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, excludedGroups);
        // A database of its own: configuration, groups and no users.
        m_data.reset();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_data = std::make_unique<AdminData>(*m_t);
        m_data->setConfig(excludedGroups, {}, {});
        m_data->addGroups(groups);
        m_data->addRule(u"ONE"_s, QString(), QString(), {u"ANN"_s}, {u"SALES"_s});
        auto e = makeEditor();
        // The placeholder stands as an ordinary entry in the list, so the disabled state is what
        // tells it from a real name.
        QCOMPARE(e->groupIn(), QStringList{AutoRouteEditor::noGroupsText()});
        QVERIFY(!e->groupsEnabled());
        QCOMPARE(e->userIn(), QStringList{AutoRouteEditor::noUsersText()});
        QVERIFY(!e->usersEnabled());
        // The rule's own targets still show; the placeholder cannot be chosen.
        QCOMPARE(e->groupOut(), QStringList{u"SALES"_s});
        e->selectGroup(AutoRouteEditor::noGroupsText());
        QCOMPARE(e->groupOut(), QStringList{u"SALES"_s});
    }

    // Save of a new rule: the duplicate check is on the whole Remote ID as
    // the intake matches it.
    void newRuleSaved_data()
    {
        // shownAfter is the Remote ID on display after Save: the stored new rule, the rule it
        // collided with, or the first rule when the entry was dropped.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<QStringList>("information");
        const QString refused = AutoRouteEditor::duplicateText(u"ACME FAX"_s);
        QTest::newRow("the whole Remote ID of a rule is refused")
            << u"ACME FAX"_s << false << u"ACME FAX"_s << QStringList{refused};
        QTest::newRow("the same with a trailing blank, as it would be stored, is refused")
            << u"ACME FAX "_s << false << u"ACME FAX"_s
            << QStringList{AutoRouteEditor::duplicateText(u"ACME FAX"_s)};
        QTest::newRow("the second rule's id is refused, showing that rule")
            << u"ZULU 1"_s << false << u"ZULU 1"_s
            << QStringList{AutoRouteEditor::duplicateText(u"ZULU 1"_s)};
        QTest::newRow("the beginning of a rule's id is another sender")
            << u"ACME"_s << true << u"ACME"_s << QStringList();
        QTest::newRow("a rule's id with more after it is another sender")
            << u"ACME FAX 2"_s << true << u"ACME FAX 2"_s << QStringList();
        QTest::newRow("letter case counts") << u"acme fax"_s << true << u"acme fax"_s << QStringList();
        QTest::newRow("empty: dropped without a message")
            << QString() << false << u"ACME FAX"_s << QStringList();
        QTest::newRow("blanks only: dropped without a message")
            << u"   "_s << false << u"ACME FAX"_s << QStringList();
    }
    void newRuleSaved()
    {
        QFETCH(QString, typed);
        QFETCH(bool, saved);
        QFETCH(QString, shownAfter);
        QFETCH(QStringList, information);
        auto e = makeEditor();
        // Entry starts from ZULU 1, so a dropped entry that ends on ACME FAX has gone to the first
        // record and not back to where it began.
        e->move(NavigatorMove::Last);
        e->newRule();
        QVERIFY(e->newEntry());
        QCOMPARE(e->groupOut(), QStringList());
        QCOMPARE(e->userOut(), QStringList());
        QCOMPARE(e->groupIn(), (QStringList{u"ACCOUNTING"_s, u"SALES"_s}));
        e->setRemoteId(typed);
        // Typed in lower case and expected as NEW-CODE in the table, while the Remote ID keeps the
        // case it was typed in.
        e->setClimat(u"new-code"_s);
        e->selectUser(u"BOB"_s);
        e->selectGroup(u"ACCOUNTING"_s);
        e->save();

        QVERIFY(!e->newEntry());
        QCOMPARE(e->remoteId(), shownAfter);
        QCOMPARE(m_boxes.texts(Kind::Information), information);
        // One beep for each refusal; the save question makes none, so a saved rule expects 0.
        QCOMPARE(m_sound.defaultBeeps, int(information.size()));
        QStringList expected = storedAtStart();
        if (saved) {
            QCOMPARE(m_boxes.texts(Kind::Confirmation), QStringList{AutoRouteEditor::saveQuestion()});
            // No type was set, so the new rule is stored with an empty one rather than the first
            // type on the list.
            expected << row(typed, u"NEW-CODE"_s, QString(), {u"BOB"_s}, {u"ACCOUNTING"_s});
            // In the order of the tag: the Remote IDs' bytes.
            std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
                // Only the part before the first bar may be compared. With whole rows ACME would
                // land after ACME FAX, because the bar sorts behind the blank; by the ID alone the
                // shorter one comes first.
                return a.section(u'|', 0, 0) < b.section(u'|', 0, 0);
            });
            QCOMPARE(e->userOut(), QStringList{u"BOB"_s});
        } else {
            QVERIFY(m_boxes.texts(Kind::Confirmation).isEmpty());
        }
        QCOMPARE(stored(), expected);
        // The lists show the record on display.
        if (!saved)
            QCOMPARE(e->userOut(),
                     shownAfter == u"ZULU 1"_s ? (QStringList{u"DAVE"_s, u"GONE"_s}) : QStringList{u"ANN"_s});
    }

    // No to the question discards the new rule and ends the entry: the editor goes to the first
    // record, although entry began on the last.
    void newRuleAnsweredNo()
    {
        auto e = makeEditor();
        e->move(NavigatorMove::Last);
        e->newRule();
        e->setRemoteId(u"NEW SENDER"_s);
        e->selectUser(u"BOB"_s);
        m_boxes.answers = {Answer::No};
        // Attached after newRule, so the one signal counted is the one that ends the entry,
        // carrying false.
        QSignalSpy entry(e.get(), &AutoRouteEditor::entryChanged);
        e->save();
        QVERIFY(!e->newEntry());
        QCOMPARE(entry.size(), 1);
        QCOMPARE(entry.first().first().toBool(), false);
        QCOMPARE(m_boxes.texts(Kind::Confirmation), QStringList{AutoRouteEditor::saveQuestion()});
        QCOMPARE(stored(), storedAtStart());
        QCOMPARE(e->remoteId(), u"ACME FAX"_s);
        QCOMPARE(e->userOut(), QStringList{u"ANN"_s});
        // The navigator works again.
        e->move(NavigatorMove::Next);
        QCOMPARE(e->remoteId(), u"ZULU 1"_s);
    }

    void deleteInNewRuleEntry_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("stillEntering");
        QTest::newRow("Yes drops the new record") << Answer::Yes << false;
        QTest::newRow("No goes on with it") << Answer::No << true;
    }
    void deleteInNewRuleEntry()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, stillEntering);
        auto e = makeEditor();
        e->newRule();
        // The same ID as a stored rule: a delete that went by Remote ID would hit the real record.
        e->setRemoteId(u"ACME FAX"_s);
        m_boxes.answers = {answer};
        e->deleteRule();
        QCOMPARE(m_boxes.texts(Kind::Confirmation), QStringList{AutoRouteEditor::deleteQuestion()});
        QCOMPARE(m_sound.defaultBeeps, 1);
        QCOMPARE(e->newEntry(), stillEntering);
        QCOMPARE(stored(), storedAtStart());
        // A table of its own, gone through by record number, shows whether either stored rule was
        // marked, which the field values in stored() do not tell.
        Table marked(m_t->db(), u"FAXAR"_s);
        marked.open();
        for (qint64 recno : {m_acme, m_zulu}) {
            QVERIFY(marked.goTo(recno));
            QVERIFY(!marked.isMarked());
        }
    }

    void deleteExisting_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("Yes: gone, the next shown") << Answer::Yes << QStringList{u"ZULU 1"_s} << u"ZULU 1"_s;
        QTest::newRow("No: kept") << Answer::No << QStringList{u"ACME FAX"_s, u"ZULU 1"_s} << u"ACME FAX"_s;
    }
    void deleteExisting()
    {
        QFETCH(Answer, answer);
        QFETCH(QStringList, left);
        QFETCH(QString, shownAfter);
        auto e = makeEditor();
        m_boxes.answers = {answer};
        e->deleteRule();
        QCOMPARE(m_data->stored(u"FAXAR"_s, u"REMOTEID"_s, {u"REMOTEID"_s}), left);
        QCOMPARE(e->remoteId(), shownAfter);
        // Both rules have users, so an empty list after either answer would mean the lists were
        // not filled for the record shown.
        QCOMPARE(e->userOut().isEmpty(), false);
    }

    // The moves of the target lists are only written by Save; a move away
    // writes the changed fields, after the question.
    void targetsMovedThenNext_data()
    {
        QTest::addColumn<QString>("climat");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("storedClimat");
        QTest::addColumn<QString>("shownAfter");
        // An empty code in the row means the field is left alone, so the moved targets are the
        // only edits.
        QTest::newRow("only targets moved: no question, nothing written")
            << QString() << QList<Answer>() << false << u"ACME-1"_s << u"ZULU 1"_s;
        QTest::newRow("client/matter changed, Yes: the code written, not the targets")
            << u"acme-2"_s << QList<Answer>{Answer::Yes} << true << u"ACME-2"_s << u"ZULU 1"_s;
        QTest::newRow("client/matter changed, No: nothing written, no move")
            << u"acme-2"_s << QList<Answer>{Answer::No} << true << u"ACME-1"_s << u"ACME FAX"_s;
    }
    void targetsMovedThenNext()
    {
        QFETCH(QString, climat);
        QFETCH(QList<Answer>, answers);
        QFETCH(bool, asked);
        QFETCH(QString, storedClimat);
        QFETCH(QString, shownAfter);
        auto e = makeEditor();
        e->selectUser(u"CAROL"_s);
        e->deselectGroup(u"SALES"_s);
        // Takes out ANN and CAROL together, so BOB, chosen next, ends up alone.
        e->clearUsers();
        e->selectUser(u"BOB"_s);
        QCOMPARE(e->userOut(), QStringList{u"BOB"_s});
        QCOMPARE(e->groupIn(), (QStringList{u"ACCOUNTING"_s, u"SALES"_s}));
        if (!climat.isEmpty())
            e->setClimat(climat);
        m_boxes.answers = answers;
        e->move(NavigatorMove::Next);
        QCOMPARE(m_boxes.texts(Kind::Confirmation),
                 asked ? QStringList{AutoRouteEditor::saveQuestion()} : QStringList());
        QCOMPARE(e->remoteId(), shownAfter);
        QStringList expected = storedAtStart();
        // Only the code can differ from the start. ANN and SALES stay stored even after Yes,
        // though the editor's lists held BOB and no group.
        expected[0] = row(u"ACME FAX"_s, storedClimat, u"Invoice"_s, {u"ANN"_s}, {u"SALES"_s});
        QCOMPARE(stored(), expected);
        // Back on the first record its stored lists show again.
        e->move(NavigatorMove::First);
        // After No the move away was given up, and ACME-1 showing here means the typed acme-2 was
        // discarded, not kept pending for this move.
        QCOMPARE(e->climat(), storedClimat);
        QCOMPARE(e->userOut(), QStringList{u"ANN"_s});
        QCOMPARE(e->groupOut(), QStringList{u"SALES"_s});
    }

    void saveWritesTheListsAfterTheQuestion_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("Yes") << Answer::Yes;
        QTest::newRow("No") << Answer::No;
    }
    void saveWritesTheListsAfterTheQuestion()
    {
        QFETCH(Answer, answer);
        auto e = makeEditor();
        e->move(NavigatorMove::Last);
        // GONE has no user record but can still be taken out; DAVE, excluded and left alone, has
        // to survive the Save.
        e->deselectUser(u"GONE"_s);
        e->selectUser(u"ANN"_s);
        e->setType(u"Invoice"_s);
        m_boxes.answers = {answer};
        e->save();
        QCOMPARE(m_boxes.texts(Kind::Confirmation), QStringList{AutoRouteEditor::saveQuestion()});
        QStringList expected = storedAtStart();
        if (answer == Answer::Yes)
            expected[1] =
                row(u"ZULU 1"_s, u"Z-9"_s, u"Invoice"_s, {u"ANN"_s, u"DAVE"_s}, {u"NIGHT"_s, u"SALES"_s});
        QCOMPARE(stored(), expected);
        QCOMPARE(e->remoteId(), u"ZULU 1"_s);
        QCOMPARE(e->type(), answer == Answer::Yes ? u"Invoice"_s : u"Legal"_s);
        QCOMPARE(e->userOut(), answer == Answer::Yes ? (QStringList{u"ANN"_s, u"DAVE"_s})
                                                     : (QStringList{u"DAVE"_s, u"GONE"_s}));
    }

    void emptyFaxTypes()
    {
        m_data.reset();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_data = std::make_unique<AdminData>(*m_t);
        // Nothing is configured, so the type list is empty; a rule has to be storable all the
        // same, with an empty type.
        m_data->setConfig({}, {}, {});
        m_data->addUsers({u"ANN"_s});
        auto e = makeEditor();
        QVERIFY(e->types().isEmpty());
        e->newRule();
        e->setRemoteId(u"SENDER"_s);
        e->selectUser(u"ANN"_s);
        e->save();
        QCOMPARE(stored(), QStringList{row(u"SENDER"_s, QString(), QString(), {u"ANN"_s}, {})});
    }

    // Another workstation holds the record's lock: the engine's message, the
    // stored record as it was, the edits kept for another try.
    void lockRefused_data()
    {
        QTest::addColumn<bool>("byMove");
        QTest::newRow("Save") << false;
        QTest::newRow("the write of a move (Next)") << true;
    }
    void lockRefused()
    {
        QFETCH(bool, byMove);
        auto e = makeEditor();
        e->setClimat(u"CHANGED"_s);
        e->selectUser(u"BOB"_s);
        QVERIFY(m_data->holdLock(u"FAXAR"_s, m_acme));
        if (byMove)
            e->move(NavigatorMove::Next);
        else
            e->save();
        QCOMPARE(m_boxes.texts(Kind::Error), QStringList{Database::lockFailedMessage()});
        QCOMPARE(e->remoteId(), u"ACME FAX"_s);
        QCOMPARE(e->climat(), u"CHANGED"_s);
        QCOMPARE(e->userOut(), (QStringList{u"ANN"_s, u"BOB"_s}));
        m_data->release();
        QCOMPARE(stored(), storedAtStart());
        // With the lock free the same Save goes through.
        e->save();
        QStringList expected = storedAtStart();
        // Whichever way the first try went, this is a Save, so BOB is stored as well as the code;
        // a move would have left the targets out.
        expected[0] = row(u"ACME FAX"_s, u"CHANGED"_s, u"Invoice"_s, {u"ANN"_s, u"BOB"_s}, {u"SALES"_s});
        QCOMPARE(stored(), expected);
    }

    // A new rule whose write fails is still being entered: the next Save
    // checks it again, and the navigator cannot store it unchecked.
    void lockRefusedOnNewRule()
    {
        if (TestDb::usePostgres())
            QSKIP("a new record takes no row lock on the server");
        auto e = makeEditor();
        e->newRule();
        e->setRemoteId(u"NEW ONE"_s);
        // No stored rule is to be locked, hence 0 in place of a record number.
        QVERIFY(m_data->holdLock(u"FAXAR"_s, 0));
        e->save();
        QCOMPARE(m_boxes.texts(Kind::Error), QStringList{Database::lockFailedMessage()});
        QVERIFY(e->newEntry());
        m_data->release();
        QCOMPARE(stored(), storedAtStart());
        e->save();
        QVERIFY(!e->newEntry());
        // The two starting rules and one new one: the refused try left no second copy behind.
        QCOMPARE(stored().size(), 3);
    }

    // Find: the mirror stands on the record on display; the move to the
    // record chosen writes a changed one first, after the question.
    void findMovesThroughTheQuestion_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<QString>("storedClimat");
        QTest::newRow("Yes: written, then the found record") << Answer::Yes << u"ZULU 1"_s << u"FOUND"_s;
        QTest::newRow("No: dropped, no move") << Answer::No << u"ACME FAX"_s << u"ACME-1"_s;
    }
    void findMovesThroughTheQuestion()
    {
        QFETCH(Answer, answer);
        QFETCH(QString, shownAfter);
        QFETCH(QString, storedClimat);
        auto e = makeEditor();
        QCOMPARE(e->prepareFind(), m_acme);
        QCOMPARE(e->mirror().text(u"REMOTEID"_s), u"ACME FAX"_s);
        // Edited after prepareFind, so goToFound is the step that meets the unsaved change and has
        // to ask.
        e->setClimat(u"found"_s);
        m_boxes.answers = {answer};
        e->goToFound(m_zulu);
        QCOMPARE(e->remoteId(), shownAfter);
        // The first stored row is ACME FAX, the record left behind; its code is FOUND in upper
        // case after Yes and the old one after No.
        QCOMPARE(m_data->stored(u"FAXAR"_s, u"REMOTEID"_s, {u"CLIMAT"_s}).first(), storedClimat);
    }
};

QTEST_GUILESS_MAIN(TestAutoRouteEditor)
#include "TestAutoRouteEditor.moc"
