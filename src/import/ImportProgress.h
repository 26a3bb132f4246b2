#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// What one table's import came to, for the summary at the end.
struct TableSummary
{
    QString alias;
    QString file;     // as found in the directory, e.g. "faxmn.DBF"
    QString dialect;  // "dBASE III", "FoxPro" ...
    QString codePage; // "cp437" ...
    qint64 read = 0;
    qint64 imported = 0;
    qint64 deletedKept = 0;       // imported with their deletion mark
    qint64 duplicatesLeftOut = 0; // a second copy of one fax for one login
    qint64 existingKept = 0;      // --append: a record the database had already (same key)
    qint64 orphansLeftOut = 0;    // --append: page records of no fax in the import
    bool recordNumbersKept = true;
    QStringList fieldsLeftOut;  // in the file, not in our table
    QStringList fieldsDefaulted; // in our table, not in the file: given their default
    QStringList notes;          // values cut to their field's width, and the like
};

// Told how the import goes, table by table; the command shows it on a
// terminal, the tests record it.
class ImportProgress
{
public:
    virtual ~ImportProgress() = default;
    virtual void tableStarted(const QString& alias, qint64 records) = 0;
    // Called every few hundred records and after the last.
    virtual void recordsDone(const QString& alias, qint64 done, qint64 records) = 0;
    virtual void tableFinished(const TableSummary& summary) = 0;
};

// The figures a progress line shows, from records done and time gone: the
// rate and the time left. The clock is given, so that a test sets it.
class ProgressMeter
{
public:
    using Clock = std::function<qint64()>; // milliseconds, from any start

    explicit ProgressMeter(Clock clock);

    void start(qint64 total);
    // Records done so far; true when a line is due (at most a few a second,
    // and always for the last record).
    bool update(qint64 done);

    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }
    qint64 elapsedMs() const;
    // Records a second, 0 before any time has passed.
    double rate() const;
    // Seconds left at the rate so far; -1 when it cannot be told yet.
    qint64 secondsLeft() const;
    // "FAXMN    12,000 / 100,000 records  8,000/s  0:11 left"
    QString line(const QString& alias) const;

private:
    Clock m_clock;
    qint64 m_started = 0;
    qint64 m_lastLine = -1;
    qint64 m_done = 0;
    qint64 m_total = 0;
};
