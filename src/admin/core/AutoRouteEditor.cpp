/*
 * Edits the routing rules in the FAXAR table, each with a remote id and the users and groups it
 * sends to. m_ar holds the record being shown or edited, while m_mirror looks things up in the
 * same table without disturbing it. load collects the names on offer, and showRecord splits them
 * into available (In) and chosen (Out) lists for the current record. Moves between the lists stay
 * in memory until save writes them. The before-post hook puts a question to the user, and
 * declining it cancels the write.
 */
#include "AutoRouteEditor.h"

#include "MessageBoxes.h"
#include "NameList.h"
#include "Sound.h"

using namespace Qt::StringLiterals;

namespace {

// Ends every name with a line break, the last one too: A and B become "A\r\nB\r\n", and an empty
// list becomes an empty text. NameList::lines reads the stored field back.
QString nameListText(const QStringList& names)
{
    QString text;
    for (const QString& name : names)
        text += name + u"\r\n"_s;
    return text;
}

QStringList sorted(QStringList names)
{
    names.sort(Qt::CaseInsensitive);
    return names;
}

// The names on offer, each once, without the excluded ones; the
// placeholder when none is left.
QStringList onOffer(Database& db, const QString& alias, const QString& field, const QStringList& excluded,
                    const QString& none, bool& enabled)
{
    QStringList names;
    Table t(db, alias);
    t.open();
    for (bool ok = t.first(); ok; ok = t.next()) {
        const QString name = t.text(field);
        if (!name.isEmpty() && !NameList::contains(excluded, name) && !NameList::contains(names, name))
            NameList::insertSorted(names, name);
    }
    // The flag tells callers that the list holds just the placeholder, so that selectGroup and
    // selectUser refuse to move it.
    enabled = !names.isEmpty();
    if (!enabled)
        names = {none};
    return names;
}

} // namespace

AutoRouteEditor::AutoRouteEditor(Database& db, MessageBoxes& boxes, Sound& sound, QObject* parent)
    : QObject(parent), m_db(db), m_boxes(boxes), m_sound(sound), m_ar(db, u"FAXAR"_s, u"FaxAR"_s),
      m_mirror(db, u"FAXAR"_s, u"FaxARMirror"_s)
{
    // Hooked into the table itself, so the question also comes up when a move or an append posts a
    // changed record, not just on save.
    m_ar.setBeforePost([this](Table& t) { return askBeforeWrite(t); });
}

AutoRouteEditor::~AutoRouteEditor()
{
    close();
}

void AutoRouteEditor::load()
{
    m_newEntry = false;
    m_groupIn.clear();
    m_groupOut.clear();
    m_userIn.clear();
    m_userOut.clear();

    QStringList excludedGroups;
    QStringList excludedUsers;
    {
        Table cf(m_db, u"FAXCF"_s, u"FaxCF"_s);
        cf.open();
        // Without a FAXCF record nothing is excluded.
        if (cf.hasRecord()) {
            excludedGroups = NameList::lines(cf.text(u"EXCLGRP"_s));
            excludedUsers = NameList::lines(cf.text(u"EXCLUSR"_s));
            m_types = NameList::lines(cf.text(u"FTYPE"_s));
        }
    }
    GHold = onOffer(m_db, u"FAXGRP"_s, u"GROUP"_s, excludedGroups, noGroupsText(), m_groupsEnabled);
    UHold = onOffer(m_db, u"FAXUSR"_s, u"USER"_s, excludedUsers, noUsersText(), m_usersEnabled);

    m_ar.open();
    m_ar.selectTag(u"REMOTEID"_s);
    m_ar.first();
    m_mirror.open();
    m_mirror.selectTag(u"REMOTEID"_s);
    m_mirror.first();
    showRecord();
}

void AutoRouteEditor::close()
{
    m_ar.close();
    m_mirror.close();
}

bool AutoRouteEditor::hasRecord() const
{
    // A record being inserted counts too, so that text and setText work while a new rule is typed.
    return m_ar.isOpen() && (m_ar.hasRecord() || m_ar.state() == Table::State::Insert);
}

bool AutoRouteEditor::editing() const
{
    return m_ar.state() == Table::State::Edit || m_ar.state() == Table::State::Insert;
}

QString AutoRouteEditor::text(const QString& field)
{
    return hasRecord() ? m_ar.text(field) : QString();
}

void AutoRouteEditor::setText(const QString& field, const QString& text)
{
    if (!hasRecord())
        return;
    m_ar.edit();
    m_ar.field(field).setString(text);
}

AutoRouteRule AutoRouteEditor::rule()
{
    // The targets come from the lists on screen and so include moves that have not been saved.
    return {remoteId(), climat(), type(), m_userOut, m_groupOut};
}

bool AutoRouteEditor::askBeforeWrite(Table& table)
{
    const bool yes = m_boxes.confirm(saveQuestion());
    // The new entry ends whichever way the user answers. If the write then fails, save switches it
    // on again.
    setNewEntry(false);
    if (!yes) {
        // A new record is dropped (the table goes to its first record), an
        // existing one returns to its stored values.
        table.cancel();
        showRecord();
    }
    return yes;
}

void AutoRouteEditor::showRecord()
{
    // A record still being inserted has no stored targets, so both chosen lists start empty.
    const bool shown = m_ar.isOpen() && m_ar.hasRecord() && m_ar.state() != Table::State::Insert;
    m_groupOut = shown ? sorted(NameList::lines(m_ar.text(u"GROUPS"_s))) : QStringList();
    m_userOut = shown ? sorted(NameList::lines(m_ar.text(u"USERS"_s))) : QStringList();
    // A target no longer on offer still shows as chosen.
    m_groupIn.clear();
    // What is available is what is on offer minus what is chosen: with A, B, C on offer and B
    // chosen, A and C remain.
    for (const QString& name : std::as_const(GHold)) {
        if (!NameList::contains(m_groupOut, name))
            m_groupIn << name;
    }
    m_userIn.clear();
    for (const QString& name : std::as_const(UHold)) {
        if (!NameList::contains(m_userOut, name))
            m_userIn << name;
    }
    Q_EMIT recordShown();
}

void AutoRouteEditor::setNewEntry(bool on)
{
    // Listeners are told about real changes only, so callers may set the same value twice.
    if (m_newEntry == on)
        return;
    m_newEntry = on;
    Q_EMIT entryChanged(on);
}

void AutoRouteEditor::failed(const DbError& e)
{
    m_boxes.error(e.message());
}

// ---- the target lists ----------------------------------------------------------

void AutoRouteEditor::moveName(QStringList& from, QStringList& to, const QString& name)
{
    // A name that is no longer in the source list is ignored, so a repeated request cannot add it
    // twice.
    if (!from.contains(name))
        return;
    from.removeOne(name);
    NameList::insertSorted(to, name);
    Q_EMIT recordShown();
}

void AutoRouteEditor::selectGroup(const QString& name)
{
    if (m_groupsEnabled)
        moveName(m_groupIn, m_groupOut, name);
}

void AutoRouteEditor::deselectGroup(const QString& name)
{
    moveName(m_groupOut, m_groupIn, name);
}

void AutoRouteEditor::clearGroups()
{
    // A chosen name that is no longer on offer moves to the available list as well, and stays
    // there until showRecord rebuilds it.
    for (const QString& name : std::as_const(m_groupOut))
        NameList::insertSorted(m_groupIn, name);
    m_groupOut.clear();
    Q_EMIT recordShown();
}

void AutoRouteEditor::selectUser(const QString& name)
{
    if (m_usersEnabled)
        moveName(m_userIn, m_userOut, name);
}

void AutoRouteEditor::deselectUser(const QString& name)
{
    moveName(m_userOut, m_userIn, name);
}

void AutoRouteEditor::clearUsers()
{
    for (const QString& name : std::as_const(m_userOut))
        NameList::insertSorted(m_userIn, name);
    m_userOut.clear();
    Q_EMIT recordShown();
}

// ---- commands ----------------------------------------------------------------------

void AutoRouteEditor::move(NavigatorMove move)
{
    // A new rule has to be saved or dropped before the user can move to another record.
    if (m_newEntry)
        return;
    try {
        navigate(m_ar, move);
    } catch (const DbError& e) {
        // The record stays in its edits, the lists as they were.
        failed(e);
        return;
    }
    showRecord();
}

void AutoRouteEditor::newRule()
{
    if (m_newEntry)
        return;
    try {
        m_ar.append();
    } catch (const DbError& e) {
        failed(e);
        return;
    }
    // A changed record declined at the question ends the command.
    if (m_ar.state() != Table::State::Insert)
        return;
    // A new rule starts with no targets and everything on offer available.
    m_groupOut.clear();
    m_userOut.clear();
    m_groupIn = GHold;
    m_userIn = UHold;
    setNewEntry(true);
    Q_EMIT recordShown();
}

void AutoRouteEditor::dropNewRule(qint64 showRecno)
{
    m_ar.cancel();
    m_ar.first();
    // With no record number the table stays on its first record; save passes the number of an
    // existing rule to show that one instead.
    if (showRecno)
        m_ar.goTo(showRecno);
    setNewEntry(false);
    showRecord();
}

void AutoRouteEditor::deleteRule()
{
    if (!m_newEntry && !m_ar.hasRecord())
        return;
    m_sound.defaultBeep();
    if (!m_boxes.confirm(deleteQuestion()))
        return;
    // A new rule was never stored, so it is dropped from the form and nothing is marked deleted.
    if (m_newEntry) {
        dropNewRule();
        return;
    }
    try {
        m_ar.markDeleted();
        m_ar.refresh();
    } catch (const DbError& e) {
        failed(e);
        // Refreshed after a failure too, so that showRecord works from what the table holds.
        m_ar.refresh();
    }
    showRecord();
}

void AutoRouteEditor::save()
{
    // Remembered here because the question asked during post clears m_newEntry, and the failure
    // branch below still needs to know.
    const bool wasNew = m_newEntry;
    if (wasNew) {
        const QString id = m_ar.text(u"REMOTEID"_s);
        // A new rule without a remote id is dropped without a message.
        if (id.trimmed().isEmpty()) {
            dropNewRule();
            return;
        }
        qint64 existing = 0;
        try {
            // Searched through the mirror, because moving m_ar would disturb the record being
            // inserted.
            existing = AutoRoute::findRule(m_mirror, id);
        } catch (const DbError& e) {
            failed(e);
            return;
        }
        // A remote id may have one rule only. The new entry is given up and the existing rule is
        // shown in its place; 0 means that none was found.
        if (existing) {
            m_sound.defaultBeep();
            m_boxes.information(duplicateText(id));
            dropNewRule(existing);
            return;
        }
    } else if (!m_ar.hasRecord()) {
        return;
    }
    // The target lists live outside the record, so it is put into edit and given both lists even
    // when no other field has changed.
    m_ar.edit();
    m_ar.field(u"USERS"_s).setString(nameListText(m_userOut));
    m_ar.field(u"GROUPS"_s).setString(nameListText(m_groupOut));
    try {
        if (!m_ar.post())
            return; // declined: the question's answer has shown the record again
    } catch (const DbError& e) {
        // Nothing was written and the record stays as typed; a new one is
        // still being entered, so that the next Save checks it again.
        if (wasNew)
            setNewEntry(true);
        failed(e);
        return;
    }
    // Lets the mirror see the rule just written, for the next duplicate check or find.
    m_mirror.refresh();
    showRecord();
}

qint64 AutoRouteEditor::prepareFind()
{
    // Brings the mirror up to date and places it on the record being shown, where a search can
    // start. Returns 0 when there is no stored record to start from.
    m_mirror.refresh();
    if (!m_ar.hasRecord() || m_ar.state() == Table::State::Insert)
        return 0;
    m_mirror.goTo(m_ar.recNo());
    return m_mirror.recNo();
}

void AutoRouteEditor::goToFound(qint64 recno)
{
    // A search that found nothing passes 0 or less and leaves the form as it is.
    if (m_newEntry || recno <= 0)
        return;
    try {
        if (!m_ar.goTo(recno))
            return;
    } catch (const DbError& e) {
        failed(e);
        return;
    }
    showRecord();
}
