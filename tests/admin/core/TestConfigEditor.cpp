/*
 * Runs ConfigEditor against a test database that is made anew for each test function and data row.
 * A typical test writes a FAXCF record through Table, loads an editor, changes values and saves
 * with fake message boxes. It then reads the record back over a second connection, so the
 * comparison is with what reached the database and not with the editor's own copy. The helpers
 * need the database that init() creates, and loading needs a record to be there first.
 */
#include "ConfigEditor.h"
#include "Database.h"
#include "Engine.h"
#include "FakePlatform.h"
#include "MasterPassword.h"
#include "Table.h"
#include "TestDb.h"

#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

// The configuration dialog's work on the stored record, once per engine:
// what it loads, what Save writes (and refuses to write), and that a write
// that cannot be had leaves the stored record as it was.
class TestConfigEditor : public QObject
{
    Q_OBJECT

private:
    // Editors work on this object's db(), so they must be gone before cleanup() resets it. They
    // are locals of the test functions, which end before cleanup() runs.
    std::unique_ptr<TestDb> m_t;
    // Tests scramble with the same key that loaded() hands to the editor. With different keys the
    // editor could not be expected to read the stored master password.
    const ScrambleKey m_key;

    // Appends one record with default values and lays the given fields over them, so a test names
    // only what matters to it. For example, {FAXUNIT, ZULU} replaces UNIT1 while FAXPATH stays
    // "/faxes/".
    void addConfiguration(const QHash<QString, QVariant>& fields = {})
    {
        Table t(m_t->db(), u"FAXCF"_s);
        t.open();
        t.append();
        t.field(u"FAXUNIT"_s).setString(u"UNIT1"_s);
        t.field(u"FAXLOGIN"_s).setString(u"LOGIN1"_s);
        t.field(u"FAXPATH"_s).setString(u"/faxes/"_s);
        // The six colours all differ, so a field read into the wrong place shows up as a wrong
        // number.
        t.field(u"NFCOLOR"_s).setInteger(111);
        t.field(u"NFFONT"_s).setInteger(222);
        t.field(u"RFCOLOR"_s).setInteger(333);
        t.field(u"RFFONT"_s).setInteger(444);
        t.field(u"DFCOLOR"_s).setInteger(555);
        t.field(u"DFFONT"_s).setInteger(666);
        // The type of the variant picks the setter: bool, then int or qint64, and anything else
        // goes in as text. A number has to be passed as a number, since the string "23" would take
        // the text branch.
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            if (it.value().typeId() == QMetaType::Bool)
                t.field(it.key()).setBoolean(it.value().toBool());
            else if (it.value().typeId() == QMetaType::LongLong || it.value().typeId() == QMetaType::Int)
                t.field(it.key()).setInteger(it.value().toLongLong());
            else
                t.field(it.key()).setString(it.value().toString());
        }
        QVERIFY(t.post());
    }
    // Gives every name a record of its own. An empty list leaves the table empty, which the
    // "FAXGRP empty" row relies on.
    void addNames(const QString& table, const QString& field, const QStringList& names)
    {
        Table t(m_t->db(), table);
        t.open();
        for (const QString& name : names) {
            t.append();
            t.field(field).setString(name);
            QVERIFY(t.post());
        }
    }
    // The stored record as another workstation reads it.
    QString stored(const QString& field)
    {
        // The engine is declared first because locals are destroyed in reverse order: the table
        // goes, then the connection, and the engine last.
        Engine engine;
        const std::unique_ptr<Database> other = m_t->openAnother(engine);
        Table t(*other, u"FAXCF"_s);
        t.open();
        // In FAXUNIT order, first() gives the record with the lowest unit name, the same one that
        // the editor loads. An empty table gives a marker text, so that it cannot be mistaken for
        // a blank field.
        t.selectTag(u"FAXUNIT"_s);
        if (!t.first())
            return u"<no record>"_s;
        return t.text(field);
    }
    // load() throws DbError when FAXCF is empty, so a test calls addConfiguration() before this.
    std::unique_ptr<ConfigEditor> loaded()
    {
        auto e = std::make_unique<ConfigEditor>(m_t->db(), m_key);
        e->load();
        return e;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
    }
    void cleanup() { m_t.reset(); }

    void loadsTheFirstRecordInUnitOrder()
    {
        // ZULU is stored first on purpose: loading in order of entry would pick it, while unit
        // order picks ALPHA. ALPHA overrides nothing but its name, so the path and colours
        // expected below are the helper's defaults.
        addConfiguration({{u"FAXUNIT"_s, u"ZULU"_s},
                          {u"FTYPE"_s, u"Letter\r\nInvoice"_s},
                          {u"AUTOHR"_s, 23},
                          {u"DCTYPE"_s, true},
                          {u"ENCODING"_s, 1}});
        addConfiguration({{u"FAXUNIT"_s, u"ALPHA"_s}});
        auto e = loaded();
        QCOMPARE(e->text(u"FAXUNIT"_s), u"ALPHA"_s);
        QCOMPARE(e->text(u"FAXPATH"_s), u"/faxes/"_s);
        const ConfigEditor::Colours c = e->colours();
        QCOMPARE(c.newBack, 111);
        QCOMPARE(c.deletedText, 666);
    }

    void upperCaseFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("unit name") << u"FAXUNIT"_s << u"duruzoda-1"_s << u"DURUZODA-1"_s;
        QTest::newRow("fax path keeps its case") << u"FAXPATH"_s << u"/srv/Faxes"_s << u"/srv/Faxes"_s;
        QTest::newRow("third server's password") << u"FAXPASS3"_s << u"pw"_s << u"PW"_s;
        QTest::newRow("backup path keeps its case") << u"BACKPATH"_s << u"/srv/back"_s << u"/srv/back"_s;
        QTest::newRow("SMTP server keeps its case")
            << u"MAILSRV"_s << u"mail.example.com"_s << u"mail.example.com"_s;
        QTest::newRow("return name keeps its case") << u"USRNAME"_s << u"Fax Admin"_s << u"Fax Admin"_s;
    }
    void upperCaseFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        addConfiguration();
        auto e = loaded();
        e->setValue(field, typed);
        // The change to upper case shows as soon as the value is set, not only after the save.
        // "duruzoda-1" reads back as "DURUZODA-1" here and must be stored the same way.
        QCOMPARE(e->text(field), kept);
        FakeMessageBoxes boxes;
        QVERIFY(e->save(boxes));
        QCOMPARE(stored(field), kept);
    }

    void savesEveryKindOfField()
    {
        addConfiguration();
        auto e = loaded();
        // The lines go in with "\n" and are stored with "\r\n". "Letter" and "letter" both
        // survive, so the list is neither put into one case nor stripped of entries that differ
        // only in case.
        e->setValue(u"FTYPE"_s, u"Letter\nInvoice\nletter"_s);
        e->setValue(u"AUTOROUTE"_s, true);
        e->setValue(u"AUTOMN"_s, qint64(59));
        e->setValue(u"CHARSET"_s, qint64(1));
        e->setValue(u"REFRESH"_s, qint64(15));
        FakeMessageBoxes boxes;
        QVERIFY(e->save(boxes));
        // The confirmation is the only box of a successful save. No answer was scripted, and the
        // fake then lets the save go ahead.
        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.calls.first().kind, MessageBoxes::Kind::Confirmation);
        QCOMPARE(boxes.calls.first().text, u"Save Changes?"_s);
        QCOMPARE(stored(u"FTYPE"_s), u"Letter\r\nInvoice\r\nletter"_s);
        // Table::text() gives a boolean field as the word "True", and the numbers below as plain
        // digits.
        QCOMPARE(stored(u"AUTOROUTE"_s), u"True"_s);
        QCOMPARE(stored(u"AUTOMN"_s), u"59"_s);
        QCOMPARE(stored(u"CHARSET"_s), u"1"_s);
        QCOMPARE(stored(u"REFRESH"_s), u"15"_s);
    }

    void masterPassword_data()
    {
        QTest::addColumn<QString>("before"); // the master password stored before
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("after"); // the master password stored after

        const QString tooShort = u"Password must be 5 characters or longer."_s;
        const QString tooLong = u"The master password can be at most 25 characters long."_s;
        QTest::newRow("blank stays blank") << QString() << QString() << true << QString() << QString();
        QTest::newRow("cleared removes it") << u"Secret7"_s << QString() << true << QString() << QString();
        // A password that is not blank must have 5 to 25 characters, both included. The rows stand
        // on each side of the limits: 4 and 26 are refused, 5 and 25 accepted. A blank one is
        // exempt from the lower limit, because it means no password.
        QTest::newRow("4 characters refused")
            << u"Secret7"_s << u"abcd"_s << false << tooShort << u"Secret7"_s;
        QTest::newRow("1 character refused") << QString() << u"a"_s << false << tooShort << QString();
        QTest::newRow("5 characters accepted") << QString() << u"abcde"_s << true << QString() << u"abcde"_s;
        QTest::newRow("changed keeping its case")
            << u"Secret7"_s << u"sECRET7"_s << true << QString() << u"sECRET7"_s;
        QTest::newRow("25 characters accepted") << QString() << u"abcdefghijklmnopqrstuvwxy"_s << true
                                                << QString() << u"abcdefghijklmnopqrstuvwxy"_s;
        // Cutting to 25 characters would store a password other than the one typed, so the old one
        // has to stay instead.
        QTest::newRow("26 characters refused, not cut")
            << u"Secret7"_s << u"abcdefghijklmnopqrstuvwxyz"_s << false << tooLong << u"Secret7"_s;
        // Blanks count and are kept: this is six characters long. Trimmed to "a b" it would have
        // three and be refused as too short.
        QTest::newRow("blanks inside and at the end")
            << QString() << u" a b  "_s << true << QString() << u" a b  "_s;
    }
    void masterPassword()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(bool, closes);
        QFETCH(QString, error);
        QFETCH(QString, after);
        // Having no master password is stored as a blank field, not as the scrambled form of an
        // empty string.
        addConfiguration(
            {{u"MPASS"_s, before.isEmpty() ? QString() : MasterPassword::scramble(before, m_key)}});
        auto e = loaded();
        QCOMPARE(e->masterPassword(), before);
        e->setMasterPassword(typed);
        // This valid change travels with the password and shows whether a refused save wrote part
        // of the record.
        e->setValue(u"FAXUNIT"_s, u"CHANGED"_s);
        FakeMessageBoxes boxes;
        QCOMPARE(e->save(boxes), closes);
        QCOMPARE(boxes.texts(MessageBoxes::Kind::Error),
                 error.isEmpty() ? QStringList{} : QStringList{error});
        // A refused password writes nothing at all.
        QCOMPARE(stored(u"FAXUNIT"_s), closes ? u"CHANGED"_s : u"UNIT1"_s);
        const QString mpass = stored(u"MPASS"_s);
        // The raw field is checked besides the unscrambled text. With after blank, the field must
        // be blank too, and unscramble() must give an empty string for it rather than no value,
        // since "<unreadable>" matches none of the rows.
        QCOMPARE(mpass.isEmpty(), after.isEmpty());
        QCOMPARE(MasterPassword::unscramble(mpass, m_key).value_or(u"<unreadable>"_s), after);
        // The next opening asks nothing exactly when it is blank.
        if (!after.isEmpty())
            QVERIFY(MasterPassword::matches(mpass, after, m_key));
    }

    // A stored form this program cannot read is not lost by a save that
    // leaves the password box alone.
    void anUnreadableStoredFormIsKept()
    {
        const QString odd = u"\u0300\u0301\u0302\u0303\u0304"_s;
        addConfiguration({{u"MPASS"_s, odd}});
        auto e = loaded();
        // An unreadable form looks like a blank box. Only a call of setMasterPassword() with an
        // empty string removes the stored password, as in the "cleared removes it" row; this test
        // makes no such call, so the save must leave MPASS alone.
        QCOMPARE(e->masterPassword(), QString());
        e->setValue(u"FAXUNIT"_s, u"CHANGED"_s);
        FakeMessageBoxes boxes;
        QVERIFY(e->save(boxes));
        QCOMPARE(stored(u"FAXUNIT"_s), u"CHANGED"_s);
        QCOMPARE(stored(u"MPASS"_s), odd);
    }

    void noToSaveChangesThenExitWritesNothing()
    {
        addConfiguration();
        {
            auto e = loaded();
            e->setValue(u"FAXUNIT"_s, u"CHANGED"_s);
            e->groups().clearAll();
            FakeMessageBoxes boxes;
            boxes.answers = {MessageBoxes::Answer::No};
            // False means that the dialog stays open. One box and no more: after No there is
            // neither an error nor a second question.
            QVERIFY(!e->save(boxes));
            QCOMPARE(boxes.calls.size(), 1);
            // The edits stay for the dialog that stays open.
            QCOMPARE(e->text(u"FAXUNIT"_s), u"CHANGED"_s);
        } // Exit: the editor goes without a write
        QCOMPARE(stored(u"FAXUNIT"_s), u"UNIT1"_s);
    }

    void exclusions_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QString>("storedBefore");
        QTest::addColumn<bool>("clearAll");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("storedAfter");

        QTest::newRow("lower case exclusion hidden, written back upper case")
            << QStringList{u"SALES"_s, u"LEGAL"_s} << u"legal\r\n"_s << false << QStringList{u"SALES"_s}
            << true << u"LEGAL\r\n"_s;
        // An empty list is still usable when groups exist but all are excluded. The exclusions are
        // written back sorted, so SALES, LEGAL becomes LEGAL, SALES.
        QTest::newRow("every group excluded: empty and usable")
            << QStringList{u"SALES"_s, u"LEGAL"_s} << u"SALES\r\nLEGAL\r\n"_s << false << QStringList{}
            << true << u"LEGAL\r\nSALES\r\n"_s;
        QTest::newRow("every group excluded, then Clear All")
            << QStringList{u"SALES"_s, u"LEGAL"_s} << u"SALES\r\nLEGAL\r\n"_s << true
            << QStringList{u"LEGAL"_s, u"SALES"_s} << true << QString();
        // With no groups at all, the list holds the placeholder text as its single entry, and
        // usable() is false so that the text is not taken for a group.
        QTest::newRow("FAXGRP empty")
            << QStringList{} << QString() << false << QStringList{u"No Groups Found"_s} << false << QString();
        // GONE matches no record in FAXGRP. It is not offered as available, but a save must not
        // drop it either.
        QTest::newRow("a stale exclusion kept") << QStringList{u"SALES"_s} << u"GONE\r\n"_s << false
                                                << QStringList{u"SALES"_s} << true << u"GONE\r\n"_s;
    }
    void exclusions()
    {
        QFETCH(QStringList, groups);
        QFETCH(QString, storedBefore);
        QFETCH(bool, clearAll);
        QFETCH(QStringList, available);
        QFETCH(bool, usable);
        QFETCH(QString, storedAfter);
        // The user exclusion is the same in every row: "jsmith" hides JSMITH, leaving ADAMS. If
        // the two lists were mixed up, or clearing the groups reached the users, the checks on the
        // users would fail.
        addConfiguration({{u"EXCLGRP"_s, storedBefore}, {u"EXCLUSR"_s, u"jsmith\r\n"_s}});
        addNames(u"FAXGRP"_s, u"GROUP"_s, groups);
        addNames(u"FAXUSR"_s, u"USER"_s, {u"JSMITH"_s, u"ADAMS"_s});
        auto e = loaded();
        if (clearAll)
            e->groups().clearAll();
        QCOMPARE(e->groups().available(), available);
        QCOMPARE(e->groups().usable(), usable);
        QCOMPARE(e->users().available(), QStringList{u"ADAMS"_s});
        FakeMessageBoxes boxes;
        QVERIFY(e->save(boxes));
        QCOMPARE(stored(u"EXCLGRP"_s), storedAfter);
        QCOMPARE(stored(u"EXCLUSR"_s), u"JSMITH\r\n"_s);
    }

    void noUsers()
    {
        addConfiguration();
        auto e = loaded();
        // addConfiguration() leaves FAXUSR empty, so the user list shows its own placeholder, just
        // as the group list does.
        QCOMPARE(e->users().available(), QStringList{u"No Users Found"_s});
        QVERIFY(!e->users().usable());
    }

    void colours_data()
    {
        QTest::addColumn<qint64>("nfcolor");
        QTest::addColumn<qint64>("shownBack");
        QTest::addColumn<qint64>("shownFont");
        QTest::newRow("stored colours shown") << qint64(111) << qint64(111) << qint64(222);
        // A zero in NFCOLOR alone switches the whole set to the defaults. NFFONT still holds 222
        // in the record, yet 0x00400040 is shown.
        QTest::newRow("NFCOLOR blank: the defaults") << qint64(0) << qint64(0x0040FF00) << qint64(0x00400040);
    }
    void colours()
    {
        QFETCH(qint64, nfcolor);
        QFETCH(qint64, shownBack);
        QFETCH(qint64, shownFont);
        addConfiguration({{u"NFCOLOR"_s, nfcolor}});
        auto e = loaded();
        QCOMPARE(e->colours().newBack, shownBack);
        QCOMPARE(e->colours().newText, shownFont);
        // Comparing the whole structure covers the colours that have no column in the table.
        if (nfcolor == 0)
            QCOMPARE(e->colours(), ConfigEditor::Colours());
        FakeMessageBoxes boxes;
        QVERIFY(e->save(boxes));
        QCOMPARE(stored(u"NFCOLOR"_s).toLongLong(), shownBack);
        QCOMPARE(stored(u"NFFONT"_s).toLongLong(), shownFont);
        // Save writes the colours shown, not those loaded. After the defaults stepped in, DFFONT
        // changes from 666 to 0x00FFFFFF; with NFCOLOR at 111 it stays 666.
        QCOMPARE(stored(u"DFFONT"_s).toLongLong(), nfcolor == 0 ? 0x00FFFFFF : 666);
    }

    // Another workstation holds the record's lock for the whole attempt:
    // the engine's message, the dialog closes, the stored record unchanged.
    void aRefusedLockShowsTheEnginesMessageAndKeepsTheRecord()
    {
        addConfiguration();
        auto e = loaded();
        e->setValue(u"FAXUNIT"_s, u"CHANGED"_s);
        e->setMasterPassword(u"Secret7"_s);
        e->groups().clearAll();
        FakeMessageBoxes boxes;
        {
            // The inner block ends the query and the connection object before removeDatabase(),
            // which Qt wants called only when nothing uses the connection any more.
            QSqlDatabase raw = m_t->rawConnection(u"holder"_s);
            QSqlQuery q(raw);
            QVERIFY(TestDb::holdRecordLock(q, u"FAXCF"_s, 1));
            QVERIFY(q.exec(u"SELECT 1"_s));
            // True means that the dialog may close, not that the record was written. Here the save
            // failed and the error box is the only sign of it, unlike a No to the question, which
            // returns false.
            QVERIFY(e->save(boxes));
            // Gives up the lock before the stored record is read back.
            q.exec(u"ROLLBACK"_s);
        }
        QSqlDatabase::removeDatabase(u"holder"_s);
        QCOMPARE(boxes.texts(MessageBoxes::Kind::Error), QStringList{Database::lockFailedMessage()});
        QCOMPARE(stored(u"FAXUNIT"_s), u"UNIT1"_s);
        QCOMPARE(stored(u"MPASS"_s), QString());
    }

    void noRecordFailsToLoad()
    {
        // The editor is built by hand because loaded() would call load() itself, outside the check
        // for the exception. init() has made the tables but no record.
        ConfigEditor e(m_t->db(), m_key);
        QVERIFY_THROWS_EXCEPTION(DbError, e.load());
    }
};

QTEST_GUILESS_MAIN(TestConfigEditor)
#include "TestConfigEditor.moc"
