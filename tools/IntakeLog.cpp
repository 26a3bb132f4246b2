/*
 * Turns messages into single-line entries on a text stream, with a syslog priority in front when
 * journald is on. A mutex keeps each entry whole when several threads write. While a
 * QtMessagesToLog object lives, Qt's global message handler passes messages through a file-wide
 * pointer to the same line() call. Nested objects must end in reverse order, since each puts back
 * the log and the handler it found.
 */
#include "IntakeLog.h"

#include "DbError.h"

#include <QMutexLocker>

using namespace Qt::StringLiterals;

IntakeLog::IntakeLog(QTextStream& out, bool journald) : m_out(out), m_journald(journald) {}

IntakeLog::IntakeLog(QTextStream& out, QString service, bool journald)
    : m_out(out), m_service(std::move(service)), m_journald(journald)
{
}

bool IntakeLog::underJournald()
{
    return qEnvironmentVariableIsSet("JOURNAL_STREAM");
}

QByteArray IntakeLog::priorityPrefix(Level level)
{
    switch (level) {
    case Level::Debug:
        return "<7>";
    case Level::Info:
        return "<6>";
    case Level::Warning:
        return "<4>";
    case Level::Error:
        return "<3>";
    case Level::Critical:
        return "<2>";
    }
    return "<6>";
}

void IntakeLog::line(Level level, const QString& text)
{
    const QMutexLocker locker(&m_mutex);
    if (m_journald)
        m_out << priorityPrefix(level);
    m_out << m_service << ": " << DbError::oneLine(text) << "\n";
    // Flushed at once: after a fatal message Qt aborts the process, and an entry still in the
    // buffer would be lost.
    m_out.flush();
}

namespace {

IntakeLog* qtLog = nullptr;

void toIntakeLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!qtLog)
        return;
    // A null category counts as "default" and gives plain "Qt"; a category such as qt.gui gives
    // "Qt (qt.gui)".
    const QLatin1StringView category(context.category ? context.category : "default");
    const QString source = category == "default"_L1 ? u"Qt"_s : u"Qt (%1)"_s.arg(category);
    qtLog->line(QtMessagesToLog::levelOf(type), source + u": "_s + message);
}

} // namespace

IntakeLog::Level QtMessagesToLog::levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return IntakeLog::Level::Debug;
    case QtInfoMsg:
        return IntakeLog::Level::Info;
    case QtWarningMsg:
        return IntakeLog::Level::Warning;
    case QtCriticalMsg:
        return IntakeLog::Level::Error;
    case QtFatalMsg:
        return IntakeLog::Level::Critical;
    }
    return IntakeLog::Level::Warning;
}

QtMessagesToLog::QtMessagesToLog(IntakeLog& log) : m_previousLog(qtLog)
{
    // Set before the handler goes in, so that the first message already finds its log. The log
    // must outlive this object.
    qtLog = &log;
    m_previousHandler = qInstallMessageHandler(&toIntakeLog);
}

QtMessagesToLog::~QtMessagesToLog()
{
    qInstallMessageHandler(m_previousHandler);
    qtLog = m_previousLog;
}
