#pragma once

#include <QString>

#include <exception>

// The one failure type of the database layer. Every failed prepare, exec, lock
// or field look-up arrives as a DbError carrying the engine's (or our own)
// message; callers that expect a failure catch it and show their own text.
class DbError : public std::exception
{
public:
    enum Code {
        NoError = 0,
        General = -1,
        EngineStart = -10,
        Connect = -20,
        LockFailed = -50,
        // A guarded write found the record it depends on changed (see
        // RowGuard): nothing was written.
        GuardFailed = -60,
        FieldNotFound = -210,
        NotEditing = -220,
        NoTable = -70,
        TagNotFound = -330,
    };

    explicit DbError(QString message, Code code = General, QString statement = {})
        : m_message(std::move(message)), m_code(code), m_statement(std::move(statement)),
          m_utf8(m_message.toUtf8())
    {
    }

    // What the user is told: the engine's (or our own) words, never SQL.
    const QString& message() const { return m_message; }
    Code code() const { return m_code; }
    // The statement that failed, for a log; empty when none did.
    const QString& statement() const { return m_statement; }
    // One line for a log: the message, its line breaks joined, and the
    // statement.
    QString logText() const
    {
        QString line = oneLine(m_message);
        if (!m_statement.isEmpty())
            line += QStringLiteral(" [statement: ") + QString(m_statement).simplified() + QLatin1Char(']');
        return line;
    }
    // A text of several lines as one, for a log: its breaks become "; ".
    static QString oneLine(QString text)
    {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("; "));
        text.replace(QLatin1Char('\n'), QStringLiteral("; "));
        text.replace(QLatin1Char('\r'), QStringLiteral("; "));
        return text;
    }

    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    Code m_code;
    QString m_statement;
    QByteArray m_utf8;
};
