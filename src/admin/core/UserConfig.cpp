/*
 * Holds one user's colours, sound and list options while they are edited, backed by the FAXEE
 * record of that login. load() finds the record or creates it, and the setters change m_values
 * alone. save() writes the record and only then copies the values to the colours in force and the
 * running options, so a failed post leaves those as they were; play() is the exception and sets
 * the options' WAV path at once. load() has to come first, since the other steps rely on the table
 * and the field width it sets.
 */
#include "UserConfig.h"

#include "Database.h"
#include "DbError.h"
#include "Engine.h"
#include "MessageBoxes.h"
#include "Sound.h"
#include "Table.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

UserConfig::UserConfig(Database& db, QString login, ListColours& coloursInForce, UserOptions& options,
                       MessageBoxes& boxes, Sound& sound)
    : m_db(db), m_login(std::move(login)), m_coloursInForce(coloursInForce), m_options(options),
      m_boxes(boxes), m_sound(sound)
{
}

UserConfig::~UserConfig() = default;

QString UserConfig::loginTooLongText(const QString& login, int width)
{
    return u"Error. The login name %1 is longer than the %2 characters of a personnel record."_s.arg(login)
        .arg(width);
}

QString UserConfig::wavTooLongText(int width)
{
    return u"Error. The path of the WAV file is longer than %1 characters."_s.arg(width);
}

bool UserConfig::acceptWavFile(const QString& path)
{
    // The limit is the width of WAVFILE as load() read it; a path of exactly that length passes.
    if (path.size() <= m_wavWidth)
        return true;
    m_boxes.error(wavTooLongText(m_wavWidth));
    return false;
}

bool UserConfig::findRecord()
{
    // A seek finds the first login that begins with the name; only the
    // whole name is the dispatcher's own.
    m_table->first();
    if (!m_table->seek(m_login))
        return false;
    do {
        const QString key = m_table->text(u"SHORTN"_s);
        if (key == m_login)
            return true;
        // Keys sharing a prefix lie together in tag order, so the first one without it ends the
        // walk. For "AL", a seek that lands on "ALAN" goes on past "ALBERT" and gives up at "BEN".
        if (!key.startsWith(m_login))
            return false;
    } while (m_table->next());
    return false;
}

void UserConfig::load()
{
    m_table = std::make_unique<Table>(m_db, u"FAXEE"_s, u"FaxEE"_s);
    m_table->open();
    m_table->selectTag(u"SHORTN"_s);
    // A login cut to the field would be another name: its record could
    // never be found, and each opening would add one more.
    const int width = m_table->field(u"SHORTN"_s).def().width;
    // Checked before findRecord(), so a refused login appends nothing. A width of 0 sets no limit.
    if (width > 0 && m_login.size() > width)
        throw DbError(loginTooLongText(m_login, width));
    m_wavWidth = m_table->field(u"WAVFILE"_s).def().width;

    if (findRecord()) {
        Values& v = m_values;
        v.colours = m_coloursInForce;
        if (m_table->field(u"NFCOLOR"_s).asInteger() != 0)
            v.colours = ListColours::read(*m_table);
        // Shown from the record whatever its colours, as start-up reads the
        // sound from it: a save then keeps what the dispatcher has.
        v.useWav = m_table->field(u"USEWAV"_s).asBoolean();
        v.hideDeleted = m_table->field(u"HIDEDEL"_s).asBoolean();
        v.markNew = m_table->field(u"MARKNEW"_s).asBoolean();
        v.wavFile = m_table->text(u"WAVFILE"_s);
        return;
    }

    // The defaults have to be in m_values before writeRecord() runs, because it fills the new
    // record from there. Starting from the colours in force means that creating the record changes
    // no colours on screen.
    m_values = Values{m_coloursInForce, true, false, false, QString()};
    m_table->append();
    m_table->field(u"STATUS"_s).setString(u"I"_s);
    m_table->field(u"REMOTE"_s).setString(QString());
    try {
        writeRecord();
        m_table->post();
    } catch (const DbError&) {
        m_table->cancel();
        throw;
    }
    m_created = true;
    // Looks the new record up by its login, so that the cursor stands on it for a later save().
    findRecord();
}

QString UserConfig::caption() const
{
    return (captionPrefix() + m_login).left(kCaptionLength);
}

qint64 UserConfig::colour(Sample sample, Part part) const
{
    return m_values.colours.at(sample, part);
}

void UserConfig::setColour(Sample sample, Part part, qint64 colourNumber)
{
    m_values.colours.at(sample, part) = colourNumber;
}

FileDialogs::OpenRequest UserConfig::wavRequest() const
{
    FileDialogs::OpenRequest request;
    request.title = wavDialogTitle();
    request.filter = u"WAV Files (*.wav)"_s;
    request.defaultSuffix = u"wav"_s;
    const QFileInfo named(m_values.wavFile);
    // A path that no longer names an existing file, or names a folder, opens the dialog in the
    // home folder.
    request.folder = !m_values.wavFile.isEmpty() && named.isFile() ? named.absolutePath() : QDir::homePath();
    return request;
}

void UserConfig::play()
{
    if (m_values.wavFile.isEmpty())
        return;
    // The path is cut just as save() cuts it for the options, so the trial plays what a new fax
    // would play; m_values keeps the full path.
    m_options.wavFile = m_values.wavFile.left(kOptionsWavLength);
    // As new faxes are announced: the file, or the speaker when it cannot play.
    if (!m_sound.playFile(m_options.wavFile))
        m_sound.speakerBeep();
}

// Serves both the new record in load() and the existing one in save(); the caller must have put
// the table into insert or edit state.
void UserConfig::writeRecord()
{
    m_table->field(u"SHORTN"_s).setString(m_login);
    m_values.colours.write(*m_table);
    m_table->field(u"USEWAV"_s).setBoolean(m_values.useWav);
    m_table->field(u"HIDEDEL"_s).setBoolean(m_values.hideDeleted);
    m_table->field(u"WAVFILE"_s).setString(m_values.wavFile);
    m_table->field(u"MARKNEW"_s).setBoolean(m_values.markNew);
}

UserConfig::SaveResult UserConfig::save()
{
    // Text in the colour of its background cannot be read, so one such sample stops the save
    // before the record is touched.
    for (Sample s : {Sample::New, Sample::Routed, Sample::Deleted}) {
        if (colour(s, Part::Background) == colour(s, Part::Font)) {
            m_boxes.error(sameColoursText());
            return SaveResult::SameColours;
        }
    }
    try {
        if (m_table->state() == Table::State::Browse)
            m_table->edit();
        writeRecord();
        m_table->post();
    } catch (const DbError& e) {
        // The error may come from edit() itself, with no edit open to cancel, so the state is
        // asked first.
        if (m_table->state() == Table::State::Edit || m_table->state() == Table::State::Insert)
            m_table->cancel();
        m_db.engine().setErrorCode(0);
        m_boxes.error(e.message());
        return SaveResult::Failed;
    }
    m_coloursInForce = m_values.colours;
    m_options.useWav = m_values.useWav;
    m_options.wavFile = m_values.wavFile.left(kOptionsWavLength);
    // What a reload would make of the record: a new-fax background of 0
    // counts as no colours of his own.
    m_options.hasColours = m_values.colours.newBack != 0;
    m_options.colours = m_values.colours;
    return SaveResult::Saved;
}

UserConfig::SaveResult UserConfig::exit()
{
    // Saved also stands for nothing having needed a write; a refusal or failure in save() reaches
    // the caller unchanged.
    return coloursChanged() ? save() : SaveResult::Saved;
}
