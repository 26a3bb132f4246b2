#pragma once

#include "DbfImport.h"
#include "ImportProgress.h"

class QTextStream;

// The import's progress as text: on a terminal one line that is written
// over as the records go (table, records done, rate, time left), ended when
// the table is done; elsewhere (a log, a pipe) one line per table when it is
// done, so that no log fills with carriage returns.
class TextProgress : public ImportProgress
{
public:
    TextProgress(QTextStream& out, bool terminal, ProgressMeter::Clock clock);

    void tableStarted(const QString& alias, qint64 records) override;
    void recordsDone(const QString& alias, qint64 done, qint64 records) override;
    void tableFinished(const TableSummary& summary) override;

    // The summary at the end: a line per table, then what was left out,
    // defaulted, renumbered and missing.
    static QString summaryText(const DbfImport::Result& result);

private:
    QTextStream& m_out;
    bool m_terminal;
    ProgressMeter m_meter;
    qsizetype m_lastWidth = 0;
};
