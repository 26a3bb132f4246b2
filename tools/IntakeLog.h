#pragma once

#include <QMutex>
#include <QString>
#include <QTextStream>
#include <QtGlobal>

// A service's log: one entry a line on its stream, the service's name
// ("dorvexdb intake: ", "dorvexdb jobs: ") before the text. Under systemd's journal each line starts with its syslog
// priority ("<3>" for an error, "<4>" a warning, "<6>" information), which
// the journal takes off and keeps as the entry's priority.
class IntakeLog
{
public:
    enum class Level
    {
        Debug,
        Info,
        Warning,
        Error,
        Critical
    };

    explicit IntakeLog(QTextStream& out, bool journald = underJournald());
    IntakeLog(QTextStream& out, QString service, bool journald = underJournald());

    // Whether standard error goes to the journal: systemd says so in
    // JOURNAL_STREAM.
    static bool underJournald();
    // "<3>" and so on; the journal's syslog priority of a level.
    static QByteArray priorityPrefix(Level level);

    bool journald() const { return m_journald; }
    // Writes one line; line breaks inside the text (a server's message and
    // its detail) become "; ", so that the entry stays one line.
    void line(Level level, const QString& text);

private:
    QTextStream& m_out;
    QString m_service = QStringLiteral("dorvexdb intake");
    bool m_journald;
    QMutex m_mutex; // Qt's messages may come from any thread
};

// While it lives, Qt's own messages (a qWarning() of Qt or of one of its
// plugins, such as an image reader's complaint about a file) go to the log
// as entries of their own, "Qt: " before the text, at the priority of their
// kind: a warning as a warning, a critical message as an error.
class QtMessagesToLog
{
public:
    explicit QtMessagesToLog(IntakeLog& log);
    ~QtMessagesToLog();
    QtMessagesToLog(const QtMessagesToLog&) = delete;
    QtMessagesToLog& operator=(const QtMessagesToLog&) = delete;

    static IntakeLog::Level levelOf(QtMsgType type);

private:
    IntakeLog* m_previousLog;
    QtMessageHandler m_previousHandler;
};
