/*
 * Checks that the user's name comes from the account database entry of the effective user, with
 * the environment as a mere fallback. The expected name is taken from the id program, and tests
 * that need it are skipped when it gives none. One test changes the environment of this process
 * and puts the saved values back, while another switches account in a child process, as the switch
 * could not be undone here.
 */
#include "PosixUserName.h"

#include <QProcess>
#include <QtTest>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The effective user's name as another program reports it; empty when it
// cannot be asked.
QString nameFromId()
{
    QProcess id;
    id.start(u"id"_s, {u"-un"_s});
    // waitForFinished() also returns false when the program could not be started, so a missing id
    // ends here too.
    if (!id.waitForFinished(5000) || id.exitStatus() != QProcess::NormalExit || id.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
}

} // namespace

class TestPosixUserName : public QObject
{
    Q_OBJECT

private slots:
    void isTheEffectiveUsersAccount();
    void databaseWinsOverTheEnvironment();
    void anotherAccountByItsName();
    void firstKnownName_data();
    void firstKnownName();
};

void TestPosixUserName::isTheEffectiveUsersAccount()
{
    const QString expected = nameFromId();
    if (expected.isEmpty())
        QSKIP("id -un cannot name the user here");
    PosixUserName name;
    QCOMPARE(name.loginName(), expected);
    QCOMPARE(PosixUserName::accountName(), expected);
}

void TestPosixUserName::databaseWinsOverTheEnvironment()
{
    const QString expected = nameFromId();
    if (expected.isEmpty())
        QSKIP("id -un cannot name the user here");
    const QByteArray saved = qgetenv("USER");
    const QByteArray savedLogName = qgetenv("LOGNAME");
    qputenv("USER", "somebody-else");
    qputenv("LOGNAME", "somebody-else");
    PosixUserName name;
    const QString result = name.loginName();
    // Put back before the comparison, because a failing QCOMPARE returns from the function at
    // once.
    qputenv("USER", saved);
    qputenv("LOGNAME", savedLogName);
    QCOMPARE(result, expected);
}

void TestPosixUserName::anotherAccountByItsName()
{
    // A child process becomes the account "nobody" while its environment
    // still says root; the name must come from the account.
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        QSKIP("only root can become another account, and it needs the account nobody");
    // The record lies in static storage that a later account lookup may overwrite, so both numbers
    // are copied out first.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int pipeFds[2];
    QVERIFY(pipe(pipeFds) == 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        close(pipeFds[0]);
        qputenv("USER", "root");
        qputenv("LOGNAME", "root");
        // The group goes first: once the user is no longer root, changing the group would be
        // refused.
        if (setgid(gid) != 0 || setuid(uid) != 0)
            _exit(2);
        const QByteArray name = PosixUserName().loginName().toLocal8Bit();
        const bool written = write(pipeFds[1], name.constData(), size_t(name.size())) == name.size();
        // _exit() ends the child without the exit handlers and the test run it inherited from the
        // parent.
        _exit(written ? 0 : 3);
    }
    // The parent must close its own writing end, or read() would never report the end of the data
    // and the loop would hang.
    close(pipeFds[1]);
    QByteArray got;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(QString::fromLocal8Bit(got), u"nobody"_s);
}

void TestPosixUserName::firstKnownName_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("logName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("account entry") << u"maria"_s << u"root"_s << u"root"_s << u"maria"_s;
    // $USER is preferred to $LOGNAME when both are set, so jdoe wins over other.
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
