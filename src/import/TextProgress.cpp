/*
 * Writes the import's progress to a stream and builds the closing summary. For each table,
 * tableStarted() resets the meter, recordsDone() feeds it and tableFinished() prints the last line
 * from the count it then holds. The summary is independent of that state and is made from the
 * import's result alone.
 */
#include "TextProgress.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

TextProgress::TextProgress(QTextStream& out, bool terminal, ProgressMeter::Clock clock)
    : m_out(out), m_terminal(terminal), m_meter(std::move(clock))
{
}

void TextProgress::tableStarted(const QString&, qint64 records)
{
    m_meter.start(records);
    // The line before ended with a line feed, so there is nothing to blank out on the new one.
    m_lastWidth = 0;
}

void TextProgress::recordsDone(const QString& alias, qint64 done, qint64)
{
    // The meter is updated before the terminal is asked about, and the order matters: without a
    // terminal nothing is printed here, but tableFinished() still needs the count.
    if (!m_meter.update(done) || !m_terminal)
        return;
    const QString line = m_meter.line(alias);
    // Blanks over what a longer line before left.
    m_out << '\r' << line << QString(qMax<qsizetype>(0, m_lastWidth - line.size()), u' ');
    // The width without the blanks is enough, as they have already wiped the rest. After a line of
    // 60 characters, one of 57 gets 3 blanks.
    m_lastWidth = line.size();
    m_out.flush();
}

void TextProgress::tableFinished(const TableSummary& summary)
{
    const QString line = m_meter.line(summary.alias);
    if (m_terminal)
        m_out << '\r' << line << QString(qMax<qsizetype>(0, m_lastWidth - line.size()), u' ') << '\n';
    else
        m_out << line << '\n';
    m_out.flush();
}

QString TextProgress::summaryText(const DbfImport::Result& result)
{
    QString text;
    QTextStream out(&text);
    const auto row = [&](const QStringList& cells) {
        // A negative width aligns left, a positive one right. There is one width for each column,
        // so a row must not have more than 8 cells; a longer cell is not cut but pushes the rest
        // of its row to the right.
        static const int widths[] = {-8, -14, -14, -10, 9, 9, 9, 9};
        QStringList padded;
        for (int i = 0; i < cells.size(); ++i)
            padded << u"%1"_s.arg(cells[i], widths[i]);
        out << padded.join(u' ').trimmed() << '\n';
    };
    row({u"table"_s, u"file"_s, u"dialect"_s, u"code page"_s, u"read"_s, u"imported"_s, u"deleted"_s,
         u"left out"_s});
    for (const TableSummary& t : result.tables) {
        row({t.alias, t.file, t.dialect, t.codePage, QString::number(t.read), QString::number(t.imported),
             QString::number(t.deletedKept),
             QString::number(t.duplicatesLeftOut + t.existingKept + t.orphansLeftOut)});
    }
    out << "(deleted: imported with their deletion mark, as history)\n";
    for (const TableSummary& t : result.tables) {
        if (!t.fieldsLeftOut.isEmpty())
            out << t.alias << ": fields not in the Dorvex table, left out: " << t.fieldsLeftOut.join(u", "_s) << '\n';
        if (!t.fieldsDefaulted.isEmpty())
            out << t.alias << ": fields the file lacks, given their default: " << t.fieldsDefaulted.join(u", "_s)
                << '\n';
        if (t.duplicatesLeftOut > 0)
            out << t.alias << ": " << t.duplicatesLeftOut
                << " second copies of a fax for the same login left out (the first is kept)\n";
        if (t.existingKept > 0)
            out << t.alias << ": " << t.existingKept << " records the database had already left out; its own kept\n";
        if (t.orphansLeftOut > 0)
            out << t.alias << ": " << t.orphansLeftOut << " page records of no imported fax left out\n";
        if (!t.recordNumbersKept)
            out << t.alias << ": record numbers follow the database's own records\n";
        for (const QString& note : t.notes)
            out << t.alias << ": " << note << '\n';
    }
    if (result.faxesMissingPages > 0) {
        QStringList ids;
        for (const qint64 id : result.faxesMissingPagesIds)
            ids << QString::number(id);
        // The count can be larger than the list of ids, and the dots then show that the list is
        // not complete.
        out << "Faxes whose page records are missing: " << result.faxesMissingPages << " (fax ids "
            << ids.join(u", "_s) << (result.faxesMissingPages > ids.size() ? u" ..."_s : QString()) << ")\n";
    } else {
        out << "Faxes whose page records are missing: none\n";
    }
    if (!result.renumbering().isEmpty())
        out << "Renumbered: " << result.renumbering() << '\n';
    if (!result.absent.isEmpty())
        out << "Not in the directory (left empty): " << result.absent.join(u", "_s) << '\n';
    if (!result.otherFiles.isEmpty())
        out << "Other tables, not the fax database's, left alone: " << result.otherFiles.join(u", "_s) << '\n';
    out.flush();
    return text;
}
