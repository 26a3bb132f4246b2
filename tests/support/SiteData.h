#pragma once

#include "Table.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

// One record of a table as text, by field name.
using Record = QHash<QString, QString>;

// Writes and reads the fax database the way the other components of the
// fax system would, for the tests' setting and checks: the site's users,
// groups, personnel, configuration, faxes, their copies and pages.
class SiteData
{
public:
    explicit SiteData(Database& db) : m_db(db) {}

    qint64 addFax(qint64 id, const QString& status, int pages = 0, const QString& notes = QString())
    {
        Table t(m_db, QStringLiteral("FAXMN"));
        t.open();
        t.append();
        t.field(QStringLiteral("FAXID")).setInteger(id);
        t.field(QStringLiteral("STATUS")).setString(status);
        t.field(QStringLiteral("PAGES")).setInteger(pages);
        t.field(QStringLiteral("FAXNAME")).setString(QStringLiteral("FX%1").arg(id));
        t.field(QStringLiteral("NOTES")).setString(notes);
        t.field(QStringLiteral("DELETED")).setBoolean(status == QStringLiteral("C"));
        t.post();
        return t.recNo();
    }

    void add(const QString& alias, const Record& values)
    {
        Table t(m_db, alias);
        t.open();
        t.append();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            t.field(it.key()).setString(it.value());
        t.post();
    }

    void addUser(const QString& login, const QString& fullName)
    {
        add(QStringLiteral("FAXUSR"),
            {{QStringLiteral("USER"), login}, {QStringLiteral("FULLNAME"), fullName}});
    }
    // Users of the standard site, by login, each with the full name the
    // site gives him (standardName()).
    void addUsers(const QStringList& logins)
    {
        for (const QString& login : logins)
            addUser(login, standardName(login));
    }
    // The full names of the standard site: ANN Ann Archer, BOB Bob Brown,
    // BOBBY Bobby Blue, CAROL Carol Cole, DAVE Dave Dunn, EVE Eve East, FRED Fred
    // Fox; the login in lower case for anyone else.
    static QString standardName(const QString& login)
    {
        static const QHash<QString, QString> names{{QStringLiteral("ANN"), QStringLiteral("Ann Archer")},
                                                   {QStringLiteral("BOB"), QStringLiteral("Bob Brown")},
                                                   {QStringLiteral("BOBBY"), QStringLiteral("Bobby Blue")},
                                                   {QStringLiteral("CAROL"), QStringLiteral("Carol Cole")},
                                                   {QStringLiteral("DAVE"), QStringLiteral("Dave Dunn")},
                                                   {QStringLiteral("EVE"), QStringLiteral("Eve East")},
                                                   {QStringLiteral("FRED"), QStringLiteral("Fred Fox")}};
        return names.value(login, login.toLower());
    }
    void addGroup(const QString& group, const QStringList& members)
    {
        add(QStringLiteral("FAXGRP"), {{QStringLiteral("GROUP"), group}});
        for (const QString& m : members)
            add(QStringLiteral("FAXUG"), {{QStringLiteral("GROUP"), group}, {QStringLiteral("USER"), m}});
    }
    void addPersonnel(const QString& login, const QString& status, const QString& remote = QString())
    {
        add(QStringLiteral("FAXEE"), {{QStringLiteral("SHORTN"), login},
                                      {QStringLiteral("STATUS"), status},
                                      {QStringLiteral("REMOTE"), remote}});
    }
    void addCopy(qint64 faxId, const QString& login, const QString& status,
                 const QString& deleted = QString())
    {
        add(QStringLiteral("FAXRT"), {{QStringLiteral("FAXID"), QString::number(faxId)},
                                      {QStringLiteral("SHORTN"), login},
                                      {QStringLiteral("STATUS"), status},
                                      {QStringLiteral("DELETED"), deleted}});
    }
    void addPage(const QString& name)
    {
        Table t(m_db, QStringLiteral("FAXIMG"));
        t.open();
        t.append();
        t.field(QStringLiteral("FAXNAME")).setString(name);
        t.field(QStringLiteral("IMAGE")).setBytes(QByteArrayLiteral("II*\0page"));
        t.post();
    }
    void setConfig(const QStringList& exclGroups, const QStringList& exclUsers, const QStringList& types)
    {
        const auto list = [](const QStringList& l) {
            QString s;
            for (const QString& line : l)
                s += line + QStringLiteral("\r\n");
            return s;
        };
        add(QStringLiteral("FAXCF"), {{QStringLiteral("EXCLGRP"), list(exclGroups)},
                                      {QStringLiteral("EXCLUSR"), list(exclUsers)},
                                      {QStringLiteral("FTYPE"), list(types)}});
    }

    // Every record of the table in record order, marked ones included, each
    // column as stored (dates "yyyyMMdd", logicals "0"/"1"); "DELMARK_" is
    // "1" for a record with the deletion mark.
    QList<Record> records(const QString& alias)
    {
        QSqlQuery q(m_db.connection());
        if (!q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY \"RECNO_\"").arg(alias)))
            qFatal("%s", qPrintable(q.lastError().text()));
        QList<Record> out;
        while (q.next()) {
            Record r;
            for (int i = 0; i < q.record().count(); ++i)
                r.insert(q.record().fieldName(i), q.value(i).toString());
            out.append(r);
        }
        return out;
    }
    QList<Record> copiesOf(qint64 faxId)
    {
        QList<Record> out;
        for (const Record& r : records(QStringLiteral("FAXRT"))) {
            if (r.value(QStringLiteral("FAXID")) == QString::number(faxId))
                out.append(r);
        }
        return out;
    }
    // "LOGIN:STATUS" of each copy of the fax, sorted.
    QStringList holders(qint64 faxId)
    {
        QStringList out;
        for (const Record& r : copiesOf(faxId))
            out << r.value(QStringLiteral("SHORTN")) + u':' + r.value(QStringLiteral("STATUS"));
        out.sort();
        return out;
    }
    Record fax(qint64 faxId)
    {
        for (const Record& r : records(QStringLiteral("FAXMN"))) {
            if (r.value(QStringLiteral("FAXID")) == QString::number(faxId))
                return r;
        }
        return {};
    }

private:
    Database& m_db;
};
