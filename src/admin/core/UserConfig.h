#pragma once

#include "FileDialogs.h"
#include "Settings.h"

#include <QString>

#include <memory>

class Database;
class MessageBoxes;
class Sound;
class Table;

// The dispatcher's own options, as the user options dialog edits them: the
// six sample colours, the three check boxes and the WAV file of his
// personnel record (FAXEE), found by his whole login name and created with
// the list colours in force when he has none.
//
// Guarantees:
// - Only the record whose SHORTN is the whole login is his; one whose login
//   merely begins with it belongs to someone else and is never written.
// - Nothing is written without passing the colour check, and a refused write
//   (a record lock held by another workstation) writes nothing, shows the
//   engine's message and leaves the list window's values as they were.
// - After a save the list colours in force and the options held for the run
//   are the values written; Play changes only the sound file held for the run.
class UserConfig
{
public:
    using Sample = ListColours::Sample;
    using Part = ListColours::Part;
    enum class SaveResult
    {
        Saved,
        SameColours,
        Failed
    };

    // The values shown in the dialog.
    struct Values
    {
        ListColours colours;
        bool useWav = false;
        bool hideDeleted = false;
        bool markNew = false;
        QString wavFile;
        bool operator==(const Values&) const = default;
    };

    // coloursInForce and options are the list window's, changed by Save and
    // Play for the rest of the run.
    UserConfig(Database& db, QString login, ListColours& coloursInForce, UserOptions& options,
               MessageBoxes& boxes, Sound& sound);
    ~UserConfig();

    // Opens FAXEE and reads the dispatcher's record, creating it when it is
    // missing. Throws DbError (the engine's message) when the table cannot
    // be read or the new record cannot be written, and for a login wider than
    // the record's field, whose record could never be found again.
    void load();
    // True when load() had to create the record.
    bool created() const { return m_created; }

    QString caption() const;

    Values& values() { return m_values; }
    const Values& values() const { return m_values; }
    qint64 colour(Sample sample, Part part) const;
    void setColour(Sample sample, Part part, qint64 colourNumber);

    // The WAV edit and Play are enabled exactly while the sound is on.
    bool wavEnabled() const { return m_values.useWav; }

    // The open dialog for the WAV file: it starts in the folder of the file
    // named, when that file exists, else in the user's home directory.
    FileDialogs::OpenRequest wavRequest() const;

    // A file chosen in the open dialog: false, after an error box, when its
    // path is wider than the record's field and would be written cut.
    bool acceptWavFile(const QString& path);
    int wavFileWidth() const { return m_wavWidth; }

    // Plays the named file as new faxes are announced, and makes it the
    // sound of new faxes for the rest of the run. Nothing when the name is
    // empty.
    void play();

    // Checks the colours and writes the record; the list window's values
    // follow a write.
    SaveResult save();
    // The rule of Exit and the close button: a change of colours is saved
    // first; the check boxes or the WAV file alone are not. The dialog
    // closes whatever this returns (the save's result, or Saved when
    // nothing needed writing).
    SaveResult exit();
    bool coloursChanged() const { return !(m_values.colours == m_coloursInForce); }

    static constexpr int kOptionsWavLength = 80; // what the options held for the run keep of the name
    static constexpr int kCaptionLength = 50;

    static QString sameColoursText()
    {
        return QStringLiteral("Error. Background and Font color are the same!");
    }
    static QString captionPrefix() { return QStringLiteral("Dorvex Configuration for "); }
    static QString wavDialogTitle() { return QStringLiteral("Select WAV File"); }
    static QString loginTooLongText(const QString& login, int width);
    static QString wavTooLongText(int width);

private:
    bool findRecord();
    void writeRecord(); // at the current record, in edit or append state

    Database& m_db;
    QString m_login;
    ListColours& m_coloursInForce;
    UserOptions& m_options;
    MessageBoxes& m_boxes;
    Sound& m_sound;
    std::unique_ptr<Table> m_table;
    Values m_values;
    bool m_created = false;
    int m_wavWidth = 200;
};
