/*
 * Checks what follows when the configuration dialog closes: the settings are read again, and the
 * question about an incomplete configuration comes up when it should. GateUi plays both the
 * start-up screen and the dialog's host, so one object takes the calls from Startup and from
 * ConfigurationGate and does the edit a test has given it. Answers to message boxes are queued
 * beforehand and used in order, so a test must list them in the order the questions come. One test
 * opens the dialog as the list window does, the other lets start-up open it.
 */
#include "ConfigEditor.h"
#include "ConfigurationGate.h"
#include "FakePlatform.h"
#include "FakePrompt.h"
#include "InitFile.h"
#include "MasterPassword.h"
#include "Startup.h"
#include "Table.h"
#include "TestDb.h"

#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The configuration opened through the gate with a dialog that makes the
// given edit and saves; the reload after it is start-up's own, or the given
// one for the list window's button.
class GateUi : public StartupUi, public ConfigurationHost
{
public:
    GateUi(FakeMessageBoxes& boxes, FakePrompt& prompt) : m_boxes(boxes), m_prompt(prompt) {}

    // Done on each run of the dialog, between loading and saving. It may be left empty.
    std::function<void(ConfigEditor&)> edit;
    std::function<void()> reloadStep;
    int dialogs = 0;
    // Not owned. It must be set before open(), either by runConfiguration() or, when start-up had
    // no need of the dialog, by the test.
    ConsoleSession* session = nullptr;

    // StartupUi
    bool editInitFile() override { return false; }
    void showStatus(const QString&) override {}
    void closeStatus() override {}
    bool runConfiguration(ConsoleSession& s) override
    {
        session = &s;
        // No reload step is passed, so reload() does nothing here and reading the settings again
        // is left to Startup.
        return open({});
    }

    bool open(std::function<void()> reload)
    {
        // Stored before the gate opens, because the gate calls reload() back on this object.
        reloadStep = std::move(reload);
        ConfigurationGate gate(m_prompt, m_boxes);
        // The key is the one addConfig() scrambles with; with another the right password would not
        // match.
        return gate.open(*this, session->settings.masterPassword, ScrambleKey());
    }

    // ConfigurationHost
    void setListBusy(bool) override {}
    void showLoading() override {}
    void clearLoading() override {}
    void createDialog() override
    {
        m_editor = std::make_unique<ConfigEditor>(*session->db, ScrambleKey());
        m_editor->load();
    }
    void execDialog() override
    {
        // Counted when the dialog runs, so a cancelled or wrong password leaves it at 0.
        ++dialogs;
        if (edit)
            edit(*m_editor);
        // Asks "Save Changes?" through the message boxes and so uses up one queued answer.
        m_editor->save(m_boxes);
    }
    void destroyDialog() override { m_editor.reset(); }
    void reload() override
    {
        // Calling an empty std::function throws, and during start-up the step is empty.
        if (reloadStep)
            reloadStep();
    }

private:
    FakeMessageBoxes& m_boxes;
    FakePrompt& m_prompt;
    std::unique_ptr<ConfigEditor> m_editor;
};

} // namespace

// The reload after the configuration closes, with start-up's check for an
// incomplete configuration, once per engine.
class TestConfigurationReload : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    // Kept for all tests and rows, unlike the database, so addConfig() has to write the start-up
    // file again each time to name the current one.
    QTemporaryDir m_programDir;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    FakeNetworkDrives m_drives;
    FakeUserName m_user{u"JSMITH"_s};
    FakePrompt m_prompt;

    void addConfig(bool complete, const QString& password)
    {
        Table cf(m_t->db(), u"FAXCF"_s);
        cf.open();
        cf.append();
        // An incomplete configuration lacks the unit and the login; the fax path is set in both
        // cases.
        if (complete) {
            cf.field(u"FAXUNIT"_s).setString(u"UNIT1"_s);
            cf.field(u"FAXLOGIN"_s).setString(u"LOGIN1"_s);
        }
        cf.field(u"FAXPATH"_s).setString(m_programDir.path() + u"/FAXES"_s);
        // Without a password MPASS stays unset, and the gate then opens without prompting.
        if (!password.isEmpty())
            cf.field(u"MPASS"_s).setString(MasterPassword::scramble(password, ScrambleKey()));
        QVERIFY(cf.post());
        const QString path =
            TestDb::usePostgres() ? u"/"_s + m_t->db().serverDatabaseName() : m_t->dataPath();
        QVERIFY(InitFile::write(m_programDir.path(), path, m_t->serverId(), nullptr));
    }
    int questions() const
    {
        // Counts only the completeness question, since other messages may have been shown as well.
        return m_boxes.texts(MessageBoxes::Kind::Information).count(Startup::incompleteText());
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_boxes = FakeMessageBoxes();
        m_prompt = FakePrompt();
    }
    void cleanup() { m_t.reset(); }

    // After a save that empties FAXPATH the completeness question follows
    // at once; its Cancel ends the program.
    void anEmptiedFaxPathAsksAtOnce()
    {
        addConfig(true, {});
        GateUi ui(m_boxes, m_prompt);
        Startup startup(ui, m_boxes, m_sound, m_drives, m_user);
        auto session = startup.start(m_programDir.path(), {});
        QVERIFY(session);
        QCOMPARE(questions(), 0);
        // The configuration was complete, so start-up never called runConfiguration() and the
        // session is still unset.
        ui.session = session.get();
        ui.edit = [](ConfigEditor& e) { e.setValue(u"FAXPATH"_s, QString()); };
        // Starts as true, so finding it false proves that the reload ran and returned false.
        bool goesOn = true;
        // Yes goes to "Save Changes?" and Cancel to the completeness question that the reload then
        // asks.
        m_boxes.answers = {MessageBoxes::Answer::Yes, MessageBoxes::Answer::Cancel};
        QVERIFY(ui.open([&] { goesOn = startup.loadSystemSettings(*session); }));
        QCOMPARE(questions(), 1);
        QVERIFY(!goesOn);
        // The emptied path is in the session even though the question was cancelled.
        QVERIFY(session->settings.faxPath.isEmpty());
    }

    void theQuestionAtStartUp_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("complete");

        QTest::newRow("Cancel in the password dialog: goes on incomplete, not asked again")
            << u"Secret7"_s << true << QString() << 0 << 1 << false;
        // Differs from the stored password only in case, so the comparison must be case-sensitive.
        QTest::newRow("a wrong password: goes on incomplete, not asked again")
            << u"Secret7"_s << false << u"SECRET7"_s << 0 << 1 << false;
        QTest::newRow("the right password: the dialog completes it")
            << u"Secret7"_s << false << u"Secret7"_s << 1 << 1 << true;
        QTest::newRow("no master password: the dialog completes it")
            << QString() << false << QString() << 1 << 1 << true;
    }
    void theQuestionAtStartUp()
    {
        QFETCH(QString, password);
        QFETCH(bool, cancel);
        QFETCH(QString, typed);
        QFETCH(int, dialogs);
        QFETCH(int, asked);
        QFETCH(bool, complete);
        addConfig(false, password);
        // When the answer is left unset, the prompt acts as cancelled, which is not the same as
        // typing an empty password.
        if (!cancel)
            m_prompt.answer = typed;
        GateUi ui(m_boxes, m_prompt);
        // Fills exactly the two fields that addConfig(false, ...) leaves out.
        ui.edit = [](ConfigEditor& e) {
            e.setValue(u"FAXUNIT"_s, u"UNIT1"_s);
            e.setValue(u"FAXLOGIN"_s, u"LOGIN1"_s);
        };
        // OK to the question; then Yes to "Save Changes?"; a second
        // question would be cancelled and end the start.
        m_boxes.answers = {MessageBoxes::Answer::Ok, MessageBoxes::Answer::Yes, MessageBoxes::Answer::Cancel};
        Startup startup(ui, m_boxes, m_sound, m_drives, m_user);
        auto session = startup.start(m_programDir.path(), {});
        QVERIFY(session);
        QCOMPARE(ui.dialogs, dialogs);
        QCOMPARE(questions(), asked);
        QCOMPARE(m_prompt.asked, password.isEmpty() ? 0 : 1);
        // The unit reaches the session only if the settings were read again after the dialog
        // saved.
        QCOMPARE(!session->settings.faxUnit.isEmpty(), complete);
        // A refusal is shown only for a password that was typed and is wrong. Cancel passes
        // silently, and without a master password both texts are empty and count as equal.
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), !cancel && typed != password
                                                               ? QStringList{ConfigurationGate::refusedText()}
                                                               : QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestConfigurationReload)
#include "TestConfigurationReload.moc"
