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
#include <QSaveFile>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kDone = u"done"_s;
const QString kFailed = u"failed"_s;
const QString kJournal = u"FAXIN"_s;

struct FileState
{
    bool exists = false;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
};

FileState stateOf(const QString& path)
{
    struct stat st = {};
    const QByteArray name = QFile::encodeName(path);
    // A dangling link is still a file of the spool: it is filed as failed.
    if (::stat(name.constData(), &st) != 0 && ::lstat(name.constData(), &st) != 0)
        return {};
    return {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            quint64(st.st_ino)};
}

// Renames without replacing: a file of the target's name, there already or
// arriving at the same moment, is never overwritten.
int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: only this intake writes into its
    // subdirectories, so looking first is enough.
    struct stat st = {};
    if (::lstat(dst.constData(), &st) == 0)
        return EEXIST;
    return ::rename(src.constData(), dst.constData()) == 0 ? 0 : errno;
}

// NAME, then NAME-2, NAME-3 ... before the suffix.
QString candidateName(const QString& name, int n)
{
    if (n == 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return u"%1-%2"_s.arg(name).arg(n);
    return u"%1-%2%3"_s.arg(name.left(dot)).arg(n).arg(name.mid(dot));
}

// Moves the spool file into dir under the first free name; before each
// attempt prepare(target) may write beside it. Returns the name it got, or
// empty with *error set.
QString moveInto(const QString& from, const QString& dir, const QString& name, QString* error,
                 const std::function<bool(const QString& target, QString* error)>& prepare = {})
{
    for (int n = 1; n < 100000; ++n) {
        const QString target = candidateName(name, n);
        const QString to = dir + u'/' + target;
        if (stateOf(to).exists)
            continue;
        if (prepare && !prepare(target, error))
            return {};
        const int rc = renameNoReplace(from, to);
        if (rc == 0)
            return target;
        if (rc != EEXIST) {
            *error = u"cannot move it to %1: %2"_s.arg(to, qt_error_string(rc));
            return {};
        }
    }
    *error = u"no free name for it in %1"_s.arg(dir);
    return {};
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
    if (info.cleanFaxData >= 0)
        text += u", data %1"_s.arg(clean.value(info.cleanFaxData, QString::number(info.cleanFaxData)));
    return text;
}

} // namespace

Intake::Intake(AdminTool& tool, Options options, QTextStream& log, QObject* parent)
    : QObject(parent), m_tool(tool), m_options(std::move(options)), m_log(log)
{
    m_options.spoolDir = QDir(m_options.spoolDir).absolutePath();
    // Under systemd the journal reads a priority from the start of each line.
    m_journald = qEnvironmentVariableIsSet("JOURNAL_STREAM");
    m_clock.start();
    m_scanTimer.setInterval(m_options.scanMs);
    connect(&m_scanTimer, &QTimer::timeout, this, &Intake::scan);
    // A burst of directory changes makes one look.
    m_soon.setSingleShot(true);
    m_soon.setInterval(50);
    connect(&m_soon, &QTimer::timeout, this, &Intake::scan);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &Intake::scanSoon);
}

Intake::~Intake()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString Intake::fileKey(const QString& name, qint64 size, qint64 mtimeNs, const QByteArray& data)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(name.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QByteArray::number(size) + '\0' + QByteArray::number(mtimeNs) + '\0');
    hash.addData(data);
    return QString::fromLatin1(hash.result().toHex());
}

void Intake::start()
{
    const QString& spool = m_options.spoolDir;
    if (!QFileInfo(spool).isDir())
        throw DbError(u"The spool directory %1 does not exist."_s.arg(spool));
    for (const QString& sub : {kDone, kFailed}) {
        if (!QDir(spool).mkpath(sub))
            throw DbError(u"Cannot create %1/%2."_s.arg(spool, sub));
    }
    const QByteArray lockName = QFile::encodeName(spool + u"/.dorvexdb-intake.lock"_s);
    m_lockFd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        throw DbError(u"Cannot open the spool's lock file: %1"_s.arg(qt_error_string(errno)));
    // Held until the process ends, however it ends.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        throw DbError(u"Another intake is taking faxes from %1."_s.arg(spool));

    m_tool.open();
    Database& db = m_tool.db();
    if (!db.tableExists(kJournal))
        db.transaction([&] { SchemaCreator::createTable(db, *Schema::table(kJournal)); });

    if (m_options.testDelayMs > 0)
        m_tool.setPageStoredHook([ms = m_options.testDelayMs](int) { QThread::msleep(ulong(ms)); });
    m_watcher.addPath(spool);
    m_scanTimer.start();
    logLine(Level::Info, u"taking faxes from %1"_s.arg(spool));
    scanSoon();
}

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

void Intake::scan()
{
    if (m_stopping)
        return;
    const QDir dir(m_options.spoolDir);
    // No dot-files (QDir::Hidden is not asked for) and no directories;
    // devices and pipes are listed, to be filed as failed.
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const qint64 now = m_clock.elapsed();
    const qint64 wallNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    QHash<QString, Seen> seen;
    QList<std::pair<qint64, QString>> ready;
    for (const QString& name : names) {
        const FileState st = stateOf(dir.filePath(name));
        if (!st.exists)
            continue;
        Seen s = m_seen.value(name);
        const bool unchanged =
            m_seen.contains(name) && s.size == st.size && s.mtimeNs == st.mtimeNs && s.inode == st.inode;
        if (!unchanged)
            s = {st.size, st.mtimeNs, st.inode, now, 0};
        seen.insert(name, s);
        // Unchanged for the settle time by our own clock; or, seen twice
        // alike, last written that long ago (a file renamed in after it was
        // written, or one that waited while the intake was down).
        const bool settled = now - s.sinceMs >= m_options.settleMs ||
                             (unchanged && wallNs - st.mtimeNs >= qint64(m_options.settleMs) * 1000000);
        if (settled && s.retryAtMs <= now)
            ready.append({st.mtimeNs, name});
    }
    m_seen = std::move(seen);
    std::sort(ready.begin(), ready.end());
    m_ready.clear();
    for (const auto& entry : std::as_const(ready))
        m_ready << entry.second;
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
    const QString name = m_ready.takeFirst();
    const auto it = m_seen.constFind(name);
    if (it != m_seen.constEnd())
        process(name, it.value());
    // One fax per turn, so that a stop request is seen between faxes.
    if (!m_ready.isEmpty() && !m_stopping) {
        m_takeQueued = true;
        QTimer::singleShot(0, this, &Intake::takeNext);
    }
}

bool Intake::process(const QString& name, const Seen& seen)
{
    const QString path = m_options.spoolDir + u'/' + name;
    const auto changed = [&](const FileState& st) {
        return !st.exists || st.size != seen.size || st.mtimeNs != seen.mtimeNs || st.inode != seen.inode;
    };
    if (changed(stateOf(path))) {
        m_seen.remove(name); // looked at afresh
        return false;
    }
    QByteArray data;
    try {
        data = AdminTool::readPageFile(path);
    } catch (const DbError& e) {
        if (changed(stateOf(path))) {
            m_seen.remove(name);
            return false;
        }
        fileAsFailed(name, e.message());
        return true;
    }
    // Written to while it was read: not complete after all.
    if (data.size() != seen.size || changed(stateOf(path))) {
        m_seen.remove(name);
        return false;
    }
    const QString key = fileKey(name, seen.size, seen.mtimeNs, data);
    const auto retryLater = [&](const QString& why) {
        logLine(Level::Error, u"%1: %2; left in the spool, tried again in %3 s"_s.arg(name, why).arg(
                                  m_options.retryMs / 1000));
        m_seen[name].retryAtMs = m_clock.elapsed() + m_options.retryMs;
    };
    qint64 stored = 0;
    try {
        stored = storedFaxId(key);
    } catch (const DbError& e) {
        dropConnection();
        retryLater(u"the journal cannot be read: "_s + e.logText());
        return true;
    }
    if (stored > 0) {
        // Stored before the intake stopped short of moving it.
        QString error;
        const QString target = moveInto(path, m_options.spoolDir + u'/' + kDone, name, &error);
        if (target.isEmpty())
            retryLater(u"already stored as fax %1, but %2"_s.arg(stored).arg(error));
        else
            logLine(Level::Info, u"%1: already stored as fax %2; moved to %3/%4"_s.arg(name).arg(stored).arg(
                                     kDone, target));
        return true;
    }
    storeFax(name, path, data, seen, key);
    return true;
}

qint64 Intake::storedFaxId(const QString& key)
{
    m_tool.open(); // again after a failure dropped the connection
    Table journal(m_tool.db(), kJournal);
    journal.open();
    journal.selectTag(u"FILEKEY"_s);
    journal.setScope(key, key);
    return journal.first() ? journal.field(u"FAXID"_s).asInteger() : 0;
}

void Intake::storeFax(const QString& name, const QString& path, const QByteArray& data, const Seen& seen,
                      const QString& key)
{
    QStringList warnings;
    QList<AdminTool::PageImage> pages;
    try {
        pages = AdminTool::pagesOf(name, data, &warnings);
    } catch (const DbError& e) {
        fileAsFailed(name, e.message());
        return;
    }
    const FaxTiff::ReceiveInfo info =
        FaxTiff::isTiff(data) ? FaxTiff::readReceiveInfo(data) : FaxTiff::ReceiveInfo();
    const bool fromFile = !info.description.isEmpty();
    const QString remoteId = fromFile ? info.description : m_options.fallbackRemoteId;
    const QDateTime receivedAt = QDateTime::fromMSecsSinceEpoch(seen.mtimeNs / 1000000);
    qint64 faxId = 0;
    QString note;
    try {
        faxId = m_tool.ingest(remoteId, pages, receivedAt, [&](qint64 id) {
            Database& db = m_tool.db();
            const QDateTime now = QDateTime::currentDateTime();
            Table journal(db, kJournal);
            journal.open();
            journal.append();
            journal.field(u"FILEKEY"_s).setString(key);
            journal.field(u"FILENAME"_s).setString(name);
            journal.field(u"FAXID"_s).setInteger(id);
            journal.field(u"INDATE"_s).setDate(now.date());
            journal.field(u"INTIME"_s).setString(DbFormat::timeText(now.time()));
            journal.post();
            if (m_storedHook)
                note = m_storedHook(db, id, remoteId);
        });
    } catch (const DbError& e) {
        dropConnection();
        logLine(Level::Error,
                u"%1: not stored: %2; left in the spool, tried again in %3 s"_s.arg(name, e.logText())
                    .arg(m_options.retryMs / 1000));
        m_seen[name].retryAtMs = m_clock.elapsed() + m_options.retryMs;
        return;
    }
    if (m_options.testDelayMs > 0)
        QThread::msleep(ulong(m_options.testDelayMs));

    QString error;
    const QString target = moveInto(path, m_options.spoolDir + u'/' + kDone, name, &error);
    QString line =
        u"%1: stored as fax %2, %3, remote id %4 (%5)%6"_s.arg(name)
            .arg(faxId)
            .arg(pages.size() == 1 ? u"1 page"_s : u"%1 pages"_s.arg(pages.size()))
            .arg(quoted(remoteId), fromFile ? u"from the file"_s : u"fall-back"_s, badLineText(info));
    if (!warnings.isEmpty())
        line += u"; "_s + warnings.join(u"; "_s);
    if (!note.isEmpty())
        line += u"; "_s + note;
    if (target.isEmpty()) {
        // The journal knows it: the next look only moves it.
        logLine(Level::Error, line + u"; but "_s + error);
        m_seen[name].retryAtMs = m_clock.elapsed() + m_options.retryMs;
        return;
    }
    logLine(warnings.isEmpty() ? Level::Info : Level::Warning,
            line + u"; moved to %1/%2"_s.arg(kDone, target));
}

void Intake::fileAsFailed(const QString& name, const QString& message)
{
    // The reading functions name the file they read: the line names it once.
    QString reason = message;
    for (const QString& prefix : {m_options.spoolDir + u'/' + name + u": "_s, name + u": "_s}) {
        if (reason.startsWith(prefix))
            reason = reason.mid(prefix.size());
    }
    const QString dir = m_options.spoolDir + u'/' + kFailed;
    const QString path = m_options.spoolDir + u'/' + name;
    // The note is written before the file is moved, so no failed file is
    // ever without its reason.
    const auto writeNote = [&](const QString& target, QString* error) {
        QSaveFile note(dir + u'/' + target + u".err"_s);
        if (!note.open(QIODevice::WriteOnly)) {
            *error = u"cannot write its note: "_s + note.errorString();
            return false;
        }
        QTextStream out(&note);
        out << "file: " << name << "\n"
            << "failed: " << QDateTime::currentDateTime().toString(Qt::ISODate) << "\n"
            << "reason: " << reason << "\n";
        out.flush();
        if (!note.commit()) {
            *error = u"cannot write its note: "_s + note.errorString();
            return false;
        }
        return true;
    };
    QString error;
    const QString target = moveInto(path, dir, name, &error, writeNote);
    if (target.isEmpty()) {
        logLine(Level::Error,
                u"%1: failed: %2; but %3; left in the spool, tried again in %4 s"_s.arg(name, reason, error)
                    .arg(m_options.retryMs / 1000));
        m_seen[name].retryAtMs = m_clock.elapsed() + m_options.retryMs;
        return;
    }
    logLine(Level::Error, u"%1: failed: %2; moved to %3/%4 with %4.err"_s.arg(name, reason, kFailed, target));
}

// A failure may have come from a connection the server dropped: the next
// attempt connects afresh.
void Intake::dropConnection()
{
    m_tool.db().close();
    m_tool.db().engine().setErrorCode(0);
}

void Intake::logLine(Level level, const QString& text)
{
    if (m_journald)
        m_log << (level == Level::Error ? "<3>" : level == Level::Warning ? "<4>" : "<6>");
    // One entry, one line: a reason that came with line breaks (a server's
    // message and its detail) stays on it.
    m_log << "dorvexdb intake: " << DbError::oneLine(text) << "\n";
    m_log.flush();
}

namespace {

int stopSignalFd = -1;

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
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw DbError(u"Cannot watch for stop signals: %1"_s.arg(qt_error_string(errno)));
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
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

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
