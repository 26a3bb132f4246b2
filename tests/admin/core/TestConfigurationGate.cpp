/*
 * Runs ConfigurationGate::open() with a recording host, a scripted password prompt and fake
 * message boxes, then compares the host's steps with those the outcome calls for. When the
 * password passes or none is set, the steps run from busy through loading, create, exec, idle and
 * destroy to reload. A refusal or Cancel gives only busy and idle. The result tells whether the
 * password stage was passed, not whether a dialog was really shown.
 */
#include "ConfigurationGate.h"
#include "DbError.h"
#include "FakePlatform.h"
#include "FakePrompt.h"
#include "MasterPassword.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The window's side, recorded in order.
class FakeHost : public ConfigurationHost
{
public:
    QStringList steps;
    bool busy = false;
    // Both snapshots are taken inside execDialog(), because the live flags are back to false by
    // the time open() returns.
    bool busyWhileShown = false;
    bool loadingWhileShown = false;
    bool loading = false;
    bool failCreate = false;

    void setListBusy(bool b) override
    {
        busy = b;
        steps << (b ? u"busy"_s : u"idle"_s);
    }
    void showLoading() override
    {
        loading = true;
        steps << u"loading"_s;
    }
    // Records no step, so the lists of steps say nothing about when the loading text goes. The
    // flag and its snapshot check that instead.
    void clearLoading() override { loading = false; }
    void createDialog() override
    {
        // The step is noted before the throw, so a failed creation still shows as "create".
        steps << u"create"_s;
        if (failCreate)
            throw DbError(u"FAXCF holds no configuration record."_s);
    }
    void execDialog() override
    {
        busyWhileShown = busy;
        loadingWhileShown = loading;
        steps << u"exec"_s;
    }
    void destroyDialog() override { steps << u"destroy"_s; }
    void reload() override { steps << u"reload"_s; }
};

} // namespace

// The configuration gate: who gets past the master password, what is shown
// on the way, and that every opening ends in the reload.
class TestConfigurationGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opens_data()
    {
        QTest::addColumn<QString>("password"); // the master password set; empty: none
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QStringList>("errors");

        const QStringList none;
        const QStringList refused{ConfigurationGate::refusedText()};
        QTest::newRow("no master password: opens without asking")
            << QString() << false << QString() << false << true << none;
        QTest::newRow("the password typed as set")
            << u"Secret7"_s << false << u"Secret7"_s << true << true << none;
        QTest::newRow("other letter case refused")
            << u"Secret7"_s << false << u"secret7"_s << true << false << refused;
        QTest::newRow("a prefix refused") << u"Secret7"_s << false << u"Secret"_s << true << false << refused;
        QTest::newRow("nothing typed refused")
            << u"Secret7"_s << false << QString() << true << false << refused;
        // The text typed is blank as in the row above, and only the cancel flag differs: a blank
        // answer is refused with a message, Cancel ends quietly.
        QTest::newRow("Cancel: nothing opens, nothing shown")
            << u"Secret7"_s << true << QString() << true << false << none;
        QTest::newRow("25 characters, all compared")
            << u"abcdefghijklmnopqrstuvwxy"_s << false << u"abcdefghijklmnopqrstuvwxy"_s << true << true
            << none;
        // Only the 25th character differs, y against Y, so a comparison that stopped early or
        // ignored case would let it in.
        QTest::newRow("25 characters, the last differs")
            << u"abcdefghijklmnopqrstuvwxy"_s << false << u"abcdefghijklmnopqrstuvwxY"_s << true << false
            << refused;
    }
    void opens()
    {
        QFETCH(QString, password);
        QFETCH(bool, cancel);
        QFETCH(QString, typed);
        QFETCH(bool, asked);
        QFETCH(bool, opened);
        QFETCH(QStringList, errors);

        const ScrambleKey key;
        FakePrompt prompt;
        // An answer left unset stands for Cancel. Setting it to an empty string is a different
        // case, OK with nothing typed.
        if (!cancel)
            prompt.answer = typed;
        FakeMessageBoxes boxes;
        FakeHost host;
        ConfigurationGate gate(prompt, boxes);
        const QString stored = password.isEmpty() ? QString() : MasterPassword::scramble(password, key);
        QCOMPARE(gate.open(host, stored, key), opened);
        QCOMPARE(prompt.asked, asked ? 1 : 0);
        QCOMPARE(boxes.texts(MessageBoxes::Kind::Error), errors);
        // The total equals the number of errors, so no box of another kind came up unnoticed.
        QCOMPARE(boxes.calls.size(), errors.size());
        QVERIFY(!host.busy);
        if (opened) {
            QCOMPARE(host.steps, (QStringList{u"busy"_s, u"loading"_s, u"create"_s, u"exec"_s, u"idle"_s,
                                              u"destroy"_s, u"reload"_s}));
            // The list has to be busy while the dialog is open, and the loading text gone before
            // it appears.
            QVERIFY(host.busyWhileShown);
            QVERIFY(!host.loadingWhileShown);
        } else {
            // No reload: start-up's question is not asked again.
            QCOMPARE(host.steps, (QStringList{u"busy"_s, u"idle"_s}));
        }
        QVERIFY(!host.loading);
    }

    // With an empty stored form the gate asks nothing, so the failing createDialog() is the only
    // thing that can go wrong here.
    void aDialogThatCannotBeCreatedStillEndsInTheReload()
    {
        const ScrambleKey key;
        FakePrompt prompt;
        FakeMessageBoxes boxes;
        FakeHost host;
        host.failCreate = true;
        ConfigurationGate gate(prompt, boxes);
        // The exception does not leave open(): its text ends up in an error box, and the result is
        // still true because the password stage was passed.
        QVERIFY(gate.open(host, QString(), key));
        // Only "exec" is missing compared with a normal opening. destroyDialog() is called even
        // though no dialog came into being, so a host has to accept that.
        QCOMPARE(host.steps,
                 (QStringList{u"busy"_s, u"loading"_s, u"create"_s, u"idle"_s, u"destroy"_s, u"reload"_s}));
        QCOMPARE(boxes.texts(MessageBoxes::Kind::Error),
                 QStringList{u"FAXCF holds no configuration record."_s});
        QVERIFY(!host.busy);
        QVERIFY(!host.loading);
    }
};

QTEST_GUILESS_MAIN(TestConfigurationGate)
#include "TestConfigurationGate.moc"
