#include "SettingsLoader.h"

#include "Database.h"
#include "Scrambler.h"
#include "Table.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace SettingsLoader {

namespace {

QString withSeparator(const QString& path)
{
    if (path.isEmpty() || path.endsWith(u'/') || path.endsWith(u'\\'))
        return path;
    return path + u'/';
}

void appendDefaultRecord(Table& t, const QString& dataPath)
{
    t.append();
    t.field(u"FAXUNIT"_s).setString(u"FAX SERVER UNIT NAME"_s);
    t.field(u"FAXLOGIN"_s).setString(u"FAX SERVER LOGIN NAME"_s);
    t.field(u"REFRESH"_s).setInteger(30);
    // The directory names are upper case; the data path keeps its case,
    // which on this system is part of the name.
    t.field(u"FAXPATH"_s).setString(withSeparator(dataPath) + u"FAXES"_s);
    t.field(u"BACKPATH"_s).setString(withSeparator(dataPath) + u"BACKUP"_s);
    for (const char* flag : {"DCTYPE", "DCCLIMAT", "DCSINFO"})
        t.field(QString::fromLatin1(flag)).setBoolean(true);
    ListColours().write(t);
    t.post();
}

} // namespace

int refreshInterval(qint64 seconds)
{
    if (seconds <= 0 || seconds > 30)
        seconds = 30;
    return int(seconds * 1000);
}

SystemLoad loadSystem(Database& db, bool createFaxPath)
{
    // MPASS is scrambled with the site's key: a malformed key setting stops
    // the load here rather than at the password gate.
    ScrambleKey::configured();
    SystemLoad load;
    SystemSettings& s = load.settings;
    Table t(db, u"FAXCF"_s, u"FaxCF"_s);
    t.open();
    t.selectTag(u"FAXUNIT"_s);
    if (!t.first()) {
        appendDefaultRecord(t, db.dataPath());
        load.outcome = Outcome::CreatedDefault;
        return load;
    }
    s.faxPath = withSeparator(t.text(u"FAXPATH"_s));
    s.faxUnit = t.text(u"FAXUNIT"_s).left(48);
    s.faxLogin = t.text(u"FAXLOGIN"_s).left(48);
    s.faxPass = t.text(u"FAXPASS"_s).left(48);
    s.masterPassword = t.text(u"MPASS"_s).left(25);
    s.learn = t.field(u"LEARN"_s).asBoolean();
    s.firstPageOnly = t.field(u"FSTPAGE"_s).asBoolean();
    s.dispatcherType = t.field(u"DCTYPE"_s).asBoolean();
    s.dispatcherClimat = t.field(u"DCCLIMAT"_s).asBoolean();
    s.dispatcherSender = t.field(u"DCSINFO"_s).asBoolean();
    s.colours = ListColours::read(t);
    s.autoRoute = t.field(u"AUTOROUTE"_s).asBoolean();
    s.refreshMs = refreshInterval(t.field(u"REFRESH"_s).asInteger());
    if (createFaxPath && !s.faxPath.isEmpty() && !QDir().mkpath(s.faxPath))
        load.outcome = Outcome::FaxPathFailed;
    return load;
}

std::optional<UserOptions> loadUser(Database& db, const QString& login)
{
    UserOptions o;
    Table t(db, u"FAXEE"_s, u"FaxEE"_s);
    t.open();
    t.selectTag(u"SHORTN"_s);
    if (!t.seek(login) || t.text(u"SHORTN"_s) != login)
        return std::nullopt;
    o.useWav = t.field(u"USEWAV"_s).asBoolean();
    o.wavFile = t.text(u"WAVFILE"_s).left(80);
    if (t.field(u"NFCOLOR"_s).asInteger() != 0) {
        o.hasColours = true;
        o.colours = ListColours::read(t);
    }
    return o;
}

QString fullName(Database& db, const QString& login)
{
    try {
        Table t(db, u"FAXUSR"_s, u"FaxUsr"_s);
        t.open();
        t.selectTag(u"USER"_s);
        if (t.seek(login) && t.text(u"USER"_s) == login)
            return t.text(u"FULLNAME"_s);
    } catch (const DbError&) {
        db.engine().setErrorCode(0);
    }
    return u"Unknown"_s;
}

} // namespace SettingsLoader
