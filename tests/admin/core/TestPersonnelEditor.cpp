/*
 * Checks how a personnel editor guards unsaved edits, running it on a test database with the
 * message boxes replaced by a scripted fake. For each test row init builds the database and three
 * records, and makeEditor loads an editor that shares that database and the fake boxes. A test
 * edits through the setters, queues an answer in m_boxes, runs a command, then compares the
 * questions asked, the editor's values and a fresh read of the stored rows. Answers must be queued
 * before the command that asks. Where none is queued, the tests count on the fake saying Yes.
 */
#include "AdminData.h"
#include "FakePlatform.h"
#include "PersonnelEditor.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Kind = MessageBoxes::Kind;
using Answer = MessageBoxes::Answer;
// addColumn<Answer> and QFETCH go through Qt's meta-type system; the macro has to stand outside
// any class or namespace.
Q_DECLARE_METATYPE(MessageBoxes::Answer)

// The personnel dialog's work, once per engine, on three records in login
// order: ADAMS (in), BAKER (out, baker@example.com), CARTER (in).
class TestPersonnelEditor : public QObject
{
    Q_OBJECT

private:
    // Declared before m_data and so destroyed after it, because the helper is built on this
    // database.
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<AdminData> m_data;
    FakeMessageBoxes m_boxes;
    // What addPersonnel returned for ADAMS; lockRefused passes it to holdLock to pick the record.
    qint64 m_adams = 0;

    QStringList stored()
    {
        // One string per record, the fields joined by bars. The rows come in login order although
        // init adds CARTER first, so first() is ADAMS in the tests below.
        return m_data->stored(u"FAXEE"_s, u"SHORTN"_s, {u"SHORTN"_s, u"STATUS"_s, u"REMOTE"_s});
    }
    static QStringList storedAtStart()
    {
        return {u"ADAMS|I|adams@example.com"_s, u"BAKER|O|baker@example.com"_s, u"CARTER|I|"_s};
    }
    std::unique_ptr<PersonnelEditor> makeEditor()
    {
        // The editor works on m_boxes itself, so answers queued after this call still reach it and
        // its questions can be read back.
        auto e = std::make_unique<PersonnelEditor>(m_t->db(), m_boxes);
        e->load();
        return e;
    }
    QStringList questions() const { return m_boxes.texts(Kind::Confirmation); }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_data = std::make_unique<AdminData>(*m_t);
        // A new fake drops the answers and texts of the row before, which would upset the question
        // counts.
        m_boxes = FakeMessageBoxes();
        // Added out of login order: an editor that opened on the record added first would show
        // CARTER and fail.
        m_data->addPersonnel(u"CARTER"_s, u"I"_s, QString());
        m_adams = m_data->addPersonnel(u"ADAMS"_s, u"I"_s, u"adams@example.com"_s);
        m_data->addPersonnel(u"BAKER"_s, u"O"_s, u"baker@example.com"_s);
    }
    void cleanup()
    {
        // m_data is null if init ended before making it. Held locks go first, then the helper,
        // then the database under it.
        if (m_data)
            m_data->release();
        m_data.reset();
        m_t.reset();
    }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("email");
        QTest::newRow("in") << u"I"_s << u"In the Office"_s << false;
        QTest::newRow("out") << u"O"_s << u"Out of the Office"_s << true;
        QTest::newRow("blank") << QString() << QString() << false;
    }
    void statusTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(bool, email);
        QCOMPARE(PersonnelEditor::statusText(code), text);
        // The mapping is checked both ways: "I" gives "In the Office", and that text gives "I"
        // back.
        QCOMPARE(PersonnelEditor::statusCode(text), code);
        QCOMPARE(PersonnelEditor::showsEmail(text), email);
    }

    void exitRules_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("storedAddress");
        QTest::addColumn<QString>("shownAddress");
        // Yes is queued although nothing should be asked; the empty question list is what shows
        // that it was not needed.
        QTest::newRow("unchanged: closes without a question")
            << false << Answer::Yes << true << u"adams@example.com"_s << u"adams@example.com"_s;
        QTest::newRow("changed address, Yes: written and closes")
            << true << Answer::Yes << true << u"new@example.com"_s << u"new@example.com"_s;
        QTest::newRow("changed address, No: the stored address back, stays open")
            << true << Answer::No << false << u"adams@example.com"_s << u"adams@example.com"_s;
    }
    void exitRules()
    {
        QFETCH(bool, change);
        QFETCH(Answer, answer);
        QFETCH(bool, closes);
        QFETCH(QString, storedAddress);
        QFETCH(QString, shownAddress);
        auto e = makeEditor();
        if (change)
            e->setRemote(u"new@example.com"_s);
        m_boxes.answers = {answer};
        QCOMPARE(e->exitRequested(), closes);
        QCOMPARE(questions(), change ? QStringList{PersonnelEditor::saveQuestion()} : QStringList());
        QCOMPARE(e->remote(), shownAddress);
        QCOMPARE(stored().first(), u"ADAMS|I|"_s + storedAddress);
        // A second Exit closes, and asks nothing.
        QVERIFY(e->exitRequested());
        QCOMPARE(questions().size(), change ? 1 : 0);
    }

    void closeButtonRules_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("storedStatus");
        QTest::newRow("unchanged: closes") << false << Answer::Yes << true << u"I"_s;
        // Here the close button differs from Exit: after Yes, Exit writes and closes, while this
        // writes and returns false, so a second request is needed to close.
        QTest::newRow("changed status, Yes: written, stays open this time")
            << true << Answer::Yes << false << u"O"_s;
        QTest::newRow("changed status, No: dropped, stays open this time")
            << true << Answer::No << false << u"I"_s;
    }
    void closeButtonRules()
    {
        QFETCH(bool, change);
        QFETCH(Answer, answer);
        QFETCH(bool, closes);
        QFETCH(QString, storedStatus);
        auto e = makeEditor();
        if (change)
            e->setStatusText(PersonnelEditor::outOfOfficeText());
        m_boxes.answers = {answer};
        QCOMPARE(e->closeRequested(), closes);
        QCOMPARE(e->status(), storedStatus);
        QCOMPARE(stored().first(), u"ADAMS|%1|adams@example.com"_s.arg(storedStatus));
        // The change has been written or dropped by now, so this request finds nothing to ask
        // about and the count stays at 1.
        QVERIFY(e->closeRequested());
        QCOMPARE(questions().size(), change ? 1 : 0);
    }

    void nextRules_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<QString>("storedFirst");
        QTest::newRow("unchanged: moves without a question")
            << false << Answer::Yes << u"BAKER"_s << u"ADAMS|I|adams@example.com"_s;
        QTest::newRow("changed, Yes: written, then moves")
            << true << Answer::Yes << u"BAKER"_s << u"ADAMS|O|away@example.com"_s;
        QTest::newRow("changed, No: stays with the stored values")
            << true << Answer::No << u"ADAMS"_s << u"ADAMS|I|adams@example.com"_s;
    }
    void nextRules()
    {
        QFETCH(bool, change);
        QFETCH(Answer, answer);
        QFETCH(QString, shownAfter);
        QFETCH(QString, storedFirst);
        auto e = makeEditor();
        QCOMPARE(e->login(), u"ADAMS"_s);
        if (change) {
            e->setRemote(u"away@example.com"_s);
            e->setStatusText(PersonnelEditor::outOfOfficeText());
        }
        m_boxes.answers = {answer};
        e->move(NavigatorMove::Next);
        QCOMPARE(questions(), change ? QStringList{PersonnelEditor::saveQuestion()} : QStringList());
        QCOMPARE(e->login(), shownAfter);
        // True in the three rows for different reasons: nothing was edited, BAKER was freshly
        // read, or ADAMS got his stored values back.
        QVERIFY(!e->changed());
        if (shownAfter == u"ADAMS"_s) {
            QCOMPARE(e->remote(), u"adams@example.com"_s);
            QCOMPARE(e->status(), u"I"_s);
        }
        QCOMPARE(stored().first(), storedFirst);
    }

    void navigatorEnds()
    {
        auto e = makeEditor();
        e->move(NavigatorMove::Last);
        QCOMPARE(e->login(), u"CARTER"_s);
        // Next on the last record and Prior on the first leave the editor where it is.
        e->move(NavigatorMove::Next);
        QCOMPARE(e->login(), u"CARTER"_s);
        e->move(NavigatorMove::First);
        e->move(NavigatorMove::Prior);
        QCOMPARE(e->login(), u"ADAMS"_s);
        QVERIFY(questions().isEmpty());
    }

    void saveAsksEvenUnchanged_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("Yes") << Answer::Yes << true;
        QTest::newRow("No") << Answer::No << false;
    }
    void saveAsksEvenUnchanged()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, written);
        auto e = makeEditor();
        m_boxes.answers = {answer};
        // The result tells whether the answer was Yes; the rows are the same either way because
        // nothing was edited.
        QCOMPARE(e->save(), written);
        QCOMPARE(questions(), QStringList{PersonnelEditor::saveQuestion()});
        QCOMPARE(stored(), storedAtStart());
        // After a move the record is browsed; Save asks all the same.
        e->move(NavigatorMove::Next);
        // The one queued answer is used up, so the No row passes here because the fake then
        // answers Yes. The move asked nothing: the two questions are the two saves.
        QVERIFY(e->save());
        QCOMPARE(questions().size(), 2);
    }

    void findMovesThroughTheQuestion()
    {
        auto e = makeEditor();
        const std::unique_ptr<Table> cursor = e->openFindCursor();
        QCOMPARE(cursor->text(u"SHORTN"_s), u"ADAMS"_s);
        // A seek by the beginning of a login: CA lands on CARTER. The cursor moves apart from the
        // editor, which stays on ADAMS until goToFound gets a record number.
        QVERIFY(cursor->seek(u"CA"_s));
        e->setRemote(u"x@example.com"_s);
        m_boxes.answers = {Answer::No};
        e->goToFound(cursor->recNo());
        QCOMPARE(e->login(), u"ADAMS"_s);
        QCOMPARE(e->remote(), u"adams@example.com"_s);
        // The No above put the stored address back, so the same request now goes through without a
        // second question.
        e->goToFound(cursor->recNo());
        QCOMPARE(e->login(), u"CARTER"_s);
        QCOMPARE(questions().size(), 1);
    }

    // Another workstation holds the record's lock: the engine's message, the
    // stored record as it was, the change kept for another try.
    void lockRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Save") << u"save"_s;
        QTest::newRow("Exit") << u"exit"_s;
        QTest::newRow("the write of a move (Next)") << u"next"_s;
    }
    void lockRefused()
    {
        QFETCH(QString, command);
        auto e = makeEditor();
        e->setRemote(u"locked@example.com"_s);
        // Taken after the load and the edit, so it is the write that meets the lock.
        QVERIFY(m_data->holdLock(u"FAXEE"_s, m_adams));
        // No answer is queued, so the fake's Yes lets the write be tried. The result of move is
        // not looked at; its refusal shows in the login staying ADAMS.
        if (command == u"save"_s)
            QVERIFY(!e->save());
        else if (command == u"exit"_s)
            QVERIFY(!e->exitRequested()); // the dialog stays open
        else
            e->move(NavigatorMove::Next);
        QCOMPARE(m_boxes.texts(Kind::Error), QStringList{Database::lockFailedMessage()});
        QCOMPARE(e->login(), u"ADAMS"_s);
        QVERIFY(e->changed());
        QCOMPARE(e->remote(), u"locked@example.com"_s);
        // The lock must go before the retry below, which writes the edit the editor has kept.
        m_data->release();
        QCOMPARE(stored(), storedAtStart());
        // With the lock free Exit writes and closes.
        QVERIFY(e->exitRequested());
        QCOMPARE(stored().first(), u"ADAMS|I|locked@example.com"_s);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc output is included after it because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPersonnelEditor)
#include "TestPersonnelEditor.moc"
