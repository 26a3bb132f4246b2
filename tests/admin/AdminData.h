#pragma once

#include "Table.h"
#include "TestDb.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <memory>

// The records the administration dialogs edit, written and read back as
// the other components of the fax system would, and a second workstation
// holding a record's write lock.
class AdminData
{
public:
    explicit AdminData(TestDb& t) : m_t(t) {}

    static QString crlf(const QStringList& names)
    {
        QString s;
        for (const QString& n : names)
            s += n + QStringLiteral("\r\n");
        return s;
    }

    void setConfig(const QStringList& exclGroups, const QStringList& exclUsers, const QStringList& types)
    {
        Table t(m_t.db(), QStringLiteral("FAXCF"));
        t.open();
        t.append();
        t.field(QStringLiteral("FAXUNIT")).setString(QStringLiteral("UNIT"));
        t.field(QStringLiteral("EXCLGRP")).setString(crlf(exclGroups));
        t.field(QStringLiteral("EXCLUSR")).setString(crlf(exclUsers));
        t.field(QStringLiteral("FTYPE")).setString(crlf(types));
        t.field(QStringLiteral("AUTOROUTE")).setBoolean(true);
        t.post();
    }
    void addNames(const QString& alias, const QString& field, const QStringList& names)
    {
        Table t(m_t.db(), alias);
        t.open();
        for (const QString& n : names) {
            t.append();
            t.field(field).setString(n);
            t.post();
        }
    }
    void addUsers(const QStringList& logins)
    {
        addNames(QStringLiteral("FAXUSR"), QStringLiteral("USER"), logins);
    }
    void addGroups(const QStringList& groups)
    {
        addNames(QStringLiteral("FAXGRP"), QStringLiteral("GROUP"), groups);
    }

    // Returns the record number.
    qint64 addRule(const QString& remoteId, const QString& climat, const QString& type,
                   const QStringList& users, const QStringList& groups)
    {
        Table t(m_t.db(), QStringLiteral("FAXAR"));
        t.open();
        t.append();
        t.field(QStringLiteral("REMOTEID")).setString(remoteId);
        t.field(QStringLiteral("CLIMAT")).setString(climat);
        t.field(QStringLiteral("TYPE")).setString(type);
        t.field(QStringLiteral("USERS")).setString(crlf(users));
        t.field(QStringLiteral("GROUPS")).setString(crlf(groups));
        t.post();
        return t.recNo();
    }
    qint64 addPersonnel(const QString& login, const QString& status, const QString& remote)
    {
        Table t(m_t.db(), QStringLiteral("FAXEE"));
        t.open();
        t.append();
        t.field(QStringLiteral("SHORTN")).setString(login);
        t.field(QStringLiteral("STATUS")).setString(status);
        t.field(QStringLiteral("REMOTE")).setString(remote);
        t.post();
        return t.recNo();
    }

    // The unmarked records of a table as another workstation reads them:
    // each one's fields, joined by "|", in the order of the tag.
    QStringList stored(const QString& alias, const QString& tag, const QStringList& fields)
    {
        Engine engine;
        const std::unique_ptr<Database> other = m_t.openAnother(engine);
        Table t(*other, alias);
        t.open();
        t.selectTag(tag);
        QStringList rows;
        for (bool ok = t.first(); ok; ok = t.next()) {
            QStringList values;
            for (const QString& f : fields)
                values << t.text(f);
            rows << values.join(u'|');
        }
        return rows;
    }

    // Another workstation in the middle of its post of this record: holds
    // its write lock (the whole database on the embedded engine) until
    // release().
    bool holdLock(const QString& alias, qint64 recno)
    {
        m_raw = m_t.rawConnection(QStringLiteral("lockholder"));
        QSqlQuery q(m_raw);
        return TestDb::holdRecordLock(q, alias, recno);
    }
    void release()
    {
        if (m_raw.isOpen()) {
            QSqlQuery(m_raw).exec(QStringLiteral("ROLLBACK"));
            m_raw.close();
        }
        m_raw = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("lockholder"));
    }

private:
    TestDb& m_t;
    QSqlDatabase m_raw;
};
