/*
 * Runs the soak's child processes and judges how each of them ends. run() starts the children and
 * then sits in an event loop, where timers kill a random child and drop fax files. Each exit comes
 * back through ended(), which files it in m_facts as a kill, a result or a crash and has
 * startChild() bring the child back after a short pause. stopEverything() sets the m_stopping
 * flags, which turn that restart off, before it waits for the children. Timers and process signals
 * need the Qt event loop, so the waiting code has to keep pumping events.
 */
#include "SoakRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Deadlines in milliseconds, after which a process is killed or a wait given up and the case is
// noted in the facts' problems. The messages print them divided by 1000, so whole seconds read
// best.
constexpr int kWorkerStopMs = 30000;
constexpr int kIngestStopMs = 20000;
constexpr int kDrainMs = 40000;
constexpr int kIntakeStopMs = 15000;
constexpr int kFinalPurgeMs = 90000;

// Runs in the child between fork and exec: it dies with the soak, and a
// crash leaves a core file (of bounded size) in the work directory.
void prepareChild(pid_t soak)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the soak died before prctl() took effect, no death signal would ever come. The child then
    // already has another parent, which this comparison shows.
    if (::getppid() != soak)
        ::_exit(127);
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        // 64 MiB, or the hard limit if that is lower, since an unprivileged process cannot raise
        // its soft limit above it. With a hard limit of 0 no core file is written.
        const rlim_t wanted = rlim_t(64) << 20;
        core.rlim_cur = core.rlim_max == RLIM_INFINITY || core.rlim_max > wanted ? wanted : core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
    }
}

// Lets a waiting loop go on receiving timers and process signals. Without it ended() would not
// run, child.process would stay set and the wait would last to its deadline. One call takes
// between ms and roughly twice that.
void pump(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(ulong(ms));
}

} // namespace

QString SoakRun::kindName(Kind kind)
{
    switch (kind) {
    case Worker:
        return u"dispatcher worker"_s;
    case Ingest:
        return u"dorvexdb ingest"_s;
    case Intake:
        return u"dorvexdb intake"_s;
    case KindCount:
        break;
    }
    return {};
}

// The same seed gives the same sequence of dice but not the same run: ended(), killOne() and
// dropFax() share m_rng, and the order they draw in depends on timing.
SoakRun::SoakRun(const SoakOptions& options, QStringList location, QStringList ingestFiles,
                 QStringList intakeFiles, QObject* parent)
    : QObject(parent), m_options(options), m_location(std::move(location)),
      m_ingestFiles(std::move(ingestFiles)), m_intakeFiles(std::move(intakeFiles)),
      m_rng(options.seed ^ 0x5eed)
{
    // The intake must stay last, as stopEverything() finds it with back(). The children are held
    // by pointer because the lambdas in launch() and ended() keep references to them.
    for (int i = 1; i <= options.dispatchers; ++i)
        m_children.push_back(std::make_unique<Child>(Child{Worker, u"DISPATCH%1"_s.arg(i), i}));
    m_children.push_back(std::make_unique<Child>(Child{Ingest, u"ingest"_s, 0}));
    m_children.push_back(std::make_unique<Child>(Child{Intake, u"intake"_s, 0}));
    // One shot only, because scheduleKill() draws a new interval after each kill; the drop timer
    // repeats evenly.
    m_killTimer.setSingleShot(true);
    connect(&m_killTimer, &QTimer::timeout, this, &SoakRun::killOne);
    connect(&m_dropTimer, &QTimer::timeout, this, &SoakRun::dropFax);
}

SoakRun::~SoakRun()
{
    for (auto& child : m_children) {
        if (child->process) {
            // Disconnected first, as waitForFinished() would otherwise emit finished() into
            // ended(), which would plan a restart on an object being destroyed.
            child->process->disconnect(this);
            child->process->kill();
            child->process->waitForFinished(5000);
        }
    }
}

void SoakRun::launch(Child& child, const QString& program, const QStringList& args)
{
    auto* p = new QProcess(this);
    // Taken before the fork: in the child, getpid() would return the child's own id.
    const pid_t soak = ::getpid();
    p->setChildProcessModifier([soak] { prepareChild(soak); });
    p->setWorkingDirectory(m_options.workDir);
    // Append keeps the output of earlier starts. The ingest's error output stays on the pipe,
    // where ended() reads it as the reason for a refusal.
    if (child.kind == Worker)
        p->setStandardErrorFile(m_options.workDir + u'/' + child.name + u".err"_s, QIODevice::Append);
    else if (child.kind == Intake)
        p->setStandardErrorFile(m_options.workDir + u"/intake.log"_s, QIODevice::Append);
    // The ingest's printed fax id is read; the others print nothing needed.
    if (child.kind != Ingest)
        p->setStandardOutputFile(QProcess::nullDevice());
    child.process = p;
    // The flags belong to one process, not to the slot. A killedByUs left over would make the next
    // real crash count as a kill and would hide the child from killOne().
    child.killedByUs = false;
    child.stopAsked = false;
    ++child.starts;
    connect(p, &QProcess::finished, this,
            [this, &child](int code, QProcess::ExitStatus status) { ended(child, code, status); });
    // A process that never started emits no finished(), so its slot is cleared here and no restart
    // follows. Other errors, such as a crash, are left to ended().
    connect(p, &QProcess::errorOccurred, this, [this, &child](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_facts.crashes << u"%1 could not be started: %2"_s.arg(child.name, child.process->errorString());
        child.process->deleteLater();
        child.process = nullptr;
    });
    p->start(program, args);
}

void SoakRun::startChild(Child& child)
{
    // A restart planned by ended() can fire after the stop has begun; the flag turns it away.
    if (m_stopping[child.kind] || child.process)
        return;
    switch (child.kind) {
    case Worker: {
        // Each worker and each restart gets other dice, so a restarted worker does not repeat the
        // steps of the killed one. With seed 7, slot 2 and two earlier starts: 7 + 2000006 + 15838
        // = 2015851.
        const quint64 seed = m_options.seed + quint64(child.slot) * 1000003u + quint64(child.starts) * 7919u;
        // The worker reads its arguments by position, so the server is passed as an empty string,
        // not left out, for the embedded engine.
        QStringList args{m_location.value(0), m_options.postgres ? m_options.server : QString(), child.name,
                         QString::number(seed), m_options.workDir};
        if (m_options.pauseUs > 0)
            args << u"--pause-us"_s << QString::number(m_options.pauseUs);
        launch(child, m_options.worker, args);
        break;
    }
    case Ingest: {
        // The index is drawn from the list's size, so the list must not be empty; the same holds
        // for m_intakeFiles in dropFax().
        const QString file = m_ingestFiles[m_rng.bounded(int(m_ingestFiles.size()))];
        launch(child, m_options.dorvexdb,
               QStringList{u"ingest"_s} + m_location + QStringList{u"--remote-id"_s, u"SOAK-INGEST"_s, file});
        break;
    }
    case Intake:
        launch(child, m_options.dorvexdb,
               QStringList{u"intake"_s} + m_location +
                   QStringList{u"--spool"_s, m_options.spoolDir, u"--remote-id"_s, u"SOAK-INTAKE"_s,
                               u"--login"_s, u"SOAKINTAKE"_s});
        break;
    case KindCount:
        break;
    }
}

void SoakRun::ended(Child& child, int code, QProcess::ExitStatus status)
{
    // The slot is freed at once, while the object lives on until the event loop deletes it: this
    // runs inside its own signal, and its output is still to be read.
    QProcess* p = child.process;
    child.process = nullptr;
    p->deleteLater();
    // Tested first, because a SIGKILL from the soak is also reported as CrashExit. The output of a
    // killed ingest is not read, even if it had printed an id.
    if (child.killedByUs) {
        ++m_facts.kills[child.kind];
    } else if (status == QProcess::CrashExit) {
        m_facts.crashes << u"%1 ended by a signal the soak did not send"_s.arg(child.name);
    } else if (child.kind == Ingest) {
        bool ok = false;
        const qint64 id = p->readAllStandardOutput().trimmed().toLongLong(&ok);
        // Success takes exit code 0 and an output that is nothing but a positive number: "17" with
        // its line end gives 17. Anything else counts as refused, not as a crash.
        if (code == 0 && ok && id > 0) {
            m_facts.ingestReported << id;
        } else {
            ++m_facts.ingestRefused;
            m_facts.ingestMessages << QString::fromUtf8(p->readAllStandardError()).trimmed();
        }
    } else if (code != 0 || !m_stopping[child.kind]) {
        // Workers and the intake run until told to stop, so even exit code 0 is noted here when it
        // comes before the stop.
        const QString log =
            m_options.workDir + u'/' + (child.kind == Intake ? u"intake.log"_s : child.name + u".err"_s);
        m_facts.crashes << u"%1 exited with code %2 unasked: %3"_s.arg(child.name).arg(code).arg(tailOf(log));
    }
    if (m_stopping[child.kind])
        return;
    // The ingest loop pauses between faxes; a killed process comes back soon.
    const int pause = child.kind == Ingest ? 150 + m_rng.bounded(250) : 100;
    // 150 to 399 ms for the ingest, 100 ms for the others.
    QTimer::singleShot(pause, this, [this, &child] { startChild(child); });
}

void SoakRun::scheduleKill()
{
    if (m_options.killEveryMs <= 0)
        return;
    // For 3000 ms, half is 1500 and the draw 0 to 3000, which gives 1500 to 4500 ms.
    const int half = m_options.killEveryMs / 2;
    m_killTimer.start(half + m_rng.bounded(2 * half + 1));
}

void SoakRun::killOne()
{
    // The kind first, so that the short-lived ingest is hit as often as the
    // intake: half the kills for the workers, a quarter for each of the two.
    if (m_victimKind == KindCount) {
        const int dice = m_rng.bounded(4);
        m_victimKind = dice < 2 ? Worker : dice == 2 ? Ingest : Intake;
        m_victimTries = 0;
    }
    QList<Child*> running;
    for (auto& child : m_children) {
        // A child already killed but not yet reaped is passed over, so that one death does not use
        // up two kills.
        if (child->kind == m_victimKind && child->process && child->process->state() == QProcess::Running &&
            !child->killedByUs)
            running << child.get();
    }
    // The chosen kind is kept through up to 99 retries, about two seconds; after that this kill is
    // dropped and a new kind is drawn.
    if (running.isEmpty() && ++m_victimTries < 100) {
        // Between two ingests, or just being started again: a moment later.
        m_killTimer.start(20);
        return;
    }
    if (!running.isEmpty()) {
        Child* victim = running[m_rng.bounded(int(running.size()))];
        // Set before the kill, since ended() tells the soak's kills from crashes by this flag.
        victim->killedByUs = true;
        victim->process->kill();
    }
    m_victimKind = KindCount;
    scheduleKill();
}

void SoakRun::dropFax()
{
    // Numbered by the successful drops, from soak-00001.tif on, so a failed drop leaves its number
    // to the next one. The file is written under a dot name and renamed within the same directory,
    // so that its final name never stands for a half-written file.
    const QString name = u"soak-%1.tif"_s.arg(m_facts.dropped.size() + 1, 5, 10, QChar(u'0'));
    const QString hidden = m_options.spoolDir + u"/."_s + name;
    const QString source = m_intakeFiles[m_rng.bounded(int(m_intakeFiles.size()))];
    QFile file(hidden);
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly) ||
        file.write(from.readAll()) < 0) {
        m_facts.problems << u"could not write %1"_s.arg(hidden);
        return;
    }
    // Written a while ago, as a fax server's finished file: the intake
    // takes it at its second look instead of waiting for it to settle.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime);
    file.close();
    if (!QFile::rename(hidden, m_options.spoolDir + u'/' + name)) {
        m_facts.problems << u"could not rename %1 into the spool"_s.arg(hidden);
        return;
    }
    m_facts.dropped << name;
}

void SoakRun::run()
{
    m_clock.start();
    for (auto& child : m_children)
        startChild(*child);
    scheduleKill();
    m_dropTimer.start(250);
    QEventLoop loop;
    QTimer::singleShot(m_options.seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    // Taken before the stop, so that rates worked out from it leave out the drain.
    m_facts.seconds = double(m_clock.elapsed()) / 1000.0;
    stopEverything();
}

// True as soon as the slot is empty, which includes a child that was not running at all.
bool SoakRun::waitForEnd(Child& child, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (child.process && waited.elapsed() < ms)
        pump(20);
    return !child.process;
}

bool SoakRun::spoolEmpty() const
{
    // Hidden files are not listed, so a dot file left by a failed drop does not hold up the drain.
    return QDir(m_options.spoolDir).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty();
}

void SoakRun::stopEverything()
{
    m_killTimer.stop();
    m_dropTimer.stop();
    // Set before the stop file appears: a worker that sees the file and leaves with code 0 would
    // otherwise be noted as having exited unasked, and be restarted.
    m_stopping[Worker] = m_stopping[Ingest] = true;
    QFile stop(m_options.workDir + u"/STOP"_s);
    if (!stop.open(QIODevice::WriteOnly))
        m_facts.problems << u"could not write the stop file"_s;
    stop.close();
    for (auto& child : m_children) {
        if (child->kind == Intake)
            continue;
        child->stopAsked = true;
        const int ms = child->kind == Worker ? kWorkerStopMs : kIngestStopMs;
        // The waits follow one another, but the stop file reaches all workers at once, so they
        // wind down in parallel. The ingest gets no request; its current run simply ends and no
        // other follows.
        if (!waitForEnd(*child, ms)) {
            m_facts.problems << u"%1 had not stopped after %2 s; killed"_s.arg(child->name).arg(ms / 1000);
            child->killedByUs = true;
            child->process->kill();
            waitForEnd(*child, 5000);
        }
    }

    // The intake drains the spool; one killed just before comes back first.
    Child& intake = *m_children.back();
    QElapsedTimer drain;
    drain.start();
    // m_stopping[Intake] is still false here, as startChild() would otherwise refuse to bring back
    // an intake that ended during the drain.
    while (!spoolEmpty() && drain.elapsed() < kDrainMs)
        pump(100);
    if (!spoolEmpty())
        m_facts.problems << u"the spool was not drained within %1 s"_s.arg(kDrainMs / 1000);
    // From here on exit code 0 counts as a proper end. Death by the SIGTERM itself would still be
    // noted as a crash, so the intake has to catch it and exit.
    m_stopping[Intake] = true;
    intake.stopAsked = true;
    if (intake.process) {
        intake.process->terminate();
        if (!waitForEnd(intake, kIntakeStopMs)) {
            m_facts.problems << u"the intake did not stop on SIGTERM within %1 s"_s.arg(kIntakeStopMs / 1000);
            intake.killedByUs = true;
            intake.process->kill();
            waitForEnd(intake, 5000);
        }
    }
    runFinalPurge();
}

// Run last, when the other children have been stopped. This process is no Child, so ended() plays
// no part and the wait blocks without events. Exit code 0 only says that the worker got through;
// how the purge went is in FINAL.log.
void SoakRun::runFinalPurge()
{
    QProcess p;
    const pid_t soak = ::getpid();
    p.setChildProcessModifier([soak] { prepareChild(soak); });
    p.setWorkingDirectory(m_options.workDir);
    p.setStandardErrorFile(m_options.workDir + u"/FINAL.err"_s, QIODevice::Append);
    p.start(m_options.worker,
            {m_location.value(0), m_options.postgres ? m_options.server : QString(), u"FINAL"_s,
             QString::number(m_options.seed), m_options.workDir, u"--once"_s, u"purge"_s});
    if (!p.waitForFinished(kFinalPurgeMs)) {
        p.kill();
        p.waitForFinished(5000);
        m_facts.problems << u"the final purge had not ended after %1 s"_s.arg(kFinalPurgeMs / 1000);
    } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_facts.crashes << u"the final purge failed: "_s + tailOf(m_options.workDir + u"/FINAL.err"_s);
    }
}

QString SoakRun::tailOf(const QString& path) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = f.size();
    // The last 300 bytes: a log of 1000 is read from offset 700, a shorter one from its start.
    // simplified() then folds line breaks into spaces, so that the text fits in one message.
    f.seek(std::max<qint64>(0, size - 300));
    return QString::fromUtf8(f.readAll()).simplified();
}
