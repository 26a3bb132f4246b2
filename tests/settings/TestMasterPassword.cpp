#include "Engine.h"
#include "MasterPassword.h"
#include "Table.h"
#include "TestDb.h"

#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

// The master password in MPASS: the stored form of any scrambled bytes, read
// back byte for byte through another connection, on each engine; the rules
// for a password and its comparison.
class TestMasterPassword : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;

    void addConfiguration()
    {
        Table t(m_t->db(), u"FAXCF"_s);
        t.open();
        t.append();
        t.field(u"FAXUNIT"_s).setString(u"DURUZODA-1"_s);
        t.field(u"MPASS"_s).setString(u"unchanged"_s);
        QVERIFY(t.post());
    }

    // MPASS as another workstation reads it.
    QString readElsewhere()
    {
        Engine engine;
        const std::unique_ptr<Database> other = m_t->openAnother(engine);
        return MasterPassword::read(*other);
    }

    // The engine's own idea of the stored text: its length in characters,
    // and whether a zero character is inside (SQLite's length stops there).
    qint64 engineLength()
    {
        qint64 length = -1;
        {
            QSqlDatabase raw = m_t->rawConnection(u"raw"_s);
            QSqlQuery q(raw);
            if (q.exec(u"SELECT length(\"MPASS\") FROM \"FAXCF\""_s) && q.next())
                length = q.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase(u"raw"_s);
        return length;
    }

    static QByteArray bytes(std::initializer_list<int> values)
    {
        QByteArray b;
        for (int v : values)
            b.append(char(v));
        return b;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        addConfiguration();
    }
    void cleanup() { m_t.reset(); }

    void storedBytesReadBack_data()
    {
        QTest::addColumn<QByteArray>("scrambled");
        // Every byte value, 25 at a time (the field's width).
        for (int from = 0; from < 256; from += 25) {
            QByteArray chunk;
            for (int b = from; b < qMin(from + 25, 256); ++b)
                chunk.append(char(b));
            QTest::addRow("bytes %d to %d", from, from + int(chunk.size()) - 1) << chunk;
        }
        QTest::newRow("25 zero bytes") << QByteArray(25, '\0');
        QTest::newRow("25 blanks") << QByteArray(25, ' ');
        QTest::newRow("ends in a blank") << QByteArray("abcd ");
        QTest::newRow("ends in a zero byte") << bytes({'a', 'b', 'c', 'd', 0});
        QTest::newRow("ends in tab, CR, LF") << bytes({'a', 'b', 9, 13, 10});
        QTest::newRow("ends in NEL and no-break space") << bytes({'a', 'b', 'c', 0x85, 0xA0});
        QTest::newRow("starts with a blank and a zero byte") << bytes({' ', 0, 'c', 'd', 'e'});
        QTest::newRow("Latin-1 letters and 0xFF") << bytes({0xE9, 0xFC, 0xC0, 0xFF, 0xA1});
    }
    void storedBytesReadBack()
    {
        QFETCH(QByteArray, scrambled);
        const QString stored = MasterPassword::encode(scrambled);
        QCOMPARE(stored.size(), scrambled.size());
        MasterPassword::write(m_t->db(), stored);

        const QString read = readElsewhere();
        QCOMPARE(read, stored);
        const std::optional<QByteArray> back = MasterPassword::decode(read);
        QVERIFY(back);
        QCOMPARE(back->toHex(), scrambled.toHex());
        // One character for each byte, as the engine counts them: nothing
        // cut at a zero character, nothing trimmed, within MPASS's width.
        QCOMPARE(engineLength(), qint64(scrambled.size()));

        // The same bytes as a password's scrambled form.
        const ScrambleKey key;
        const QString plain = QString::fromLatin1(UnscrambleText(scrambled, key));
        QCOMPARE(MasterPassword::scramble(plain, key), stored);
        QCOMPARE(MasterPassword::unscramble(read, key), std::optional<QString>(plain));
        QVERIFY(MasterPassword::matches(read, plain, key));
    }

    void passwordsReadBack_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("five characters") << u"Abc12"_s << u"Abc12"_s;
        QTest::newRow("trailing blanks kept") << u"secret  "_s << u"secret  "_s;
        QTest::newRow("Latin-1 letters") << u"Grüße à vous"_s << u"Grüße à vous"_s;
        QTest::newRow("25 characters") << u"abcdefghijklmnopqrstuvwxy"_s << u"abcdefghijklmnopqrstuvwxy"_s;
        QString p255;
        for (int i = 0; i < 255; ++i)
            p255.append(QChar(u'!' + i % 94));
        QTest::newRow("255 characters keep their first 25") << p255 << p255.left(25);
        QTest::newRow("cleared") << QString() << QString();
    }
    void passwordsReadBack()
    {
        QFETCH(QString, password);
        QFETCH(QString, readBack);
        const ScrambleKey key;
        MasterPassword::write(m_t->db(), MasterPassword::scramble(password, key));
        const QString read = readElsewhere();
        QCOMPARE(read.size(), readBack.size());
        QCOMPARE(MasterPassword::unscramble(read, key), std::optional<QString>(readBack));
        QCOMPARE(MasterPassword::matches(read, readBack, key), !readBack.isEmpty());
    }

    void refusedLockKeepsTheStoredPassword()
    {
        const ScrambleKey key;
        MasterPassword::write(m_t->db(), MasterPassword::scramble(u"first one"_s, key));
        m_t->db().refuseNextLocks(Database::LockAttempts);
        try {
            MasterPassword::write(m_t->db(), MasterPassword::scramble(u"second one"_s, key));
            QFAIL("the write went through a refused lock");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), Database::lockFailedMessage());
        }
        QVERIFY(MasterPassword::matches(readElsewhere(), u"first one"_s, key));
    }

    void noConfigurationRecord()
    {
        m_t = std::make_unique<TestDb>();
        m_t->create();
        QVERIFY_THROWS_EXCEPTION(DbError, MasterPassword::read(m_t->db()));
        QVERIFY_THROWS_EXCEPTION(DbError, MasterPassword::write(m_t->db(), u"x"_s));
        Table t(m_t->db(), u"FAXCF"_s);
        t.open();
        QVERIFY(!t.first());
    }

    void check_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("problem");
        using P = MasterPassword::Problem;
        QTest::newRow("blank removes it") << QString() << int(P::None);
        QTest::newRow("1 character") << u"a"_s << int(P::TooShort);
        QTest::newRow("4 characters") << u"abcd"_s << int(P::TooShort);
        QTest::newRow("5 characters") << u"abcde"_s << int(P::None);
        QTest::newRow("4 blanks") << u"    "_s << int(P::TooShort);
        QTest::newRow("25 characters") << QString(25, u'x') << int(P::None);
        QTest::newRow("26 characters") << QString(26, u'x') << int(P::TooLong);
        QTest::newRow("Latin-1 accents") << u"Ãéïõü"_s << int(P::None);
        QTest::newRow("beyond Latin-1") << u"pass€word"_s << int(P::NotLatin1);
        QTest::newRow("short and beyond Latin-1") << u"€"_s << int(P::NotLatin1);
    }
    void check()
    {
        QFETCH(QString, password);
        QFETCH(int, problem);
        QCOMPARE(int(MasterPassword::check(password)), problem);
        QCOMPARE(MasterPassword::problemText(MasterPassword::Problem(problem)).isEmpty(),
                 problem == int(MasterPassword::Problem::None));
    }

    void scrambleRefusesBeyondLatin1()
    {
        QVERIFY_THROWS_EXCEPTION(DbError, MasterPassword::scramble(u"pass€word"_s, ScrambleKey()));
    }

    void matches_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("match");
        QTest::newRow("exact") << u"Secret1"_s << u"Secret1"_s << true;
        QTest::newRow("other letter case") << u"Secret1"_s << u"SECRET1"_s << false;
        QTest::newRow("a trailing blank more") << u"Secret1"_s << u"Secret1 "_s << false;
        QTest::newRow("a trailing blank less") << u"Secret1 "_s << u"Secret1"_s << false;
        QTest::newRow("a prefix") << u"Secret1"_s << u"Secret"_s << false;
        QTest::newRow("blank stored matches nothing") << QString() << QString() << false;
    }
    void matches()
    {
        QFETCH(QString, password);
        QFETCH(QString, typed);
        QFETCH(bool, match);
        const ScrambleKey key;
        QCOMPARE(MasterPassword::matches(MasterPassword::scramble(password, key), typed, key), match);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("printable kept as itself") << u"Ab~\u00FF"_s << true << QByteArray("Ab~\xFF");
        QTest::newRow("shifted blank and zero byte") << u"\u0120\u0100"_s << true << QByteArray(" \0", 2);
        QTest::newRow("shifted DEL and no-break space")
            << u"\u017F\u01A0"_s << true << QByteArray("\x7F\xA0");
        QTest::newRow("another writer's raw control byte") << u"a\tb"_s << true << QByteArray("a\tb");
        QTest::newRow("shifted printable is not ours") << u"\u0141"_s << false << QByteArray();
        QTest::newRow("above the shifted bytes") << u"\u0201"_s << false << QByteArray();
        QTest::newRow("CJK") << u"\u4E2D"_s << false << QByteArray();
    }
    void decode()
    {
        QFETCH(QString, stored);
        QFETCH(bool, readable);
        QFETCH(QByteArray, bytes);
        const std::optional<QByteArray> decoded = MasterPassword::decode(stored);
        QCOMPARE(decoded.has_value(), readable);
        if (readable)
            QCOMPARE(decoded->toHex(), bytes.toHex());
        QCOMPARE(MasterPassword::unscramble(stored, ScrambleKey()).has_value(), readable);
    }
};

QTEST_GUILESS_MAIN(TestMasterPassword)
#include "TestMasterPassword.moc"
