/*
 * Runs a fax spool on Qt's event loop. A look at the directory compares each file with what the
 * previous look saw, and files that have settled are queued and taken one per turn. Taking a file
 * means reading it, hashing it into a key and looking that key up in the journal. A known key
 * leads to a move into done/, an unknown one to storing the fax and its journal record together
 * and then moving the file. Content that cannot be read as a fax goes to failed/ with a note,
 * while database trouble leaves the file in the spool with a retry time. start() must succeed
 * before any of this runs, and the stop flag is checked between faxes.
 */
#include "Intake.h"

#include "DbFormat.h"
#include "FaxTiff.h"
#include "Schema.h"
#include "SchemaCreator.h"
#include "Table.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kDone = "done";
const QByteArray kFailed = "failed";
const QString kJournal = u"FAXIN"_s;

// What two looks at a file are compared by. The inode catches a file replaced by another of the
// same size and time. With exists false the other fields mean nothing.
struct FileState
{
    bool exists = false;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
};

// Follows links, so a link has the size and time of its target; lstat is asked only when the
// target cannot be reached, and then describes the link itself.
FileState stateOf(const QByteArray& path)
{
    struct stat st = {};
    // A dangling link is still a file of the spool: it is filed as failed.
    if (::stat(path.constData(), &st) != 0 && ::lstat(path.constData(), &st) != 0)
        return {};
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
    return {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            quint64(st.st_ino)};
}

// The names in the spool that may be faxes, as the file system has them:
// no dot-files and no directories. Devices and pipes are listed, to be
// filed as failed.
QList<QByteArray> spoolNames(const QByteArray& dir)
{
    QList<QByteArray> names;
    DIR* d = ::opendir(dir.constData());
    if (!d)
        return names;
    while (const dirent* entry = ::readdir(d)) {
        const QByteArray name(entry->d_name);
        if (name.isEmpty() || name.startsWith('.'))
            continue;
        struct stat st = {};
        // Flag 0 follows links, so a link to a directory is skipped as well. A name whose stat
        // fails stays in the list, which is how a dangling link gets through.
        if (::fstatat(::dirfd(d), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
            continue;
        names << name;
    }
    ::closedir(d);
    // readdir promises no order; sorting makes the list the same for the same names.
    std::sort(names.begin(), names.end());
    return names;
}

// Renames without replacing: a file of the target's name, there already or
// arriving at the same moment, is never overwritten.
int renameNoReplace(const QByteArray& src, const QByteArray& dst)
{
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two errors mean that the kernel or the file system lacks the call or its flag, and
    // lead to the two-step way below. Any other, EEXIST above all, goes back to the caller, which
    // picks its next step by it.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: only this intake writes into its
    // subdirectories, so looking first is enough.
    struct stat st = {};
    // lstat, so that a dangling link under the target's name counts as taken too.
    if (::lstat(dst.constData(), &st) == 0)
        return EEXIST;
    return ::rename(src.constData(), dst.constData()) == 0 ? 0 : errno;
}

// NAME, then NAME-2, NAME-3 ... before the suffix.
QByteArray candidateName(const QByteArray& name, int n)
{
    if (n == 1)
        return name;
    // The number goes before the last dot: "fax.tif" with 2 gives "fax-2.tif", and "a.tar.gz"
    // gives "a.tar-2.gz".
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray number = '-' + QByteArray::number(n);
    // Without a dot (-1), or with one only at the start (0), there is no suffix to keep: "fax"
    // gives "fax-2".
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

// Moves the spool file into dir under the first free name; before each
// attempt prepare(target) may write beside it. Returns the name it got, or
// empty with *error set.
QByteArray moveInto(const QByteArray& from, const QByteArray& dir, const QByteArray& name, QString* error,
                    const std::function<bool(const QByteArray& target, QString* error)>& prepare = {})
{
    for (int n = 1; n < 100000; ++n) {
        const QByteArray target = candidateName(name, n);
        const QByteArray to = dir + '/' + target;
        // Looked at before prepare runs, so that nothing is written beside a file that already has
        // this name.
        if (stateOf(to).exists)
            continue;
        if (prepare && !prepare(target, error))
            return {};
        // The name may have been taken since the look above. EEXIST then moves on to the next
        // number, and prepare runs again for the new name; any other error ends the search, since
        // another name would not help.
        const int rc = renameNoReplace(from, to);
        if (rc == 0)
            return target;
        if (rc != EEXIST) {
            *error = u"cannot move it to %1: %2"_s.arg(Intake::shownName(to), qt_error_string(rc));
            return {};
        }
    }
    *error = u"no free name for it in %1"_s.arg(Intake::shownName(dir));
    return {};
}

// Writes a small file whole under its name, or not at all: a file beside it
// first, synced, then renamed over it.
bool writeWhole(const QByteArray& path, const QByteArray& data, QString* error)
{
    const qsizetype slash = path.lastIndexOf('/');
    // For "failed/a.tif.err" this is "failed/.a.tif.err.part". It lies in the same directory, so
    // the rename stays within one file system and replaces the target in one step.
    const QByteArray part = path.left(slash + 1) + '.' + path.mid(slash + 1) + ".part";
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    bool ok = fd >= 0;
    // write may take less than it was given, so done advances by what was accepted. An interrupted
    // call is repeated from the same place; a result of 0 counts as failure, which keeps the loop
    // from running forever.
    for (qsizetype done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n;
    }
    // Synced before the rename, so that the final name does not come to stand for data still
    // missing from the disk after a crash.
    ok = ok && ::fsync(fd) == 0;
    // close may change errno, so the cause of a failed open, write or fsync is kept first. If
    // those went well and the rename failed, errno itself is the cause.
    const int saved = errno;
    if (fd >= 0)
        ::close(fd);
    if (ok && ::rename(part.constData(), path.constData()) == 0)
        return true;
    *error = qt_error_string(ok ? errno : saved);
    ::unlink(part.constData());
    return false;
}

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QString badLineText(const FaxTiff::ReceiveInfo& info)
{
    if (!info.hasBadLineTags)
        return {};
    static const QStringList clean{u"clean"_s, u"regenerated"_s, u"unclean"_s};
    QString text = u"; bad lines %1, at most %2 in a row"_s.arg(info.badLines).arg(info.consecutiveBadLines);
    // A negative value adds nothing; one beyond the three known words is shown as its number.
    if (info.cleanFaxData >= 0)
        text += u", data %1"_s.arg(clean.value(info.cleanFaxData, QString::number(info.cleanFaxData)));
    return text;
}

// A file the intake may not read now may be given to it later (its owner
// or mode changed): it waits in the spool like a fax the database refused.
bool mayBeReadableLater(int systemError)
{
    return systemError == EACCES || systemError == EPERM;
}

} // namespace

// Only prepares paths, timers and connections. The disk and the database are not touched before
// start(), which is also what starts the scan timer.
Intake::Intake(AdminTool& tool, Options options, IntakeLog& log, QObject* parent)
    : QObject(parent), m_tool(tool), m_options(std::move(options)), m_log(log)
{
    // Made absolute once, so that a later change of the working directory does not move the spool.
    // The byte form beside it is what the system calls use.
    m_options.spoolDir = QDir(m_options.spoolDir).absolutePath();
    m_spoolPath = QFile::encodeName(m_options.spoolDir);
    if (!m_options.readFile)
        m_options.readFile = &AdminTool::readPageFileAt;
    // Settle and retry times are measured on this clock, so setting the system's time neither
    // shortens nor stretches them.
    m_clock.start();
    m_scanTimer.setInterval(m_options.scanMs);
    connect(&m_scanTimer, &QTimer::timeout, this, &Intake::scan);
    // A burst of directory changes makes one look.
    m_soon.setSingleShot(true);
    // scanSoon() does not restart a running timer, so a steady stream of changes cannot put the
    // look off beyond this delay.
    m_soon.setInterval(50);
    connect(&m_soon, &QTimer::timeout, this, &Intake::scan);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &Intake::scanSoon);
}

// Closing the descriptor gives up the spool's lock. It is still -1 when start() did not get as far
// as opening the lock file.
Intake::~Intake()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

// The NUL bytes keep neighbouring parts apart: without them name "a1" with size 2 and name "a"
// with size 12 would feed the same bytes. The result is 64 hex digits. Since the journal holds
// these keys, a change to what is hashed, or its order, makes stored files still waiting in the
// spool look new.
QString Intake::fileKey(const QByteArray& name, qint64 size, qint64 mtimeNs, const QByteArray& data)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(name);
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QByteArray::number(size) + '\0' + QByteArray::number(mtimeNs) + '\0');
    hash.addData(data);
    return QString::fromLatin1(hash.result().toHex());
}

QString Intake::shownName(const QByteArray& name)
{
    // Stateless makes a sequence broken off at the end of the name an error instead of something
    // to be continued by a later call. The decoding happens in the conversion to QString, so
    // hasError() may be asked only after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(name);
    if (!utf8.hasError())
        return decoded;
    QString shown;
    for (const char c : name) {
        // Taken as unsigned, since a plain char above 0x7F may be negative. The byte E9 is shown
        // as \xE9.
        const uchar byte = uchar(c);
        if (byte < 0x80)
            shown += QLatin1Char(char(byte));
        else
            shown += u"\\x"_s + QString::number(byte, 16).toUpper();
    }
    return shown;
}

QByteArray Intake::pathOf(const QByteArray& name) const
{
    return m_spoolPath + '/' + name;
}

// The order matters: the lock is taken before the database is opened, so a second intake on the
// same spool is refused without touching the tables. Looking at the spool begins last, when
// everything a fax needs is in place.
void Intake::start()
{
    const QString& spool = m_options.spoolDir;
    if (!QFileInfo(spool).isDir())
        throw IntakeRefused(u"The spool directory %1 does not exist."_s.arg(spool));
    // Taking a fax moves its file out of the spool.
    if (::access(m_spoolPath.constData(), W_OK | X_OK) != 0)
        throw IntakeRefused(
            u"The spool directory %1 cannot be written: %2."_s.arg(spool, qt_error_string(errno)));
    // A directory left by an earlier run is welcome, hence EEXIST passes. It is also the answer
    // when a plain file has the name, which the isDir check then refuses.
    for (const QByteArray& sub : {kDone, kFailed}) {
        const QByteArray path = m_spoolPath + '/' + sub;
        if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST)
            throw IntakeRefused(
                u"Cannot create %1: %2."_s.arg(QFile::decodeName(path), qt_error_string(errno)));
        if (!QFileInfo(QFile::decodeName(path)).isDir())
            throw IntakeRefused(
                u"%1 is in the way of the intake's directory."_s.arg(QFile::decodeName(path)));
    }
    // The leading dot keeps the lock file out of spoolNames(), so it is not taken for a fax.
    // O_CLOEXEC keeps a program started from this process from inheriting the lock.
    const QByteArray lockName = m_spoolPath + "/.dorvexdb-intake.lock";
    m_lockFd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        throw IntakeRefused(u"Cannot open the spool's lock file: %1"_s.arg(qt_error_string(errno)));
    // Held until the process ends, however it ends.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        throw IntakeRefused(u"Another intake is taking faxes from %1."_s.arg(spool));

    openDatabase();
    Database& db = m_tool.db();
    // A database made without the journal gets it here, before the first lookup needs it.
    if (!db.tableExists(kJournal))
        db.transaction([&] { SchemaCreator::createTable(db, *Schema::table(kJournal)); });

    if (m_options.testDelayMs > 0)
        m_tool.setPageStoredHook([ms = m_options.testDelayMs](int) { QThread::msleep(ulong(ms)); });
    m_watcher.addPath(spool);
    m_scanTimer.start();
    logLine(Level::Info, u"taking faxes from %1"_s.arg(spool));
    // Files already waiting cause no directory change, so the first look is asked for here.
    scanSoon();
}

void Intake::openDatabase()
{
    openServiceDatabase(m_tool);
}

// What a restart would find again is refused; a database server that is
// not reached may be back at the next start.
void openServiceDatabase(AdminTool& tool, const QString& consequence)
{
    Database& db = tool.db();
    const QString dataPath = db.dataPath();
    const QString init = u"make it with: dorvexdb init %1"_s;
    if (!db.isPostgres() && !QFileInfo(dataPath).isDir())
        throw IntakeRefused(u"The data directory %1 does not exist."_s.arg(dataPath));
    // Opening is tried first and the cause looked for only after it fails. A missing database
    // becomes IntakeRefused; anything else is thrown on unchanged as the DbError it was, so that
    // the caller can tell the two apart.
    try {
        tool.open();
    } catch (const DbError& e) {
        if (!db.isPostgres() && !QFileInfo(db.databaseFile()).isFile())
            throw IntakeRefused(u"There is no fax database in %1 (no %2); %3."_s.arg(
                dataPath, Database::databaseFileName(), init.arg(dataPath)));
        if (db.isPostgres() && tool.serverHasDatabase() == false) {
            const QString name = db.serverDatabaseName();
            throw IntakeRefused(u"The server %1 has no database %2; %3."_s.arg(
                db.engine().serverLabel(), name, init.arg(name + u" --server ADDRESS"_s)));
        }
        throw;
    }
    // Opening succeeds on a read-only database too, so this has to be asked separately.
    if (db.isReadOnly())
        throw IntakeRefused(u"The fax database %1 is read-only for this user: %2."_s.arg(
            db.databaseFile(), consequence));
    if (!db.tableExists(u"FAXMN"_s))
        throw IntakeRefused(u"The database %1 holds no fax tables; make them with dorvexdb init."_s.arg(
            db.isPostgres() ? db.serverDatabaseName() : db.databaseFile()));
}

// A second call returns at once, so finished() is emitted once. A takeNext() already queued may
// still run afterwards; it sees the flag and does nothing.
void Intake::stop()
{
    if (m_stopping)
        return;
    // Faxes are stored between turns of the event loop, so none is in
    // progress here.
    m_stopping = true;
    m_scanTimer.stop();
    m_soon.stop();
    logLine(Level::Info, u"stopped"_s);
    emit finished();
}

void Intake::scanSoon()
{
    if (!m_stopping && !m_soon.isActive())
        m_soon.start();
}

// Builds m_seen and m_ready anew at each look. Names no longer in the spool drop out of m_seen by
// not being copied, and a file still queued from the last look is found ready again, so replacing
// the queue loses nothing.
void Intake::scan()
{
    if (m_stopping)
        return;
    const QList<QByteArray> names = spoolNames(m_spoolPath);
    const qint64 now = m_clock.elapsed();
    // Modification times are wall-clock times, so they need this one; now is on our own clock and
    // must not be compared with them.
    const qint64 wallNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    QHash<QByteArray, Seen> seen;
    QList<std::pair<qint64, QByteArray>> ready;
    for (const QByteArray& name : names) {
        const FileState st = stateOf(pathOf(name));
        if (!st.exists)
            continue;
        // value() gives a default record for an unknown name, so contains() is what tells a new
        // file from a known one.
        Seen s = m_seen.value(name);
        const bool unchanged =
            m_seen.contains(name) && s.size == st.size && s.mtimeNs == st.mtimeNs && s.inode == st.inode;
        // A new or altered file starts its settle time afresh. The retry time and the remembered
        // read error are cleared with it, as they belonged to the earlier contents.
        if (!unchanged)
            s = {st.size, st.mtimeNs, st.inode, now, 0, {}};
        seen.insert(name, s);
        // Unchanged for the settle time by our own clock; or, seen twice
        // alike, last written that long ago (a file renamed in after it was
        // written, or one that waited while the intake was down).
        const bool settled = now - s.sinceMs >= m_options.settleMs ||
                             (unchanged && wallNs - st.mtimeNs >= qint64(m_options.settleMs) * 1000000);
        // With settleMs 2000, a file first seen at 10000 and left alone is ready from 12000 on;
        // one last written an hour ago is ready at its second look. A failed attempt holds the
        // file back until retryAtMs even though it has settled.
        if (settled && s.retryAtMs <= now)
            ready.append({st.mtimeNs, name});
    }
    m_seen = std::move(seen);
    // Oldest modification first, so faxes are stored about in the order they came; equal times go
    // by name.
    std::sort(ready.begin(), ready.end());
    m_ready.clear();
    for (const auto& entry : std::as_const(ready))
        m_ready << entry.second;
    // The flag keeps at most one takeNext() queued, whether this look or the previous fax asked
    // for it. Without it two chains would work through the same list.
    if (!m_ready.isEmpty() && !m_takeQueued) {
        m_takeQueued = true;
        QTimer::singleShot(0, this, &Intake::takeNext);
    }
}

void Intake::takeNext()
{
    m_takeQueued = false;
    if (m_stopping || m_ready.isEmpty())
        return;
    const QByteArray name = m_ready.takeFirst();
    const auto it = m_seen.constFind(name);
    if (it != m_seen.constEnd())
        process(name, it.value());
    // One fax per turn, so that a stop request is seen between faxes.
    if (!m_ready.isEmpty() && !m_stopping) {
        m_takeQueued = true;
        QTimer::singleShot(0, this, &Intake::takeNext);
    }
}

// scan() carries this time along while the file stays unchanged; a change to the file clears it.
void Intake::retryLater(const QByteArray& name)
{
    m_seen[name].retryAtMs = m_clock.elapsed() + m_options.retryMs;
}

// Works from the state scan() recorded and checks it before and after reading, so that a file
// still being written is neither stored half nor filed as failed. seen refers to the entry in
// m_seen: once that is removed it must not be used again, which is why each removal is followed by
// a return.
bool Intake::process(const QByteArray& name, const Seen& seen)
{
    const QByteArray path = pathOf(name);
    const QString shown = shownName(name);
    const auto changed = [&](const FileState& st) {
        return !st.exists || st.size != seen.size || st.mtimeNs != seen.mtimeNs || st.inode != seen.inode;
    };
    if (changed(stateOf(path))) {
        m_seen.remove(name); // looked at afresh
        return false;
    }
    const QString later = u"left in the spool, tried again in %1 s"_s.arg(m_options.retryMs / 1000);
    QByteArray data;
    try {
        data = m_options.readFile(path, shown);
    } catch (const DbError& e) {
        // A file that changed or vanished during the attempt says nothing about its contents; it
        // goes back to settling instead of to failed/.
        if (changed(stateOf(path))) {
            m_seen.remove(name);
            return false;
        }
        // Null for any other DbError, which then falls through to failed/.
        const auto* unreadable = dynamic_cast<const PageFileError*>(&e);
        if (unreadable && mayBeReadableLater(unreadable->systemError())) {
            // Logged once while it stays so, not at every attempt.
            const QString why = u"cannot be read: "_s + qt_error_string(unreadable->systemError());
            // New permissions change neither size nor modification time, so the file's entry and
            // this text survive from look to look, and it is the retry that notices the file has
            // become readable.
            if (seen.unreadable != why)
                logLine(Level::Error, u"%1: %2; %3"_s.arg(shown, why, later));
            m_seen[name].unreadable = why;
            retryLater(name);
            return true;
        }
        fileAsFailed(name, e.message());
        return true;
    }
    // Written to while it was read: not complete after all.
    if (data.size() != seen.size || changed(stateOf(path))) {
        m_seen.remove(name);
        return false;
    }
    // Made from the recorded size and time, which the check above has just found to be still the
    // file's own. After a kill the same untouched file therefore gives the same key.
    const QString key = fileKey(name, seen.size, seen.mtimeNs, data);
    const auto notNow = [&](const QString& why) {
        logLine(Level::Error, u"%1: %2; %3"_s.arg(shown, why, later));
        retryLater(name);
    };
    qint64 stored = 0;
    try {
        stored = storedFaxId(key);
    } catch (const DbError& e) {
        dropConnection();
        notNow(u"the journal cannot be read: "_s + e.logText());
        return true;
    }
    // 0 stands for no journal record. For a known key the pages are not even decoded; if the move
    // fails, the next attempt comes through here again.
    if (stored > 0) {
        // Stored before the intake stopped short of moving it.
        QString error;
        const QByteArray target = moveInto(path, m_spoolPath + '/' + kDone, name, &error);
        if (target.isEmpty())
            notNow(u"already stored as fax %1, but %2"_s.arg(stored).arg(error));
        else
            logLine(Level::Info, u"%1: already stored as fax %2; moved to %3/%4"_s.arg(shown).arg(stored).arg(
                                     QString::fromLatin1(kDone), shownName(target)));
        return true;
    }
    storeFax(name, data, seen, key);
    return true;
}

// The scope from key to key leaves just the records of this file, so first() fails when there is
// none and the answer is 0.
qint64 Intake::storedFaxId(const QString& key)
{
    m_tool.open(); // again after a failure dropped the connection
    Table journal(m_tool.db(), kJournal);
    journal.open();
    journal.selectTag(u"FILEKEY"_s);
    journal.setScope(key, key);
    return journal.first() ? journal.field(u"FAXID"_s).asInteger() : 0;
}

// The step that fails decides where the file goes: undecodable pages send it to failed/, a
// database error leaves it in the spool, and after the commit it can only go to done/ or wait
// there to be moved.
void Intake::storeFax(const QByteArray& name, const QByteArray& data, const Seen& seen, const QString& key)
{
    const QString shown = shownName(name);
    QStringList warnings;
    QList<AdminTool::PageImage> pages;
    try {
        pages = AdminTool::pagesOf(shown, data, &warnings);
    } catch (const DbError& e) {
        fileAsFailed(name, e.message());
        return;
    }
    const FaxTiff::ReceiveInfo info =
        FaxTiff::isTiff(data) ? FaxTiff::readReceiveInfo(data) : FaxTiff::ReceiveInfo();
    const bool fromFile = !info.description.isEmpty();
    const QString given = fromFile ? info.description : m_options.fallbackRemoteId;
    // The log names the sender as the fax record keeps it.
    const QString remoteId = AdminTool::storedRemoteId(given);
    QString whole = given;
    // Blanks at the end do not count as lost text: a sender that fills the width exactly and has
    // two blanks after it is not reported as cut.
    while (!whole.isEmpty() && whole.back().isSpace())
        whole.chop(1);
    const bool cut = whole.size() > AdminTool::remoteIdWidth();
    // The file's modification time serves as the time of reception, brought from nanoseconds to
    // milliseconds. The journal's date and time below are those of storing.
    const QDateTime receivedAt = QDateTime::fromMSecsSinceEpoch(seen.mtimeNs / 1000000);
    qint64 faxId = 0;
    QString note;
    try {
        // Writes the journal record in the fax's own transaction, so neither exists without the
        // other. As it may run more than once, it must set its results afresh: note is assigned,
        // not added to.
        faxId = m_tool.ingest(remoteId, pages, receivedAt, [&](qint64 id) {
            Database& db = m_tool.db();
            const QDateTime now = QDateTime::currentDateTime();
            Table journal(db, kJournal);
            journal.open();
            journal.append();
            journal.field(u"FILEKEY"_s).setString(key);
            journal.field(u"FILENAME"_s).setString(shown);
            journal.field(u"FAXID"_s).setInteger(id);
            journal.field(u"INDATE"_s).setDate(now.date());
            journal.field(u"INTIME"_s).setString(DbFormat::timeText(now.time()));
            journal.post();
            if (m_storedHook)
                note = m_storedHook(db, id, remoteId);
        });
    } catch (const DbError& e) {
        // The fault may lie with the database and not the file, so the file is not filed as
        // failed.
        dropConnection();
        logLine(Level::Error,
                u"%1: not stored: %2; left in the spool, tried again in %3 s"_s.arg(shown, e.logText())
                    .arg(m_options.retryMs / 1000));
        retryLater(name);
        return;
    }
    if (m_options.testDelayMs > 0)
        QThread::msleep(ulong(m_options.testDelayMs));

    QString error;
    // Comes after the commit. If the process dies in between, the file is still in the spool and
    // its key in the journal, and process() then moves it without storing it again.
    const QByteArray target = moveInto(pathOf(name), m_spoolPath + '/' + kDone, name, &error);
    const QString origin = fromFile ? u"from the file"_s : u"fall-back"_s;
    QString line =
        u"%1: stored as fax %2, %3, remote id %4 (%5)%6"_s.arg(shown)
            .arg(faxId)
            .arg(pages.size() == 1 ? u"1 page"_s : u"%1 pages"_s.arg(pages.size()))
            .arg(quoted(remoteId),
                 cut ? origin + u", cut to its %1 characters"_s.arg(AdminTool::remoteIdWidth()) : origin,
                 badLineText(info));
    if (!warnings.isEmpty())
        line += u"; "_s + warnings.join(u"; "_s);
    if (!note.isEmpty())
        line += u"; "_s + note;
    if (target.isEmpty()) {
        // The journal knows it: the next look only moves it.
        logLine(Level::Error, line + u"; but "_s + error);
        retryLater(name);
        return;
    }
    // A fax stored with warnings is still stored and moved; only the level of its line differs.
    logLine(warnings.isEmpty() ? Level::Info : Level::Warning,
            line + u"; moved to %1/%2"_s.arg(QString::fromLatin1(kDone), shownName(target)));
}

void Intake::fileAsFailed(const QByteArray& name, const QString& message)
{
    const QString shown = shownName(name);
    // The reading functions name the file they read: the line names it once.
    QString reason = message;
    // With the file shown as "a.tif", the message "a.tif: no pages" becomes "no pages"; the 2 is
    // the length of the colon and blank.
    if (reason.startsWith(shown + u": "_s))
        reason = reason.mid(shown.size() + 2);
    const QByteArray dir = m_spoolPath + '/' + kFailed;
    // The note is written before the file is moved, so no failed file is
    // ever without its reason.
    const auto writeNote = [&](const QByteArray& target, QString* error) {
        QString text;
        QTextStream out(&text);
        out << "file: " << shown << "\n"
            << "failed: " << QDateTime::currentDateTime().toString(Qt::ISODate) << "\n"
            << "reason: " << reason << "\n";
        out.flush();
        QString why;
        if (writeWhole(dir + '/' + target + ".err", text.toUtf8(), &why))
            return true;
        *error = u"cannot write its note: "_s + why;
        return false;
    };
    QString error;
    const QByteArray target = moveInto(pathOf(name), dir, name, &error, writeNote);
    if (target.isEmpty()) {
        logLine(Level::Error,
                u"%1: failed: %2; but %3; left in the spool, tried again in %4 s"_s.arg(shown, reason, error)
                    .arg(m_options.retryMs / 1000));
        // The file has not left the spool, so the next attempt reads it again and goes through the
        // same steps.
        retryLater(name);
        return;
    }
    const QString moved = shownName(target);
    logLine(Level::Error, u"%1: failed: %2; moved to %3/%4 with %4.err"_s.arg(
                              shown, reason, QString::fromLatin1(kFailed), moved));
}

// A failure may have come from a connection the server dropped: the next
// attempt connects afresh.
void Intake::dropConnection()
{
    // storedFaxId() opens the tool again before its lookup, so the next attempt needs no other
    // preparation.
    m_tool.db().close();
    m_tool.db().engine().setErrorCode(0);
}

void Intake::logLine(Level level, const QString& text)
{
    m_log.line(level, text);
}

namespace {

// A signal handler gets no context of its own, so the pipe's writing end has to be reachable from
// here. There is one such place, hence one StopSignals object at a time.
int stopSignalFd = -1;

// Does no more than a write, which is allowed inside a signal handler; emitting a Qt signal here
// would not be. errno is put back because the interrupted code may be about to read it.
void onStopSignal(int signal)
{
    const char byte = char(signal);
    const int saved = errno;
    [[maybe_unused]] const auto n = ::write(stopSignalFd, &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the reading loop
    // below ends when the pipe is empty.
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw DbError(u"Cannot watch for stop signals: %1"_s.arg(qt_error_string(errno)));
    // Set before the handlers are installed, so that the first signal already finds the pipe.
    stopSignalFd = m_fds[1];
    auto* notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (::read(m_fds[0], &byte, 1) == 1)
            emit stopRequested(int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR in the middle of
    // storing a fax.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The default actions come back before the pipe is closed; the other way round, a signal in
// between would write to a closed descriptor, or to one reused for something else.
StopSignals::~StopSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    stopSignalFd = -1;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}
