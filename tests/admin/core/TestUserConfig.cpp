/*
 * Checks how a dispatcher's personnel record in FAXEE is found or made, shown, edited and saved,
 * and which of its values reach the list window. Before each test or data row, init() makes a new
 * database and new fakes; the test then builds a UserConfig over m_inForce and m_options, calls
 * load(), changes something and ends with save(), exit() or play(). The outcome is read in three
 * places: the record through a separate Table object, the two members that UserConfig changes in
 * place, and the calls the fakes recorded. The last two tests hold a lock on a second connection
 * to see what a refused write leaves behind.
 */
#include "FakePlatform.h"
#include "SettingsLoader.h"
#include "Table.h"
#include "TestDb.h"
#include "UserConfig.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Sample = UserConfig::Sample;
using Part = UserConfig::Part;
using SaveResult = UserConfig::SaveResult;

namespace {

// The colours in force in the list window: none of them the built-in defaults.
ListColours inForce()
{
    // All six values differ from each other and from ownColours(), so a comparison fails if two
    // fields are swapped or the wrong set is taken.
    return {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0x0D0E0F, 0xF0F0F0};
}
ListColours ownColours()
{
    return {0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666};
}

// A personnel record as stored.
struct Stored
{
    // STATUS and REMOTE are not options of the dialog. They are kept here so that a save which
    // disturbs them is noticed.
    QString status;
    QString remote;
    ListColours colours;
    bool useWav = false;
    bool hideDeleted = false;
    bool markNew = false;
    QString wavFile;
    // Compares field by field, so one QCOMPARE covers the whole record. A field added to the
    // struct is included by itself, but stored() must then fill it.
    bool operator==(const Stored&) const = default;
};

// The order is shared with asList() and with the pointer array in stored(), which are matched to
// these names by index alone. Changing one of the three means changing all of them.
const char* const kColourFields[] = {"NFCOLOR", "NFFONT", "RFCOLOR", "RFFONT", "DFCOLOR", "DFFONT"};

// Follows kColourFields: index 2, for example, is dispatchedBack and belongs to RFCOLOR.
QList<qint64> asList(const ListColours& c)
{
    return {c.newBack, c.newText, c.dispatchedBack, c.dispatchedText, c.deletedBack, c.deletedText};
}

} // namespace

// The data tables keep their cells as meta-type values, and these two types are used as columns.
Q_DECLARE_METATYPE(ListColours)
Q_DECLARE_METATYPE(UserConfig::SaveResult)

// The user options' reading and writing of the dispatcher's personnel
// record, and what the list window takes from them, on both engines.
class TestUserConfig : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    // UserConfig works on this object and on m_options directly, not on copies. As members of the
    // test class they outlive every dialog made in a test.
    ListColours m_inForce;
    UserOptions m_options;

    // Nothing is read yet: the caller sets m_inForce and m_options as the case needs and then
    // calls load() itself.
    std::unique_ptr<UserConfig> makeConfig(const QString& login = u"DISPATCH"_s)
    {
        return std::make_unique<UserConfig>(m_t->db(), login, m_inForce, m_options, m_boxes, m_sound);
    }

    // Stores a record as if it had been there before the dialog opened. The login goes in as
    // given, so a test can also add somebody else's.
    void addRecord(const QString& login, const ListColours& colours, bool useWav, const QString& wav,
                   bool hideDeleted = false, bool markNew = false)
    {
        Table ee(m_t->db(), u"FAXEE"_s);
        ee.open();
        ee.append();
        ee.field(u"SHORTN"_s).setString(login);
        ee.field(u"STATUS"_s).setString(u"O"_s);
        ee.field(u"REMOTE"_s).setString(u"someone@example.com"_s);
        const QList<qint64> c = asList(colours);
        for (int i = 0; i < 6; ++i)
            ee.field(QString::fromLatin1(kColourFields[i])).setInteger(c[i]);
        ee.field(u"USEWAV"_s).setBoolean(useWav);
        ee.field(u"WAVFILE"_s).setString(wav);
        ee.field(u"HIDEDEL"_s).setBoolean(hideDeleted);
        ee.field(u"MARKNEW"_s).setBoolean(markNew);
        QVERIFY(ee.post());
    }

    // Every record with exactly this login, read through a table object of its own.
    QList<Stored> stored(const QString& login)
    {
        QList<Stored> result;
        Table ee(m_t->db(), u"FAXEE"_s);
        ee.open();
        for (bool on = ee.first(); on; on = ee.next()) {
            // Compared in full, so a record for DISP or DISPATCH1 is not taken for DISPATCH. The
            // list may be empty or hold several, which lets a test notice a duplicate; callers
            // that want one use value(0), which gives a default Stored when there is none.
            if (ee.text(u"SHORTN"_s) != login)
                continue;
            Stored s;
            s.status = ee.text(u"STATUS"_s);
            s.remote = ee.text(u"REMOTE"_s);
            // Pointers into s let the loop below fill the six colours by index. They must stand in
            // the order of kColourFields.
            qint64* c[] = {&s.colours.newBack,        &s.colours.newText,     &s.colours.dispatchedBack,
                           &s.colours.dispatchedText, &s.colours.deletedBack, &s.colours.deletedText};
            for (int i = 0; i < 6; ++i)
                *c[i] = ee.field(QString::fromLatin1(kColourFields[i])).asInteger();
            s.useWav = ee.field(u"USEWAV"_s).asBoolean();
            s.hideDeleted = ee.field(u"HIDEDEL"_s).asBoolean();
            s.markNew = ee.field(u"MARKNEW"_s).asBoolean();
            s.wavFile = ee.text(u"WAVFILE"_s);
            result.append(s);
        }
        return result;
    }
    // Counts the records of all logins, so it also shows a record added under an unexpected name.
    int recordCount()
    {
        Table ee(m_t->db(), u"FAXEE"_s);
        ee.open();
        int n = 0;
        for (bool on = ee.first(); on; on = ee.next())
            ++n;
        return n;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        // QTest calls init() before every data row, so calls recorded in one row are not counted
        // in the next.
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
        m_inForce = inForce();
        m_options = UserOptions();
        // These stand for what the program runs with before the dialog opens. The file name
        // differs from the /sounds/own.wav of the stored records, so a test can tell whether the
        // options were replaced or left alone.
        m_options.useWav = true;
        m_options.wavFile = u"/sounds/before.wav"_s;
    }
    void cleanup()
    {
        m_t.reset();
        // The lock tests close their raw connections but leave the names registered. Removing them
        // here lets the next row use the same name, and by now the test's own database and query
        // objects are gone, as removeDatabase() requires.
        for (const QString& name : QSqlDatabase::connectionNames()) {
            if (name.startsWith(u"raw"_s))
                QSqlDatabase::removeDatabase(name);
        }
    }

    // Which record the dialog edits and what it shows of it.
    void load_data()
    {
        QTest::addColumn<QString>("existingLogin"); // empty: no record at all
        QTest::addColumn<ListColours>("existingColours");
        QTest::addColumn<bool>("created");
        QTest::addColumn<ListColours>("shownColours");
        QTest::addColumn<bool>("shownUseWav");
        QTest::addColumn<QString>("shownWav");

        // Only the new-fax background is 0; the other five keep their defaults. The row using it
        // expects all six colours in force, so a 0 there sets aside the whole stored set and not
        // just that one colour.
        ListColours none;
        none.newBack = 0;
        QTest::newRow("no record: one is made with the colours in force, sound on")
            << QString() << ListColours() << true << inForce() << true << QString();
        QTest::newRow("his own colours")
            << u"DISPATCH"_s << ownColours() << false << ownColours() << false << u"/sounds/own.wav"_s;
        QTest::newRow("NFCOLOR 0: the colours in force, the sound as stored")
            << u"DISPATCH"_s << none << false << inForce() << false << u"/sounds/own.wav"_s;
        // DISPATCH1 starts with DISPATCH, so a search that accepts a partial key would stop at it
        // and edit another user's record.
        QTest::newRow("only a longer login begins with his: a record of his own is made")
            << u"DISPATCH1"_s << ownColours() << true << inForce() << true << QString();
        QTest::newRow("a shorter login that his begins with is someone else")
            << u"DISP"_s << ownColours() << true << inForce() << true << QString();
    }
    void load()
    {
        QFETCH(QString, existingLogin);
        QFETCH(ListColours, existingColours);
        QFETCH(bool, created);
        QFETCH(ListColours, shownColours);
        QFETCH(bool, shownUseWav);
        QFETCH(QString, shownWav);
        // The record gets both hideDeleted and markNew set, while a newly made one has both off.
        // That is why the checks below can expect !created for each.
        if (!existingLogin.isEmpty())
            addRecord(existingLogin, existingColours, false, u"/sounds/own.wav"_s, true, true);
        // Taken before load() to show later that the other login's record was not touched. In the
        // row without a record the login is empty and both lists are empty.
        const QList<Stored> other = stored(existingLogin);

        auto config = makeConfig();
        config->load();
        QCOMPARE(config->created(), created);
        QCOMPARE(config->values().colours, shownColours);
        QCOMPARE(config->values().useWav, shownUseWav);
        QCOMPARE(config->values().hideDeleted, !created);
        QCOMPARE(config->values().markNew, !created);
        QCOMPARE(config->values().wavFile, shownWav);
        QCOMPARE(config->wavEnabled(), shownUseWav);
        QCOMPARE(config->caption(), u"Dorvex Configuration for DISPATCH"_s);
        QVERIFY(m_boxes.calls.isEmpty());

        // Exactly one record must carry his login, whether it was found or just made.
        const QList<Stored> his = stored(u"DISPATCH"_s);
        QCOMPARE(his.size(), 1);
        if (created) {
            // A made record takes its colours from the ones in force, has the sound on, and leaves
            // the two list options off and the WAV name empty.
            const Stored expected{u"I"_s, QString(), inForce(), true, false, false, QString()};
            QCOMPARE(his.first(), expected);
            // Written at once, before any Save.
            QCOMPARE(recordCount(), existingLogin.isEmpty() ? 1 : 2);
            // Making his own record must leave the similar login's record as it was, field for
            // field.
            QCOMPARE(stored(existingLogin), other);
        }
        // A second opening finds the record made by the first.
        config.reset();
        // created() tells about this object's own load(), so it is false here even where the first
        // dialog made the record.
        auto again = makeConfig();
        again->load();
        QVERIFY(!again->created());
        QCOMPARE(stored(u"DISPATCH"_s).size(), 1);
    }

    void caption_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("caption");
        QTest::newRow("short login") << u"JSMITH"_s << u"Dorvex Configuration for JSMITH"_s;
        // The text before the login has 25 characters, so this login brings the caption to exactly
        // 50 and left(50) takes nothing away.
        QTest::newRow("25 characters: 50 in all")
            << u"ABCDEFGHIJKLMNOPQRSTUVWXY"_s
            << u"Dorvex Configuration for ABCDEFGHIJKLMNOPQRSTUVWXY"_s.left(50);
    }
    void caption()
    {
        QFETCH(QString, login);
        QFETCH(QString, caption);
        // The caption needs only the login. load() is left out because it would refuse one of 25
        // characters as too wide for SHORTN.
        QCOMPARE(makeConfig(login)->caption(), caption);
        // This looks at the expected text, but the comparison above has passed, so the bound holds
        // for the real caption as well.
        QCOMPARE(caption.size() <= 50, true);
    }

    // A login wider than SHORTN could never be found again: each opening
    // would add a record. It is refused before anything is written.
    void loginWiderThanTheField()
    {
        // Sixteen characters, one more than the 15 named in the expected message.
        auto config = makeConfig(u"ABCDEFGHIJKLMNOP"_s);
        try {
            config->load();
            // Reached only when load() returns normally. QFAIL leaves the test at once, so the
            // record count below is not checked in that case.
            QFAIL("a 16-character login got a record");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), UserConfig::loginTooLongText(u"ABCDEFGHIJKLMNOP"_s, 15));
        }
        // The exception alone would not show that the refusal came before the write; the empty
        // table does.
        QCOMPARE(recordCount(), 0);
    }

    // Save and Exit after one change each: what is written, and what the
    // list window holds afterwards.
    void saveAndExit_data()
    {
        QTest::addColumn<bool>("save");      // else Exit
        // -1 can mark "unchanged" because colour numbers are not negative, while 0 could not,
        // being black.
        QTest::addColumn<qint64>("newBack"); // -1: unchanged
        QTest::addColumn<bool>("toggleUseWav");
        QTest::addColumn<QString>("wav"); // empty: unchanged
        QTest::addColumn<SaveResult>("result");
        QTest::addColumn<bool>("written");

        // Exit returns Saved here although nothing was written, so that result does not prove a
        // write. The separate written column says whether one is expected.
        QTest::newRow("Exit after a check box change writes nothing")
            << false << qint64(-1) << true << QString() << SaveResult::Saved << false;
        QTest::newRow("Exit after a WAV file change writes nothing")
            << false << qint64(-1) << false << u"/sounds/other.wav"_s << SaveResult::Saved << false;
        // A changed colour is what makes Exit write. The check box and the file name, which Exit
        // drops in the two rows above, are then stored along with it.
        QTest::newRow("Exit after a colour change writes every option shown")
            << false << qint64(0x00FF00) << true << u"/sounds/other.wav"_s << SaveResult::Saved << true;
        QTest::newRow("Save after a check box change writes it")
            << true << qint64(-1) << true << QString() << SaveResult::Saved << true;
        // The background becomes 0x222222, which is already the font of the new-fax sample. The
        // check box is changed too, to show that the refusal holds back every change and not only
        // the colour.
        QTest::newRow("Save with the background as its font: refused")
            << true << ownColours().newText << true << QString() << SaveResult::SameColours << false;
        QTest::newRow("Exit with the background as its font: refused, closes")
            << false << ownColours().newText << true << QString() << SaveResult::SameColours << false;
    }
    void saveAndExit()
    {
        QFETCH(bool, save);
        QFETCH(qint64, newBack);
        QFETCH(bool, toggleUseWav);
        QFETCH(QString, wav);
        QFETCH(SaveResult, result);
        QFETCH(bool, written);
        addRecord(u"DISPATCH"_s, ownColours(), true, u"/sounds/own.wav"_s);
        m_inForce = ownColours(); // as start-up left them
        const Stored before = stored(u"DISPATCH"_s).value(0);
        // A copy, because a successful save changes m_options itself.
        const UserOptions optionsBefore = m_options;

        auto config = makeConfig();
        config->load();
        if (newBack >= 0)
            config->setColour(Sample::New, Part::Background, newBack);
        // The stored record has the sound on, so toggling turns it off, which also differs from
        // the value init() put in m_options.
        if (toggleUseWav)
            config->values().useWav = !config->values().useWav;
        if (!wav.isEmpty())
            config->values().wavFile = wav;
        // Copied before the dialog is closed, as the values that a write has to bring into the
        // record and the list window.
        const UserConfig::Values shown = config->values();

        QCOMPARE(save ? config->save() : config->exit(), result);
        const Stored after = stored(u"DISPATCH"_s).value(0);
        if (written) {
            // STATUS and REMOTE are expected from the earlier record: saving the options must not
            // alter them.
            const Stored expected{before.status,     before.remote, shown.colours, shown.useWav,
                                  shown.hideDeleted, shown.markNew, shown.wavFile};
            QCOMPARE(after, expected);
            QCOMPARE(m_inForce, shown.colours);
            QCOMPARE(m_options.useWav, shown.useWav);
            QCOMPARE(m_options.wavFile, shown.wavFile);
        } else {
            QCOMPARE(after, before);
            QCOMPARE(m_inForce, ownColours());
            // Without a write the run keeps /sounds/before.wav, so neither load() nor a dropped
            // edit may put the record's file name into the options.
            QCOMPARE(m_options.useWav, optionsBefore.useWav);
            QCOMPARE(m_options.wavFile, optionsBefore.wavFile);
        }
        if (result == SaveResult::SameColours) {
            // Exit reports the clash with the same single message as Save.
            QCOMPARE(m_boxes.calls.size(), 1);
            QCOMPARE(m_boxes.calls.first().kind, MessageBoxes::Kind::Error);
            QCOMPARE(m_boxes.calls.first().text, u"Error. Background and Font color are the same!"_s);
        } else {
            QVERIFY(m_boxes.calls.isEmpty());
        }
    }

    // Each of the three samples is checked, not only the first.
    void sameColoursInAnySample_data()
    {
        // The column is a plain int, as Sample is not declared as a meta-type; the test casts it
        // back.
        QTest::addColumn<int>("sample");
        QTest::newRow("routed") << int(Sample::Routed);
        QTest::newRow("deleted") << int(Sample::Deleted);
    }
    void sameColoursInAnySample()
    {
        QFETCH(int, sample);
        auto config = makeConfig();
        config->load();
        // Copying the sample's own font colour makes the pair equal whatever colours load() chose.
        const qint64 font = config->colour(Sample(sample), Part::Font);
        config->setColour(Sample(sample), Part::Background, font);
        QCOMPARE(config->save(), SaveResult::SameColours);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{UserConfig::sameColoursText()});
        // load() made this record with the colours in force, and the refused save must leave them
        // there.
        QCOMPARE(stored(u"DISPATCH"_s).value(0).colours, inForce());
    }

    // A new-fax background of black is used at once, but at the next start
    // the user counts as having no colours of his own.
    void blackBackgroundAtTheNextStart()
    {
        auto config = makeConfig();
        config->load();
        // The font stays at 0x405060, so this is not refused as equal colours.
        config->setColour(Sample::New, Part::Background, 0);
        config->values().hideDeleted = true;
        QCOMPARE(config->save(), SaveResult::Saved);
        QCOMPARE(m_inForce.newBack, qint64(0));
        QCOMPARE(stored(u"DISPATCH"_s).value(0).colours.newBack, qint64(0));
        config.reset();

        // The next start: the configuration's colours, not the record's.
        const std::optional<UserOptions> loaded = SettingsLoader::loadUser(m_t->db(), u"DISPATCH"_s);
        QVERIFY(loaded);
        // The stored 0 in NFCOLOR makes the loader report no colours of his own, even though the
        // other five fields are filled.
        QVERIFY(!loaded->hasColours);
        const ListColours systemDefaults;
        // The first dialog left its black background in m_inForce. It is replaced here as a new
        // start would do, or the next dialog would show black again.
        m_inForce = systemDefaults;
        auto next = makeConfig();
        next->load();
        QCOMPARE(next->values().colours, systemDefaults);
        // What was saved with it stays his.
        QVERIFY(next->values().hideDeleted);
        // The record was made by load() with the sound on. Only the colours are set aside at the
        // next start, not the other options.
        QVERIFY(next->values().useWav);
    }

    void play_data()
    {
        QTest::addColumn<QString>("wav");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<int>("speakerBeeps");
        QTest::addColumn<QString>("heldForTheRun");

        // The name has 8 + 90 + 4 = 102 characters. Held to 80, it keeps the folder and 72 of the
        // x's and loses its extension.
        const QString longName = u"/sounds/"_s + QString(90, u'x') + u".wav"_s;
        // With no name play() does nothing at all: no sound, no beep, and the run keeps the file
        // it had.
        QTest::newRow("empty edit: nothing")
            << QString() << true << QStringList() << 0 << u"/sounds/before.wav"_s;
        QTest::newRow("a file: played and heard for new faxes")
            << u"/sounds/new.wav"_s << true << QStringList{u"/sounds/new.wav"_s} << 0 << u"/sounds/new.wav"_s;
        // The name is held for the run even though playing failed; the failure only adds one beep
        // from the speaker.
        QTest::newRow("a file that cannot play: the speaker")
            << u"/sounds/broken.wav"_s << false << QStringList{u"/sounds/broken.wav"_s} << 1
            << u"/sounds/broken.wav"_s;
        QTest::newRow("a name longer than 80 is held to 80")
            << longName << true << QStringList{longName.left(80)} << 0 << longName.left(80);
    }
    void play()
    {
        QFETCH(QString, wav);
        QFETCH(bool, plays);
        QFETCH(QStringList, played);
        QFETCH(int, speakerBeeps);
        QFETCH(QString, heldForTheRun);
        addRecord(u"DISPATCH"_s, ownColours(), true, u"/sounds/own.wav"_s);
        m_inForce = ownColours();
        const Stored before = stored(u"DISPATCH"_s).value(0);
        m_sound.playSucceeds = plays;

        auto config = makeConfig();
        config->load();
        // Set after load(), which would otherwise overwrite it with the record's file name.
        config->values().wavFile = wav;
        config->play();
        QCOMPARE(m_sound.playedFiles, played);
        QCOMPARE(m_sound.speakerBeeps, speakerBeeps);
        QCOMPARE(m_options.wavFile, heldForTheRun);
        // Then Exit: nothing is written, and the sound heard stays the one played.
        QCOMPARE(config->exit(), SaveResult::Saved);
        QCOMPARE(stored(u"DISPATCH"_s).value(0), before);
        QCOMPARE(m_options.wavFile, heldForTheRun);
        QVERIFY(m_options.useWav);
    }

    // A WAV name longer than 80 characters is written whole.
    void longWavNameWrittenWhole()
    {
        // 8 + 150 + 4 = 162 characters. The record gets all of them, while the options for the run
        // get the first 80, so the two differ after this save.
        const QString longName = u"/sounds/"_s + QString(150, u'y') + u".wav"_s;
        auto config = makeConfig();
        config->load();
        config->values().wavFile = longName;
        QCOMPARE(config->save(), SaveResult::Saved);
        QCOMPARE(stored(u"DISPATCH"_s).value(0).wavFile, longName);
        QCOMPARE(m_options.wavFile, longName.left(80));
    }

    void wavRequest_data()
    {
        QTest::addColumn<QString>("named"); // relative to a temporary folder; "-" none
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("inItsFolder");
        QTest::newRow("an existing file: its folder") << u"sub/bell.wav"_s << true << true;
        QTest::newRow("a file that does not exist: home") << u"sub/gone.wav"_s << false << false;
        QTest::newRow("no file named: home") << u"-"_s << false << false;
        // The folder does exist, as every row creates it; false in the exists column only means
        // that no file is made. A check for mere existence would wrongly accept it.
        QTest::newRow("a folder, not a file: home") << u"sub"_s << false << false;
    }
    void wavRequest()
    {
        QFETCH(QString, named);
        QFETCH(bool, exists);
        QFETCH(bool, inItsFolder);
        QTemporaryDir dir;
        // Made in every row, so the missing-file row shows that the choice depends on the file and
        // not on its folder.
        QVERIFY(QDir(dir.path()).mkpath(u"sub"_s));
        if (exists) {
            QFile f(dir.filePath(named));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto config = makeConfig();
        config->load();
        config->values().wavFile = named == u"-"_s ? QString() : dir.filePath(named);
        const FileDialogs::OpenRequest r = config->wavRequest();
        QCOMPARE(r.title, u"Select WAV File"_s);
        QCOMPARE(r.filter, u"WAV Files (*.wav)"_s);
        QCOMPARE(r.defaultSuffix, u"wav"_s);
        QCOMPARE(r.folder, inItsFolder ? dir.filePath(u"sub"_s) : QDir::homePath());
    }

    // Another workstation holds the record's lock while the dialog writes:
    // the engine's message, and the stored record and the list's values
    // stay as they were. Once the lock is free the same dialog saves.
    void lockRefused_data()
    {
        QTest::addColumn<bool>("save"); // else Exit after the colour change
        QTest::newRow("Save") << true;
        QTest::newRow("Exit after a colour change") << false;
    }
    void lockRefused()
    {
        QFETCH(bool, save);
        addRecord(u"DISPATCH"_s, ownColours(), true, u"/sounds/own.wav"_s);
        m_inForce = ownColours();
        const Stored before = stored(u"DISPATCH"_s).value(0);
        auto config = makeConfig();
        config->load();
        // Exit writes only after a colour change, so this is what makes both rows reach the lock.
        // The new font differs from its background, 0x333333, so the save is not stopped earlier
        // by the colour check.
        config->setColour(Sample::Routed, Part::Font, 0x00AA00);
        config->values().markNew = true;

        QSqlDatabase raw = m_t->rawConnection(u"raw1"_s);
        QSqlQuery hold(raw);
        // The table is new and holds only the record added above, so it is record 1.
        QVERIFY(TestDb::holdRecordLock(hold, u"FAXEE"_s, 1));
        QCOMPARE(save ? config->save() : config->exit(), SaveResult::Failed);
        QCOMPARE(m_boxes.calls.size(), 1);
        QCOMPARE(m_boxes.calls.first().kind, MessageBoxes::Kind::Error);
        QCOMPARE(m_boxes.calls.first().text, u"Record lock was unsuccessful, save aborted."_s);
        // The failure has been shown and leaves no error code behind in the engine that could be
        // taken for the result of a later call.
        QCOMPARE(m_t->engine().errorCode(), 0);
        QCOMPARE(m_inForce, ownColours());
        QVERIFY(!m_options.hasColours);
        // Ends the other workstation's transaction and with it the lock. The save further down can
        // succeed only after this.
        QVERIFY(hold.exec(u"ROLLBACK"_s));
        QCOMPARE(stored(u"DISPATCH"_s).value(0), before);

        // Save is used in both rows. The dialog must still hold the edits after the failure, since
        // nothing is set again before this call.
        QCOMPARE(config->save(), SaveResult::Saved);
        QCOMPARE(stored(u"DISPATCH"_s).value(0).colours.dispatchedText, qint64(0x00AA00));
        QVERIFY(stored(u"DISPATCH"_s).value(0).markNew);
        raw.close();
    }

    // The record made for a dispatcher without one meets another
    // workstation's lock on the table: the engine's message comes out of
    // the loading, and no record is left half made.
    void creationRefused()
    {
        QSqlDatabase raw = m_t->rawConnection(u"raw2"_s);
        QSqlQuery hold(raw);
        if (TestDb::usePostgres()) {
            QVERIFY(hold.exec(u"BEGIN"_s));
            // In PostgreSQL this mode conflicts with the lock an INSERT takes but not with plain
            // reading. load() can therefore look for the record and is stopped only when it adds
            // one.
            QVERIFY(hold.exec(u"LOCK TABLE \"FAXEE\" IN SHARE ROW EXCLUSIVE MODE"_s));
        } else {
            // SQLite takes the write lock for the whole database here and still lets other
            // connections read, so load() again fails at the adding.
            QVERIFY(hold.exec(u"BEGIN IMMEDIATE"_s));
        }
        auto config = makeConfig();
        try {
            config->load();
            QFAIL("the record was made through a held lock");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), u"Record lock was unsuccessful, save aborted."_s);
        }
        // The flag must follow the record: a making that failed does not count as created.
        QVERIFY(!config->created());
        QVERIFY(hold.exec(u"ROLLBACK"_s));
        QCOMPARE(recordCount(), 0);
        raw.close();
    }
};

// Runs without a GUI application: the message boxes and sound are fakes, and file dialogs are
// checked only as request values.
QTEST_GUILESS_MAIN(TestUserConfig)
#include "TestUserConfig.moc"
