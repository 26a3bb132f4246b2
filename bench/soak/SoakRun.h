#pragma once

#include "SoakOptions.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

// The processes of a soak and their life: the dispatcher workers, the
// ingest loop (one `dorvexdb ingest` after another) and the intake service,
// each killed with SIGKILL at random and started again, and the fax files
// dropped into the intake's spool. At the end it stops them all, lets the
// intake drain the spool and runs one last purge. Every child dies with this
// process, however it ends.
class SoakRun : public QObject
{
    Q_OBJECT

public:
    enum Kind
    {
        Worker,
        Ingest,
        Intake,
        KindCount
    };
    static QString kindName(Kind kind);

    // What the run saw, for the checks and the figures.
    struct Facts
    {
        QList<qint64> ingestReported; // the fax ids dorvexdb ingest printed
        int ingestRefused = 0;        // ingests that ended with a message
        QStringList ingestMessages;
        QStringList dropped; // file names put into the spool
        int kills[KindCount] = {};
        QStringList crashes;  // children that ended otherwise than asked
        QStringList problems; // what the stop did not reach in time
        double seconds = 0;
    };

    // location: dorvexdb's DATA_PATH [--server ADDRESS]; ingestFiles and
    // intakeFiles the page files to feed them.
    SoakRun(const SoakOptions& options, QStringList location, QStringList ingestFiles,
            QStringList intakeFiles, QObject* parent = nullptr);
    ~SoakRun() override;

    // Runs for the options' seconds, then stops and drains; blocks.
    void run();
    const Facts& facts() const { return m_facts; }

private:
    struct Child
    {
        Kind kind = Worker;
        QString name;
        int slot = 0;
        int starts = 0;
        QProcess* process = nullptr;
        bool killedByUs = false;
        bool stopAsked = false;
    };

    void launch(Child& child, const QString& program, const QStringList& args);
    void startChild(Child& child);
    void ended(Child& child, int code, QProcess::ExitStatus status);
    void scheduleKill();
    void killOne();
    void dropFax();
    void stopEverything();
    bool waitForEnd(Child& child, int ms);
    bool spoolEmpty() const;
    void runFinalPurge();
    QString tailOf(const QString& path) const;

    SoakOptions m_options;
    QStringList m_location;
    QStringList m_ingestFiles;
    QStringList m_intakeFiles;
    std::vector<std::unique_ptr<Child>> m_children;
    QRandomGenerator m_rng;
    QTimer m_killTimer;
    QTimer m_dropTimer;
    QElapsedTimer m_clock;
    bool m_stopping[KindCount] = {};
    Kind m_victimKind = KindCount; // the kind the next kill is for, once chosen
    int m_victimTries = 0;
    Facts m_facts;
};
