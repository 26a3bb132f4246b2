/*
 * Carries one configuration record from its table into memory and back. load() copies the bound
 * fields into a map keyed by field name, fills the two exclusion pairs and the colours, and
 * unscrambles the password. The accessors then work on memory alone, until save() asks, checks the
 * password and hands over to post(), which writes everything in one edit. The list in
 * boundFields() drives reading, setting and writing alike, so load(), setValue() and post() pick
 * up a new entry by its kind. load() has to come before post(), which needs the open table.
 */
#include "ConfigEditor.h"

#include "Database.h"
#include "DbError.h"
#include "MessageBoxes.h"
#include "Table.h"

using namespace Qt::StringLiterals;

namespace {

// The names of one field of a table in tag order, read record by record.
QStringList namesOf(Table& t, const QString& field)
{
    QStringList names;
    for (bool on = t.first(); on; on = t.next())
        names.append(t.text(field));
    return names;
}

QString toCrLf(const QString& text)
{
    QString normal = text;
    // The order matters: pairs shrink to LF first, so that a CR LF does not turn into two line
    // ends when lone CRs become LF. "a\r\nb\rc" goes through "a\nb\nc" to "a\r\nb\r\nc", and text
    // already in CR LF form comes out unchanged.
    normal.replace(u"\r\n"_s, u"\n"_s);
    normal.replace(u'\r', u'\n');
    return normal.replace(u"\n"_s, u"\r\n"_s);
}

} // namespace

const QList<ConfigEditor::BoundField>& ConfigEditor::boundFields()
{
    // Built once, on the first call, and kept for the whole run, which is what lets bound() hand
    // out references into it.
    static const QList<BoundField> fields{
        // The two paths keep their letter case: on this system it is part
        // of a directory's name, and an upper-cased path names another one.
        {"FAXUNIT", Kind::Text, true},    {"FAXLOGIN", Kind::Text, true},   {"FAXPASS", Kind::Text, true},
        {"REFRESH", Kind::Number, true},  {"FAXPATH", Kind::Text, false},   {"BACKPATH", Kind::Text, false},
        {"DIDRT", Kind::Flag, false},     {"AUTOPURGE", Kind::Flag, false}, {"AUTOHR", Kind::Number, false},
        {"AUTOMN", Kind::Number, false},  {"AUTOBACK", Kind::Flag, false},  {"FAXUNIT2", Kind::Text, true},
        {"FAXLOGIN2", Kind::Text, true},  {"FAXPASS2", Kind::Text, true},   {"DIDRT2", Kind::Flag, false},
        {"FAXUNIT3", Kind::Text, true},   {"FAXLOGIN3", Kind::Text, true},  {"FAXPASS3", Kind::Text, true},
        {"DIDRT3", Kind::Flag, false},    {"LEARN", Kind::Flag, false},     {"AUTOROUTE", Kind::Flag, false},
        {"FSTPAGE", Kind::Flag, false},   {"DCTYPE", Kind::Flag, false},    {"DCCLIMAT", Kind::Flag, false},
        {"DCSINFO", Kind::Flag, false},   {"UCTYPE", Kind::Flag, false},    {"UCCLIMAT", Kind::Flag, false},
        {"UCSINFO", Kind::Flag, false},   {"FTYPE", Kind::Memo, false},     {"MAILSRV", Kind::Text, false},
        {"USRADDR", Kind::Text, false},   {"USRNAME", Kind::Text, false},   {"ENCODING", Kind::Number, false},
        {"CHARSET", Kind::Number, false},
    };
    return fields;
}

ConfigEditor::ConfigEditor(Database& db, const ScrambleKey& key) : m_db(db), m_key(key) {}

ConfigEditor::~ConfigEditor() = default;

const ConfigEditor::BoundField& ConfigEditor::bound(const QString& field) const
{
    // The comparison is exact, letter case included: "faxunit" is refused with FieldNotFound and
    // not taken for FAXUNIT.
    for (const BoundField& f : boundFields()) {
        if (field == QLatin1StringView(f.name))
            return f;
    }
    throw DbError(u"FaxCF: Field '%1' is not edited here"_s.arg(field), DbError::FieldNotFound);
}

void ConfigEditor::load()
{
    // Tables left open by an earlier load go first, so a second load() rereads everything through
    // fresh table objects.
    close();
    m_cf = std::make_unique<Table>(m_db, u"FAXCF"_s, u"FaxCF"_s);
    m_cf->open();
    m_cf->selectTag(u"FAXUNIT"_s);
    if (!m_cf->first())
        throw DbError(u"FAXCF holds no configuration record."_s);

    m_values.clear();
    for (const BoundField& f : boundFields()) {
        const QString name = QString::fromLatin1(f.name);
        Field field = m_cf->field(name);
        switch (f.kind) {
        case Kind::Text:
        case Kind::Memo:
            m_values.insert(name, field.asString());
            break;
        case Kind::Flag:
            m_values.insert(name, field.asBoolean());
            break;
        case Kind::Number:
            m_values.insert(name, field.asInteger());
            break;
        }
    }

    m_usr = std::make_unique<Table>(m_db, u"FAXUSR"_s, u"FaxUsr"_s);
    m_usr->open();
    m_usr->selectTag(u"USER"_s);
    m_grp = std::make_unique<Table>(m_db, u"FAXGRP"_s, u"FaxGrp"_s);
    m_grp->open();
    m_grp->selectTag(u"GROUP"_s);
    m_db.engine().setErrorCode(0);
    m_groups.load(namesOf(*m_grp, u"GROUP"_s), m_cf->text(u"EXCLGRP"_s), noGroupsText());
    m_users.load(namesOf(*m_usr, u"USER"_s), m_cf->text(u"EXCLUSR"_s), noUsersText());

    // The layer reads a blank number as 0: a blank NFCOLOR gives the
    // default colours, and a save stores them.
    m_colours = Colours();
    if (m_cf->field(u"NFCOLOR"_s).asInteger() != 0)
        m_colours = Colours::read(*m_cf);

    m_storedMpass = m_cf->text(u"MPASS"_s);
    m_loadedPassword.clear();
    if (!m_storedMpass.isEmpty())
        m_loadedPassword = MasterPassword::unscramble(m_storedMpass, m_key).value_or(QString());
    // Both copies start out equal, and post() compares them to tell whether the password was
    // changed. An empty MPASS and one that does not unscramble both give an empty password here;
    // only m_storedMpass still tells them apart.
    m_masterPassword = m_loadedPassword;
}

// Lets go of the tables only. The values, lists, colours and password stay readable in memory, but
// post() throws from here on because m_cf is null.
void ConfigEditor::close()
{
    m_grp.reset();
    m_usr.reset();
    m_cf.reset();
}

QVariant ConfigEditor::value(const QString& field) const
{
    // Called for its throw alone: an unbound name raises DbError, where the map would quietly give
    // an invalid QVariant.
    bound(field);
    return m_values.value(field);
}

void ConfigEditor::setValue(const QString& field, const QVariant& value)
{
    const BoundField& f = bound(field);
    switch (f.kind) {
    case Kind::Text:
    case Kind::Memo:
        m_values.insert(field, f.upper ? value.toString().toUpper() : value.toString());
        break;
    case Kind::Flag:
        m_values.insert(field, value.toBool());
        break;
    case Kind::Number:
        // Converting by kind keeps the map in the types the readers expect. Text that is not a
        // number becomes 0 here, without an error.
        m_values.insert(field, value.toLongLong());
        break;
    }
}

bool ConfigEditor::save(MessageBoxes& boxes)
{
    if (!boxes.confirm(saveQuestion()))
        return false;
    // Looks at the password as it stands, changed or not, and before post(), so a refusal leaves
    // the dialog open with its edits.
    const MasterPassword::Problem problem = MasterPassword::check(m_masterPassword);
    if (problem != MasterPassword::Problem::None) {
        boxes.error(MasterPassword::problemText(problem));
        return false;
    }
    try {
        post();
    } catch (const DbError& e) {
        m_db.engine().setErrorCode(0);
        boxes.error(e.message());
    }
    return true;
}

void ConfigEditor::post()
{
    if (!m_cf)
        throw DbError(u"The configuration is not loaded."_s);
    // Everything is computed before the record goes into edit state, so
    // that a refused password leaves it untouched.
    const QString mpass = m_masterPassword == m_loadedPassword ? m_storedMpass
                          : m_masterPassword.isEmpty()         ? QString()
                                                       : MasterPassword::scramble(m_masterPassword, m_key);
    m_cf->edit();
    try {
        for (const BoundField& f : boundFields()) {
            const QString name = QString::fromLatin1(f.name);
            Field field = m_cf->field(name);
            const QVariant v = m_values.value(name);
            switch (f.kind) {
            case Kind::Text:
                field.setString(v.toString());
                break;
            case Kind::Memo:
                // Edited text may carry bare LFs, while the stored memo separates its lines by CR
                // LF; the other text fields are written as they are.
                field.setString(toCrLf(v.toString()));
                break;
            case Kind::Flag:
                field.setBoolean(v.toBool());
                break;
            case Kind::Number:
                field.setInteger(v.toLongLong());
                break;
            }
        }
        m_colours.write(*m_cf);
        // An unchanged password writes back the MPASS that was read, an emptied one clears the
        // field, and a new one is scrambled. Where the stored form could not be read, the loaded
        // password is empty too, so an empty box counts as unchanged and keeps MPASS.
        m_cf->field(u"MPASS"_s).setString(mpass);
        // A pair that is not usable still holds the names from its stored text, so they survive a
        // save even when the table gave no names.
        m_cf->field(u"EXCLGRP"_s).setString(m_groups.storedText());
        m_cf->field(u"EXCLUSR"_s).setString(m_users.storedText());
        m_cf->post();
    } catch (...) {
        // Catches everything, not just DbError, so that no exception leaves the record in edit
        // state; the caller still gets the original one.
        m_cf->cancel();
        throw;
    }
}
