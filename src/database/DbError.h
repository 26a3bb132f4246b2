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
        FieldNotFound = -210,
        NotEditing = -220,
        NoTable = -70,
        TagNotFound = -330,
    };

    explicit DbError(QString message, Code code = General)
        : m_message(std::move(message)), m_code(code), m_utf8(m_message.toUtf8())
    {
    }

    const QString& message() const { return m_message; }
    Code code() const { return m_code; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    Code m_code;
    QByteArray m_utf8;
};
