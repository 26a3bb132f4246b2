#include "PosixUserName.h"

#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestPosixUserName : public QObject
{
    Q_OBJECT

private slots:
    void isTheEffectiveUsersAccount();
    void databaseWinsOverTheEnvironment();
    void firstKnownName_data();
    void firstKnownName();
};

void TestPosixUserName::isTheEffectiveUsersAccount()
{
    // getpwuid (not the _r variant the class uses) gives the name to expect.
    const passwd* entry = getpwuid(geteuid());
    const QString expected = entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
    if (expected.isEmpty())
        QSKIP("this machine names the user nowhere");
    PosixUserName name;
    QCOMPARE(name.loginName(), expected);
    QVERIFY(name.loginName() != QStringLiteral("BAD"));
}

void TestPosixUserName::databaseWinsOverTheEnvironment()
{
    if (PosixUserName::accountName().isEmpty())
        QSKIP("the effective user has no account entry here");
    const QByteArray saved = qgetenv("USER");
    qputenv("USER", "somebody-else");
    PosixUserName name;
    const QString result = name.loginName();
    qputenv("USER", saved);
    QCOMPARE(result, PosixUserName::accountName());
    QVERIFY(result != QStringLiteral("somebody-else"));
}

void TestPosixUserName::firstKnownName_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("logName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("account entry") << u"maria"_s << u"root"_s << u"root"_s << u"maria"_s;
    QTest::newRow("no entry: $USER") << QString() << u"jdoe"_s << u"other"_s << u"jdoe"_s;
    QTest::newRow("no entry, no $USER: $LOGNAME") << QString() << QString() << u"night1"_s << u"night1"_s;
    QTest::newRow("nothing known") << QString() << QString() << QString() << u"BAD"_s;
}

void TestPosixUserName::firstKnownName()
{
    QFETCH(QString, account);
    QFETCH(QString, user);
    QFETCH(QString, logName);
    QFETCH(QString, expected);
    QCOMPARE(PosixUserName::firstKnown(account, user, logName), expected);
}

QTEST_GUILESS_MAIN(TestPosixUserName)
#include "TestPosixUserName.moc"
