#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A table or memo file that cannot be read as it claims to be. The message
// names the file, and where it is known the record (1 for the first) and the
// field, so that an administrator can find the place with dbf-dump.
class DbfError : public std::exception
{
public:
    DbfError(QString file, qint64 record, QString field, QString problem)
        : m_file(std::move(file)), m_record(record), m_field(std::move(field)), m_problem(std::move(problem))
    {
        QString where = m_file;
        if (m_record > 0)
            where += QStringLiteral(", record %1").arg(m_record);
        if (!m_field.isEmpty())
            where += QStringLiteral(", field %1").arg(m_field);
        m_message = where + QStringLiteral(": ") + m_problem;
        m_utf8 = m_message.toUtf8();
    }

    const QString& file() const { return m_file; }
    qint64 record() const { return m_record; } // 0: not one record's fault
    const QString& field() const { return m_field; }
    const QString& problem() const { return m_problem; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_file;
    qint64 m_record;
    QString m_field;
    QString m_problem;
    QString m_message;
    QByteArray m_utf8;
};
