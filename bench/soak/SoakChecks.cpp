/*
 * Looks for records, files and log lines that break the rules of the fax store after a run. Each
 * group of checks gathers its offenders, mostly as the rows of an SQL query, and add() turns an
 * empty list into a held invariant and any other into a violated one. runAll() fills m_checks,
 * which allHeld() and print() then read, so it comes first. The facts and the tally are held by
 * reference and must outlive the object. A query that fails throws DbError out of runAll(),
 * leaving the later checks undone.
 */
#include "SoakChecks.h"

#include "Database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

constexpr int kShown = 6;

// The pages of fax m: its FAXNAME, a dot, the page number.
const QString pageOf = u"substr(i.\"FAXNAME\", 1, length(m.\"FAXNAME\") + 1) = m.\"FAXNAME\" || '.'"_s;

QStringList intakeRemoteIds()
{
    return {u"SOAK-INTAKE"_s, u"SOAK-RULE"_s};
}

} // namespace

SoakChecks::SoakChecks(Database& db, const SoakOptions& options, const SoakRun::Facts& facts,
                       const WorkerLog::Tally& tally)
    : m_db(db), m_options(options), m_facts(facts), m_tally(tally)
{
}

// Returns every row as text. Values are trimmed, so padded columns compare equal to plain
// literals, and a NULL becomes an empty string; a failed query throws with its SQL in the message.
QList<QStringList> SoakChecks::rows(const QString& sql, int columns)
{
    QSqlQuery q(m_db.connection());
    if (!q.exec(sql))
        throw DbError(u"%1\n%2"_s.arg(q.lastError().text(), sql));
    QList<QStringList> result;
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << q.value(c).toString().trimmed();
        result << row;
    }
    return result;
}

QStringList SoakChecks::column(const QString& sql)
{
    QStringList values;
    for (const QStringList& row : rows(sql, 1))
        values << row.first();
    return values;
}

// The list decides the state: empty is Held. With faxIds set, each offender is read as a number
// and looked up among the faxes that killed steps touched; otherwise the count stays -1 and
// print() shows a dash.
void SoakChecks::add(const QString& name, const QStringList& offenders, bool faxIds, const QString& note)
{
    Check c{name, offenders.isEmpty() ? State::Held : State::Violated, offenders, -1, note};
    if (faxIds) {
        c.touchedByKills = 0;
        for (const QString& id : offenders)
            c.touchedByKills += m_tally.touchedByKilledSteps.contains(id.toLongLong()) ? 1 : 0;
    }
    m_checks << c;
}

// The query must select the fax ids of the offenders, as add() is called with faxIds at its
// default of true.
void SoakChecks::addSql(const QString& name, const QString& sql)
{
    add(name, column(sql));
}

void SoakChecks::runAll()
{
    integrity();
    records();
    pages();
    mail();
    ingestStored();
    intakeStored();
    processes();
}

void SoakChecks::integrity()
{
    const QString name = u"database integrity"_s;
    if (!m_db.isPostgres()) {
        const QStringList result = column(u"PRAGMA integrity_check"_s);
        // A sound SQLite database answers with the single row ok; any other rows are its messages
        // and become the offenders.
        add(name, result == QStringList{u"ok"_s} ? QStringList() : result, false,
            u"PRAGMA integrity_check"_s);
        return;
    }
    QString amcheck = QStandardPaths::findExecutable(u"pg_amcheck"_s);
    if (amcheck.isEmpty() && QFile::exists(u"/usr/lib/postgresql/15/bin/pg_amcheck"_s))
        amcheck = u"/usr/lib/postgresql/15/bin/pg_amcheck"_s;
    // Skipped does not count as violated, so a machine without the tool can still pass allHeld().
    if (amcheck.isEmpty()) {
        m_checks << Check{name, State::Skipped, {}, -1, u"skipped (no pg_amcheck)"_s};
        return;
    }
    const QSqlDatabase c = m_db.connection();
    // --no-password makes the tool fail rather than wait at a prompt nobody answers.
    QStringList args{u"--install-missing"_s, u"--heapallindexed"_s, u"--no-password"_s};
    // Only the parameters the open connection has set are passed on; the tool's own defaults cover
    // the rest.
    if (!c.hostName().isEmpty())
        args << u"-h"_s << c.hostName();
    if (c.port() > 0)
        args << u"-p"_s << QString::number(c.port());
    if (!c.userName().isEmpty())
        args << u"-U"_s << c.userName();
    args << u"-d"_s << c.databaseName();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(amcheck, args);
    const bool ended = p.waitForFinished(120000);
    const QStringList output = QString::fromUtf8(p.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // A tool that did not start, ran past two minutes, crashed or returned non-zero counts as a
    // failure. If it printed nothing, a fixed text becomes the offender, because an empty list
    // would read as held.
    const bool ok = ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    add(name, ok ? QStringList() : (output.isEmpty() ? QStringList{u"pg_amcheck failed"_s} : output), false,
        u"pg_amcheck --heapallindexed"_s);
}

void SoakChecks::records()
{
    addSql(
        u"one copy per fax and login (FAXRT)"_s,
        u"SELECT \"FAXID\" FROM \"FAXRT\" GROUP BY \"FAXID\", \"SHORTN\" HAVING COUNT(*) > 1 ORDER BY 1"_s);
    addSql(u"fax ids unique (FAXMN)"_s,
           u"SELECT \"FAXID\" FROM \"FAXMN\" GROUP BY \"FAXID\" HAVING COUNT(*) > 1 ORDER BY 1"_s);
    addSql(u"every copy belongs to a fax"_s,
           u"SELECT DISTINCT r.\"FAXID\" FROM \"FAXRT\" r WHERE NOT EXISTS "
           "(SELECT 1 FROM \"FAXMN\" m WHERE m.\"FAXID\" = r.\"FAXID\") ORDER BY 1"_s);
    // Builds a query for the faxes in one status that meet a condition; the condition describes
    // the offence and may refer to the fax as m.
    const auto faxesWhere = [](const QString& status, const QString& condition) {
        return u"SELECT m.\"FAXID\" FROM \"FAXMN\" m WHERE m.\"STATUS\" = '%1' AND (%2) ORDER BY 1"_s.arg(
            status, condition);
    };
    // Takes the comparison as well as the value, such as = 'D' or <> 'D', and relies on the m of
    // faxesWhere().
    const auto copyIn = [](const QString& statuses) {
        return u"EXISTS (SELECT 1 FROM \"FAXRT\" r WHERE r.\"FAXID\" = m.\"FAXID\" AND r.\"STATUS\" %1)"_s
            .arg(statuses);
    };
    addSql(u"fax in A has no copies"_s,
           faxesWhere(u"A"_s, u"EXISTS (SELECT 1 FROM \"FAXRT\" r WHERE r.\"FAXID\" = m.\"FAXID\")"_s));
    addSql(u"fax in B is ROUTED"_s, faxesWhere(u"B"_s, u"m.\"ROUTED\" = 0"_s));
    addSql(u"fax in B has no copy in D"_s, faxesWhere(u"B"_s, copyIn(u"= 'D'"_s)));
    // Looks for a copy in another status, so a fax in D without copies holds. A copy in A offends
    // here and again in the next check, which names the narrower case.
    addSql(u"fax in D has all its copies in D"_s, faxesWhere(u"D"_s, copyIn(u"<> 'D'"_s)));
    addSql(u"fax in D has no copy in A"_s, faxesWhere(u"D"_s, copyIn(u"= 'A'"_s)));
    addSql(u"fax in D has no copy in C"_s, faxesWhere(u"D"_s, copyIn(u"= 'C'"_s)));
    addSql(u"no fax in C after the final purge"_s, faxesWhere(u"C"_s, u"1 = 1"_s));
}

void SoakChecks::pages()
{
    // pageOf compares the name with its dot: for a fax F12 the first four characters of the page
    // name must be F12., which F12.1 meets and F123.1 does not.
    addSql(u"fax in D has no live page record"_s,
           u"SELECT m.\"FAXID\" FROM \"FAXMN\" m WHERE m.\"STATUS\" = 'D' AND EXISTS (SELECT 1 FROM "
           u"\"FAXIMG\" i "
           "WHERE i.\"DELMARK_\" = 0 AND %1) ORDER BY 1"_s.arg(pageOf));
    // Compares the stored page count with the live records, so both a missing and a surplus page
    // offend.
    addSql(u"fax in A, B or C has all its pages live"_s,
           u"SELECT m.\"FAXID\" FROM \"FAXMN\" m WHERE m.\"STATUS\" IN ('A', 'B', 'C') AND m.\"PAGES\" <> "
           "(SELECT COUNT(*) FROM \"FAXIMG\" i WHERE i.\"DELMARK_\" = 0 AND %1) ORDER BY 1"_s.arg(pageOf));
    add(u"no live page record without its fax (page names)"_s,
        column(u"SELECT i.\"FAXNAME\" FROM \"FAXIMG\" i WHERE i.\"DELMARK_\" = 0 AND NOT EXISTS "
               "(SELECT 1 FROM \"FAXMN\" m WHERE %1) ORDER BY 1"_s.arg(pageOf)),
        false);
}

void SoakChecks::mail()
{
    // A job passes as soon as one copy of its fax belongs to a live recipient with status O whose
    // REMOTE equals the job's PQUEUE.
    addSql(u"e-mail job: a copy's recipient, out, at that address"_s,
           u"SELECT p.\"FAXID\" FROM \"FAXPR\" p WHERE p.\"STATUS\" = 'M' AND NOT EXISTS (SELECT 1 FROM "
           u"\"FAXEE\" e "
           "JOIN \"FAXRT\" r ON r.\"SHORTN\" = e.\"SHORTN\" WHERE r.\"FAXID\" = p.\"FAXID\" AND "
           "e.\"DELMARK_\" = 0 "
           "AND e.\"STATUS\" = 'O' AND e.\"REMOTE\" = p.\"PQUEUE\") ORDER BY 1"_s);
    // The other way round: a copy for a recipient who is out of the office
    // came with its job (they are stored together), the forced-deletion
    // records of marking aside.
    addSql(u"copy of an absent recipient has its e-mail job"_s,
           u"SELECT r.\"FAXID\" FROM \"FAXRT\" r JOIN \"FAXEE\" e ON e.\"SHORTN\" = r.\"SHORTN\" AND "
           "e.\"DELMARK_\" = 0 AND e.\"STATUS\" = 'O' WHERE r.\"LONGN\" <> 'Dorvex ROUTER' AND NOT EXISTS "
           "(SELECT 1 FROM \"FAXPR\" p WHERE p.\"STATUS\" = 'M' AND p.\"FAXID\" = r.\"FAXID\" AND "
           "p.\"PQUEUE\" = e.\"REMOTE\") ORDER BY 1"_s);
    addSql(u"no e-mail job twice (FAXID, PQUEUE)"_s,
           u"SELECT \"FAXID\" FROM \"FAXPR\" WHERE \"STATUS\" = 'M' GROUP BY \"FAXID\", \"PQUEUE\" "
           "HAVING COUNT(*) > 1 ORDER BY 1"_s);
}

// Compares the ids the ingest printed with the rows in FAXMN. An id offends unless it was printed
// once, is stored once and carries the ingest's remote id; an id that is not stored counts 0 and
// offends too.
void SoakChecks::ingestStored()
{
    QHash<qint64, int> stored;
    QHash<qint64, QString> remote;
    for (const QStringList& row : rows(u"SELECT \"FAXID\", \"REMOTEID\" FROM \"FAXMN\""_s, 2)) {
        ++stored[row[0].toLongLong()];
        remote.insert(row[0].toLongLong(), row[1]);
    }
    QHash<qint64, int> printed;
    for (qint64 id : m_facts.ingestReported)
        ++printed[id];
    QStringList offenders;
    for (auto it = printed.cbegin(); it != printed.cend(); ++it) {
        if (it.value() != 1 || stored.value(it.key()) != 1 || remote.value(it.key()) != u"SOAK-INGEST"_s)
            offenders << QString::number(it.key());
    }
    offenders.sort();
    // A fax stored but never printed is only counted for the note, since a kill between the commit
    // and the output leaves just that.
    int unreported = 0;
    for (auto it = remote.cbegin(); it != remote.cend(); ++it)
        unreported += it.value() == u"SOAK-INGEST"_s && !printed.contains(it.key()) ? 1 : 0;
    add(u"every fax ingest printed is stored once"_s, offenders, true,
        u"%1 printed; %2 stored by an ingest killed before it printed"_s.arg(printed.size()).arg(unreported));
}

void SoakChecks::intakeStored()
{
    const QString spool = m_options.spoolDir;
    const QStringList done = QDir(spool + u"/done"_s).entryList(QDir::Files);
    const QStringList failed = QDir(spool + u"/failed"_s).entryList(QDir::Files);
    const QStringList left = QDir(spool).entryList(QDir::Files | QDir::NoDotAndDotDot);
    QStringList missing;
    for (const QString& name : m_facts.dropped) {
        if (!done.contains(name))
            missing << name;
    }
    add(u"every dropped file moved to done/ (file names)"_s, missing, false,
        u"%1 dropped, %2 in done/, %3 in failed/, %4 left in the spool"_s.arg(m_facts.dropped.size())
            .arg(done.size())
            .arg(failed.size())
            .arg(left.size()));

    // The journal: one row per stored file, naming a fax that is there once.
    QHash<QString, QStringList> journal; // file name -> fax ids
    for (const QStringList& row : rows(u"SELECT \"FILENAME\", \"FAXID\" FROM \"FAXIN\""_s, 2))
        journal[row[0]] << row[1];
    // A value of 1 means exactly one row, from the intake. Two intake rows give 2, one foreign row
    // 100, one of each 101, and an absent fax 0, so a single comparison with 1 settles it.
    QHash<QString, int> faxes;
    for (const QStringList& row : rows(u"SELECT \"FAXID\", \"REMOTEID\" FROM \"FAXMN\""_s, 2))
        faxes[row[0]] += intakeRemoteIds().contains(row[1]) ? 1 : 100; // 100: not an intake fax
    QStringList offenders;
    for (const QString& name : done) {
        const QStringList ids = journal.value(name);
        if (ids.size() != 1 || faxes.value(ids.first()) != 1)
            offenders << name;
    }
    // The other direction: a journal row whose file is not in done/ offends too. The first loop
    // took only names in done/, so no name is listed twice.
    for (auto it = journal.cbegin(); it != journal.cend(); ++it) {
        if (!done.contains(it.key()))
            offenders << it.key();
    }
    add(u"every file in done/ stored once (FAXIN, file names)"_s, offenders, false,
        u"%1 files in done/, %2 journal rows"_s.arg(done.size()).arg(journal.size()));

    // Every intake fax came through the journal, and the log names each
    // file's fax once, the one the journal names.
    QSet<QString> journalled;
    for (const QStringList& ids : std::as_const(journal))
        for (const QString& id : ids)
            journalled.insert(id);
    QStringList strays;
    for (auto it = faxes.cbegin(); it != faxes.cend(); ++it) {
        if (it.value() == 1 && !journalled.contains(it.key()))
            strays << it.key();
    }
    strays.sort();
    add(u"every intake fax has its journal row"_s, strays);

    // The log names the fax of each file it stored, and again of each file
    // it found stored already (killed between the commit and the move):
    // one fresh store per file, and always the fax the journal names.
    QFile log(m_options.workDir + u"/intake.log"_s);
    QHash<QString, int> fresh;
    QHash<QString, QStringList> named;
    if (log.open(QIODevice::ReadOnly)) {
        static const QRegularExpression storedLine(
            u"dorvexdb intake: (\\S+): (already )?stored as fax (\\d+)"_s);
        while (!log.atEnd()) {
            const auto m = storedLine.match(QString::fromUtf8(log.readLine()));
            if (!m.hasMatch())
                continue;
            // After a.tif: stored as fax 57 and later a.tif: already stored as fax 57, fresh is 1
            // and named holds 57 once.
            fresh[m.captured(1)] += m.captured(2).isEmpty() ? 1 : 0;
            if (!named[m.captured(1)].contains(m.captured(3)))
                named[m.captured(1)] << m.captured(3);
        }
    }
    QStringList wrong;
    int again = 0;
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        again += fresh.value(it.key()) == 0 ? 1 : 0;
        // Fails on two fresh stores, and on any difference between the logged ids and the
        // journal's; a file logged with two ids differs from a single journal row.
        if (fresh.value(it.key()) > 1 || journal.value(it.key()) != it.value())
            wrong << it.key();
    }
    wrong.sort();
    add(u"intake log: each file stored once, as journalled (file names)"_s, wrong, false,
        u"%1 files logged, %2 of them only as found stored already"_s.arg(named.size()).arg(again));
}

void SoakChecks::processes()
{
    add(u"no crash, every process stopped when asked"_s, m_facts.crashes + m_facts.problems, false);
    QStringList cores;
    QDirIterator it(m_options.workDir, QDir::Files, QDirIterator::Subdirectories);
    // Matches core and core.1234 but not core.txt or a name that merely contains core.
    static const QRegularExpression coreName(u"^core(\\.\\d+)?$"_s);
    while (it.hasNext()) {
        it.next();
        if (coreName.match(it.fileName()).hasMatch())
            cores << it.filePath();
    }
    add(u"no core file in the work directory"_s, cores, false);
}

// With no checks recorded this is true, so it means something only after runAll().
bool SoakChecks::allHeld() const
{
    for (const Check& c : m_checks) {
        if (c.state == State::Violated)
            return false;
    }
    return true;
}

void SoakChecks::print(QTextStream& out) const
{
    out << u"Invariant"_s.leftJustified(64) << u"Result"_s.leftJustified(10)
        << u"Offenders"_s.rightJustified(10) << u"Killed-step"_s.rightJustified(12) << "  First offenders\n";
    out << QString(128, u'-') << "\n";
    for (const Check& c : m_checks) {
        // A skipped check shows its note in place of a result, which is why the notes below leave
        // it out.
        const QString result = c.state == State::Held       ? u"held"_s
                               : c.state == State::Violated ? u"VIOLATED"_s
                                                            : c.note;
        out << c.name.leftJustified(64) << result.leftJustified(10)
            << QString::number(c.offenders.size()).rightJustified(10)
            << (c.touchedByKills < 0 ? u"-"_s : QString::number(c.touchedByKills)).rightJustified(12) << "  "
            << c.offenders.mid(0, kShown).join(u", "_s).left(200)
            << (c.offenders.size() > kShown ? ", ..." : "") << "\n";
    }
    out << "\nNotes:\n";
    for (const Check& c : m_checks) {
        if (!c.note.isEmpty() && c.state != State::Skipped)
            out << "  " << c.name << ": " << c.note << "\n";
    }
    out << "  Killed-step: offenders that a worker step broken off by a kill may have touched.\n";
}
