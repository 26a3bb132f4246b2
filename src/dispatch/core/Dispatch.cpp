/*
 * Takes a routing slip from the lists it offers to the copies it produces. fill() reads the
 * choices and keeps the excluded user names that expandGroup() later filters by, so it has to run
 * before dispatch() or recipients(). open() ties the object to one fax, without which dispatch()
 * refuses. dispatch() then posts the fax record, widens the user list by the groups' members and
 * serves one user after another. The fax record is posted ahead of the copies, so a copy that
 * fails later leaves the fax at "B" with the copies made so far, and a repeated dispatch counts
 * those as earlier ones.
 */
#include "Dispatch.h"

#include "Database.h"
#include "DbFormat.h"
#include "MessageBoxes.h"
#include "NameList.h"
#include "Sound.h"
#include "Table.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One flag for all Dispatch objects: fill() on a second slip also clears what a first one set.
bool s_completed = false;

} // namespace

// The settings are copied, so a change made elsewhere while the slip is open does not reach it.
// The database, message boxes, sound and window are held by reference and must outlive this
// object.
Dispatch::Dispatch(Database& db, const SystemSettings& settings, Dispatcher dispatcher, MessageBoxes& boxes,
                   Sound& sound, DispatchUi& ui)
    : m_db(db), m_settings(settings), m_dispatcher(std::move(dispatcher)), m_boxes(boxes), m_sound(sound),
      m_ui(ui)
{
}

// Defined here because the unique_ptr members need the complete Table, which the header only
// declares.
Dispatch::~Dispatch() = default;

bool Dispatch::completed()
{
    return s_completed;
}

// Fax 1234 for ANN gives six blanks, then "1234", then "ANN". With ids of up to 10 digits the
// login always starts at the eleventh character, and the cut at 60 leaves it 50.
QString Dispatch::copyKey(qint64 faxId, const QString& login)
{
    return (QString::number(faxId).trimmed().rightJustified(10, u' ') + login).left(60);
}

// The line breaks go without a blank in their place: "Call" and "back" on two lines become
// "Callback".
QString Dispatch::joinedNotes(const QString& notes)
{
    QString line = notes;
    line.remove(u'\r');
    line.remove(u'\n');
    return line;
}

QString Dispatch::routingToText(const QString& login)
{
    return u". . . Routing Fax to "_s + login + u" . . ."_s;
}

QString Dispatch::mailingToText(const QString& login)
{
    return u". . . Now E-Mailing Fax to "_s + login + u" . . ."_s;
}

QString Dispatch::doneText(int newCopies, int earlierCopies)
{
    return u"Fax has been dispatched to %1 Users.\nFax had previously been dispatched to %2 of\n"
           "the users you selected."_s.arg(newCopies)
               .arg(earlierCopies);
}

SlipChoices Dispatch::fill()
{
    SlipChoices c;
    s_completed = false;
    {
        Table cf(m_db, u"FAXCF"_s, u"FaxCF"_s);
        cf.open();
        // Only the first configuration record counts. With an empty table nothing is excluded and
        // no fax types are offered.
        if (cf.first()) {
            c.excludedGroups = NameList::lines(cf.text(u"EXCLGRP"_s));
            c.excludedUsers = NameList::lines(cf.text(u"EXCLUSR"_s));
            c.types = NameList::lines(cf.text(u"FTYPE"_s));
        }
    }
    // Kept for expandGroup(), which drops these names from a group's members. The excluded groups
    // go to the caller only; dispatch() does not check group names against them.
    m_excludedUsers = c.excludedUsers;
    c.climatEnabled = m_settings.dispatcherClimat;
    c.typeEnabled = m_settings.dispatcherType;
    c.senderEnabled = m_settings.dispatcherSender;

    // Walks a whole table and returns its names sorted, without excluded names and with repeated
    // ones taken once.
    const auto eligible = [](Table& t, const QString& field, const QStringList& excluded) {
        QStringList names;
        for (bool more = t.first(); more; more = t.next()) {
            const QString name = t.text(field);
            if (!NameList::contains(excluded, name) && !NameList::contains(names, name))
                NameList::insertSorted(names, name);
        }
        return names;
    };
    {
        Table usr(m_db, u"FAXUSR"_s, u"FaxUSR"_s);
        usr.open();
        usr.selectTag(u"USER"_s);
        Table grp(m_db, u"FAXGRP"_s, u"FaxGRP"_s);
        grp.open();
        grp.selectTag(u"GROUP"_s);
        c.groups = eligible(grp, u"GROUP"_s, c.excludedGroups);
        c.users = eligible(usr, u"USER"_s, c.excludedUsers);
    }
    // The flag is taken before the placeholder text goes into the list, since afterwards the list
    // is never empty. Callers have to go by the flag: dispatch() would take the placeholder for a
    // real name.
    c.groupsEnabled = !c.groups.isEmpty();
    if (!c.groupsEnabled)
        c.groups = {noGroupsText()};
    c.usersEnabled = !c.users.isEmpty();
    if (!c.usersEnabled)
        c.users = {noUsersText()};
    // Types differing only in case keep the configuration's order. Unlike users and groups,
    // repeated types are not removed.
    std::stable_sort(c.types.begin(), c.types.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    m_db.engine().setErrorCode(0);
    return c;
}

bool Dispatch::open(qint64 faxId)
{
    // Releases the tables of an earlier fax first, so a failed open leaves the slip closed and not
    // on the old fax.
    close();
    auto faxMain = std::make_unique<Table>(m_db, u"FAXMN"_s, u"FaxMain"_s);
    faxMain->open();
    faxMain->selectTag(u"FAXID"_s);
    // The id is compared after the seek too, so the slip opens only on a record carrying exactly
    // this id.
    if (!faxMain->seek(faxId) || faxMain->field(u"FAXID"_s).asInteger() != faxId)
        return false;
    auto faxRT = std::make_unique<Table>(m_db, u"FAXRT"_s, u"FaxRT"_s);
    faxRT->open();
    faxRT->selectTag(u"USERFAX"_s);
    // A copy is looked for by its key alone.
    faxRT->readFields({});
    // A copy is stored only while its fax is not purged: another
    // workstation may purge it while this slip is open or dispatching.
    faxRT->setAppendGuard(
        RowGuard{faxMain->def().alias, faxMain->recNo(), u"STATUS"_s, u"D"_s, purgedText()});
    // The members take over only when both tables are ready. If anything above throws, the local
    // objects are destroyed and isOpen() stays false.
    m_faxMain = std::move(faxMain);
    m_faxRT = std::move(faxRT);
    m_faxId = faxId;
    return true;
}

bool Dispatch::isOpen() const
{
    return m_faxMain != nullptr;
}

// The fax id and the two counters are left alone, so newCopies() and earlierCopies() still answer
// after closing.
void Dispatch::close()
{
    m_faxEE.reset();
    m_faxUSR.reset();
    m_faxPR.reset();
    m_faxRT.reset();
    m_faxMain.reset();
}

RoutingSlip Dispatch::slip() const
{
    RoutingSlip s;
    if (!m_faxMain)
        return s;
    s.climat = m_faxMain->text(u"CLIMAT"_s);
    s.type = m_faxMain->text(u"TYPE"_s);
    s.sender = m_faxMain->text(u"SENDER"_s);
    s.noForward = m_faxMain->field(u"NOFORWD"_s).asBoolean();
    s.noPrint = m_faxMain->field(u"NOPRINT"_s).asBoolean();
    return s;
}

QString Dispatch::faxStatus() const
{
    return m_faxMain ? m_faxMain->text(u"STATUS"_s) : QString();
}

qint64 Dispatch::recNo() const
{
    return m_faxMain ? m_faxMain->recNo() : 0;
}

SlipStatus Dispatch::status(const ListColours& colours) const
{
    const QString s = faxStatus();
    if (s == u"A"_s)
        return {u" New Fax.  Please complete this Routing Slip."_s, colours.newBack, colours.newText};
    if (s == u"B"_s)
        return {u" Previously Dispatched Fax"_s, colours.dispatchedBack, colours.dispatchedText};
    if (s == u"C"_s)
        return {u" Fax is Marked for Deletion"_s, colours.deletedBack, colours.deletedText};
    if (s == u"D"_s)
        return {purgedStatusText(), colours.deletedBack, colours.deletedText};
    // With no open fax, or a state other than "A" to "D", the text is empty and both colours are
    // 0.
    return {};
}

// Needed on every way out of dispatch() once the busy cursor is on, and called before a message
// box so that the box does not appear under the hourglass. The fax and copy tables stay open,
// which lets the slip dispatch again after a failure.
void Dispatch::endWork()
{
    m_faxEE.reset();
    m_faxUSR.reset();
    m_faxPR.reset();
    m_ui.setStatusText(QString());
    m_ui.setBusyCursor(false);
}

Dispatch::Result Dispatch::dispatch(RoutingSlip& slip)
{
    if (!m_faxMain)
        return Result::Refused;
    // An early answer from the record as last read. postFax() asks again under the lock, and that
    // answer decides.
    if (faxStatus() == u"D"_s) {
        m_boxes.warning(purgedText());
        return Result::Refused;
    }
    if (m_settings.dispatcherClimat && slip.climat.trimmed().isEmpty()) {
        m_boxes.warning(climatRequiredText());
        return Result::Refused;
    }
    // Looks at the lists before the groups are expanded: a slip with one group that has no members
    // passes, and its fax is posted without a copy.
    if (slip.groups.isEmpty() && slip.users.isEmpty()) {
        m_boxes.warning(noRoutingText());
        return Result::Refused;
    }

    m_new = 0;
    m_earlier = 0;
    m_sound.defaultBeep();
    m_ui.setBusyCursor(true);
    m_ui.setStatusText(routingText());
    m_ui.processMessages();

    // Opened before anything is written, so a table that cannot be opened leaves the fax as it
    // was.
    try {
        m_faxEE = std::make_unique<Table>(m_db, u"FAXEE"_s, u"FaxEE"_s);
        m_faxEE->open();
        m_faxEE->selectTag(u"SHORTN"_s);
        // Each recipient is sought by login name: the moves read what the
        // dispatch asks of the record, the name itself being the key.
        m_faxEE->readFields({u"STATUS"_s, u"REMOTE"_s});
        m_faxEE->first();
        m_faxUSR = std::make_unique<Table>(m_db, u"FAXUSR"_s, u"FaxUSR"_s);
        m_faxUSR->open();
        m_faxUSR->selectTag(u"USER"_s);
        m_faxUSR->readFields({u"FULLNAME"_s});
    } catch (...) {
        endWork();
        throw;
    }

    switch (postFax(slip)) {
    case Posted::Yes:
        break;
    case Posted::Purged:
        endWork();
        // Brings the purged state into the open record, so that faxStatus() answers "D" from here
        // on.
        m_faxMain->refresh();
        m_boxes.warning(purgedText());
        m_db.engine().setErrorCode(0);
        return Result::Refused;
    case Posted::No:
        endWork();
        m_boxes.error(faxFailedText());
        m_db.engine().setErrorCode(0);
        return Result::Failed;
    }
    // Done before the copies are made, so the list shows the fax's new state even if a copy fails
    // afterwards.
    m_ui.refreshList();

    // The members are added to the caller's own slip. After a failed dispatch they are still there
    // as users, and the next attempt skips them when it expands the same group.
    for (const QString& group : std::as_const(slip.groups))
        expandGroup(group, slip.users);
    // The users' "Dispatch To:" list is sorted: the members sort into place.
    std::stable_sort(slip.users.begin(), slip.users.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    m_ui.processMessages();

    const QString notes = joinedNotes(slip.notes);
    try {
        for (const QString& login : std::as_const(slip.users)) {
            Copy copy = Copy::Earlier;
            bool failedAtMail = false;
            // Splits failures in two. One in the copy ends here with a message box and
            // Result::Failed, while one in the e-mail job is thrown on to the outer handler, which
            // tidies up and passes it to the caller. Users sorted after the failing one are not
            // served.
            try {
                copy = serve(login, notes, failedAtMail);
            } catch (const DbError& e) {
                if (failedAtMail)
                    throw;
                endWork();
                if (e.code() == DbError::GuardFailed) {
                    // Purged at another workstation since the fax was posted:
                    // the users served before stay, as after any failed copy.
                    m_faxMain->refresh();
                    m_boxes.error(purgedText());
                } else {
                    m_boxes.error(copyFailedText());
                }
                m_db.engine().setErrorCode(0);
                return Result::Failed;
            }
            if (copy == Copy::Earlier)
                ++m_earlier;
            else
                ++m_new;
        }
        // Within the try block, so a failure here also restores the cursor and reaches the caller,
        // with the completed flag still clear.
        m_faxRT->refresh();
    } catch (...) {
        // An e-mail job that cannot be written is the caller's unexpected
        // error; the copies made so far stay.
        endWork();
        throw;
    }

    endWork();
    m_sound.defaultBeep();
    m_boxes.information(doneText(m_new, m_earlier));
    s_completed = true;
    return Result::Completed;
}

// Shares expandGroup() with dispatch(), so both see the same members. A user listed twice is
// dropped here, whereas dispatch() meets the name again and counts it: ANN twice gives one new and
// one earlier copy.
QStringList Dispatch::recipients(const RoutingSlip& slip)
{
    QStringList users;
    for (const QString& user : slip.users) {
        if (!NameList::contains(users, user))
            users.append(user);
    }
    for (const QString& group : slip.groups)
        expandGroup(group, users);
    return users;
}

Dispatch::Posted Dispatch::postFax(const RoutingSlip& slip)
{
    Table& fax = *m_faxMain;
    // Run before each edit and after a failure, so no half-filled edit from one attempt is carried
    // into the next.
    const auto settle = [&] { Table::cancelEdits({&fax}); };
    // Under the fax record's lock: a fax another workstation purged since
    // the slip opened is not brought back to life.
    bool purged = false;
    try {
        m_db.transaction([&] {
            settle();
            const std::optional<QVariantList> now =
                m_db.lockRecord(fax.def().alias, fax.recNo(), {u"STATUS"_s});
            // A record that can no longer be found counts as purged, just like one with status
            // "D".
            purged = !now || now->at(0).toString().trimmed() == u"D"_s;
            // Leaving here ends the transaction normally with nothing written; the flag tells the
            // caller why.
            if (purged)
                return;
            fax.edit();
            // The code is stored in upper case, so "ab12" becomes "AB12"; type and sender keep
            // their case. "N/A" fills a blank code or sender only while its setting is off. With
            // the setting on, dispatch() has already refused a blank code, but a blank sender is
            // stored blank.
            QString climat = slip.climat.toUpper();
            QString sender = slip.sender;
            if (!m_settings.dispatcherClimat && climat.trimmed().isEmpty())
                climat = u"N/A"_s;
            if (!m_settings.dispatcherSender && sender.trimmed().isEmpty())
                sender = u"N/A"_s;
            fax.field(u"CLIMAT"_s).setString(climat);
            fax.field(u"TYPE"_s).setString(slip.type);
            fax.field(u"SENDER"_s).setString(sender);
            fax.field(u"NOFORWD"_s).setBoolean(slip.noForward);
            fax.field(u"NOPRINT"_s).setBoolean(slip.noPrint);
            fax.field(u"STATUS"_s).setString(u"B"_s);
            fax.field(u"ROUTED"_s).setBoolean(true);
            fax.field(u"ROUTEDBY"_s).setString(m_dispatcher.login);
            // A before-write step that cancels leaves the edit: nothing posted.
            if (!fax.post())
                throw DbError(faxFailedText());
        });
    } catch (const DbError&) {
        // The slip keeps its edits for another attempt; the table drops them.
        settle();
        return Posted::No;
    }
    return purged ? Posted::Purged : Posted::Yes;
}

// Appends to users the members not yet listed. Case is ignored in the comparison, so "Ann" already
// in the list keeps its spelling and "ANN" is not added. Exclusions apply to members only; names
// already in users are not checked.
void Dispatch::expandGroup(const QString& group, QStringList& users)
{
    try {
        Table ug(m_db, u"FAXUG"_s);
        ug.open();
        ug.selectTag(u"GROUP"_s);
        ug.setScope(group, group);
        // A group of a thousand members is looked up a thousand times: the
        // names already in the list are kept case-folded in a set.
        QSet<QString> listed;
        listed.reserve(users.size());
        for (const QString& user : std::as_const(users))
            listed.insert(user.toCaseFolded());
        for (bool more = ug.hasRecord(); more; more = ug.next()) {
            const QString user = ug.text(u"USER"_s);
            if (user.isEmpty() || NameList::contains(m_excludedUsers, user))
                continue;
            if (!listed.contains(user.toCaseFolded())) {
                listed.insert(user.toCaseFolded());
                users.append(user);
            }
        }
    } catch (const DbError&) {
        // A membership that cannot be read adds nobody.
        m_db.engine().setErrorCode(0);
    }
}

// The found key must equal the wanted one in full, fax id and login both. The copy table is set to
// read no fields, so the key is all there is to test.
bool Dispatch::holdsCopy(const QString& login)
{
    const QString key = copyKey(m_faxId, login);
    return m_faxRT->seek(key) && m_faxRT->currentKey().toString() == key;
}

// The key must match the login exactly, case included. A login without a user record still gets
// its copy, under the name "Unknown".
QString Dispatch::fullNameOf(const QString& login)
{
    if (m_faxUSR->seek(login) && m_faxUSR->currentKey().toString() == login)
        return m_faxUSR->text(u"FULLNAME"_s);
    return unknownName();
}

Dispatch::Copy Dispatch::serve(const QString& login, const QString& notes, bool& failedAtMail)
{
    if (holdsCopy(login))
        return Copy::Earlier;
    m_ui.setStatusText(routingToText(login));
    m_ui.processMessages();
    // The presence of a value marks the user as out of the office, not its text: an empty address
    // still leads to an e-mail job.
    const std::optional<QString> address = outOfOfficeAddress(login);
    if (address) {
        m_ui.setStatusText(mailingToText(login));
        m_ui.processMessages();
        // One table object serves every job of the dispatch.
        if (!m_faxPR) {
            // Raised while the job table is opened, so that a failure here is reported as one of
            // the e-mail job. It comes before this user's copy is written, so none is left without
            // a job.
            failedAtMail = true;
            auto table = std::make_unique<Table>(m_db, u"FAXPR"_s, u"PrintTable"_s);
            table->open();
            m_faxPR = std::move(table);
            failedAtMail = false;
        }
    }
    Table& rt = *m_faxRT;
    // Neither a copy nor a job is left for a later move to post.
    const auto settle = [&] { Table::cancelEdits({m_faxRT.get(), m_faxPR.get()}); };
    // One reading of the clock for the date and the time.
    const QDateTime now = QDateTime::currentDateTime();
    // The flag is lowered before the copy and raised before the job, so whatever is thrown finds
    // it naming the write in progress. For an out-of-office user it stays raised through the
    // commit, and a failure there counts as the job's.
    const auto write = [&] {
        settle();
        failedAtMail = false;
        appendCopy(rt, login, notes, now);
        if (address) {
            failedAtMail = true;
            appendMail(*m_faxPR, *address, now);
        }
    };
    try {
        // An out-of-office recipient's copy and e-mail job are stored
        // together: a copy without its job would never be mailed, since a
        // second dispatch finds the copy and queues nothing.
        if (address)
            m_db.transaction(write);
        else
            write();
    } catch (const DbError& e) {
        settle();
        // Another workstation appended this user's copy since the look-up:
        // the database refused ours as a second one.
        if (e.code() != DbError::LockFailed && e.code() != DbError::GuardFailed && holdsCopy(login)) {
            failedAtMail = false;
            m_db.engine().setErrorCode(0);
            return Copy::Earlier;
        }
        throw;
    }
    return Copy::Appended;
}

void Dispatch::appendCopy(Table& rt, const QString& login, const QString& notes, const QDateTime& now)
{
    rt.append();
    rt.field(u"FAXID"_s).setInteger(m_faxId);
    rt.field(u"STATUS"_s).setString(u"A"_s);
    rt.field(u"SHORTN"_s).setString(login);
    // The name look-up moves the user table, not this one, so the record being filled is
    // undisturbed.
    rt.field(u"LONGN"_s).setString(fullNameOf(login));
    rt.field(u"ROUTEDBY"_s).setString(m_dispatcher.login);
    rt.field(u"RTDATE"_s).setDate(now.date());
    rt.field(u"RTTIME"_s).setString(DbFormat::timeText(now.time()));
    rt.field(u"PRINTCNT"_s).setInteger(0);
    rt.field(u"NOTES"_s).setString(notes);
    // A post that is cancelled without an error is turned into one, so serve() never counts a copy
    // that was not stored.
    if (!rt.post())
        throw DbError(copyFailedText());
}

std::optional<QString> Dispatch::outOfOfficeAddress(const QString& login)
{
    m_ui.processMessages();
    Table& ee = *m_faxEE;
    // The order matters: the key and status are read only after a successful seek, when they
    // belong to a found record.
    if (!ee.seek(login) || ee.currentKey().toString() != login || ee.text(u"STATUS"_s) != u"O"_s)
        return std::nullopt;
    // Whatever it holds, also when it is empty.
    return ee.text(u"REMOTE"_s);
}

// The names stored are the dispatcher's, not the recipient's; the recipient appears only as the
// address in PQUEUE. The time is the one given to the copy, so the two records agree.
void Dispatch::appendMail(Table& pr, const QString& address, const QDateTime& now)
{
    pr.append();
    pr.field(u"STATUS"_s).setString(u"M"_s);
    pr.field(u"FAXID"_s).setInteger(m_faxId);
    pr.field(u"FAXNAME"_s).setString(m_faxMain->text(u"FAXNAME"_s));
    pr.field(u"SHORTN"_s).setString(m_dispatcher.login);
    pr.field(u"LONGN"_s).setString(m_dispatcher.fullName);
    pr.field(u"PAGES"_s).setInteger(m_faxMain->field(u"PAGES"_s).asInteger());
    pr.field(u"DEVICE"_s).setString(QString());
    pr.field(u"DRIVER"_s).setString(QString());
    pr.field(u"PQUEUE"_s).setString(address);
    pr.field(u"DATEIN"_s).setDate(now.date());
    pr.field(u"TIMEIN"_s).setString(DbFormat::timeText(now.time()));
    pr.field(u"PTOPRINT"_s).setString(QString());
    pr.post();
}
