#pragma once

#include "SoakOptions.h"
#include "SoakRun.h"
#include "WorkerLog.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QTextStream>

class Database;

// The invariants of the fax records once a soak is over, each checked on
// the database as the run left it, and the table that shows them: every
// one with its result, how many records offend, how many of those a step
// broken off by a kill may have touched, and the first few.
class SoakChecks
{
public:
    enum class State
    {
        Held,
        Violated,
        Skipped
    };
    struct Check
    {
        QString name;
        State state = State::Held;
        QStringList offenders;   // fax ids, unless the check says otherwise
        int touchedByKills = -1; // -1: the offenders are no fax ids
        QString note;
    };

    SoakChecks(Database& db, const SoakOptions& options, const SoakRun::Facts& facts,
               const WorkerLog::Tally& tally);

    void runAll();
    bool allHeld() const;
    void print(QTextStream& out) const;

private:
    QStringList column(const QString& sql);
    QList<QStringList> rows(const QString& sql, int columns);
    void add(const QString& name, const QStringList& offenders, bool faxIds = true, const QString& note = {});
    void addSql(const QString& name, const QString& sql);

    void integrity();
    void records();
    void pages();
    void mail();
    void ingestStored();
    void intakeStored();
    void processes();

    Database& m_db;
    SoakOptions m_options;
    const SoakRun::Facts& m_facts;
    const WorkerLog::Tally& m_tally;
    QList<Check> m_checks;
};
