/*
 * Gives the life-cycle tests a recorder that answers for the dispatch, marking and purge
 * interfaces at once, and a writer and reader of the fax tables. Records go in through Table, with
 * one open, append and post for each, but are read back with plain SQL, so a check sees the stored
 * columns and also the records carrying the deletion mark. The lookups for one fax filter the
 * result of records() in memory. LifeCycleData holds just a reference to the database, which must
 * outlive it.
 */
#pragma once

#include "Dispatch.h"
#include "MarkDeleted.h"
#include "Purge.h"
#include "Table.h"
#include "TestDb.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

// Stands in for the windows around dispatch, marking and purge: records what
// they were told and lets a test act at a progress text or a message pump,
// as another workstation would at that moment.
class RecordingUi : public DispatchUi, public MarkListUi, public PurgeUi
{
public:
    QStringList statuses;
    QList<bool> cursors;
    int processed = 0;
    int listRefreshes = 0;
    int selectionsCleared = 0;
    int newFaxChecks = 0;
    QList<bool> purgeImages;
    // Both hooks may stay empty; the calls are then only recorded.
    std::function<void(const QString&)> onStatus;
    std::function<void()> onProcess;

    // The text is recorded before the hook runs, so a hook that reads statuses finds the current
    // text as its last entry.
    void setStatusText(const QString& text) override
    {
        statuses.append(text);
        if (onStatus)
            onStatus(text);
    }
    void setBusyCursor(bool busy) override { cursors.append(busy); }
    // Counted before the hook runs: at the first pump a hook reads processed as 1, and can pick
    // the nth pump by it.
    void processMessages() override
    {
        ++processed;
        if (onProcess)
            onProcess();
    }
    void refreshList() override { ++listRefreshes; }
    void clearSelection() override { ++selectionsCleared; }
    void checkNewFaxes() override { ++newFaxChecks; }
    void setPurgeFull(bool full) override { purgeImages.append(full); }
};

// One record of a table as text, by field name.
using Record = QHash<QString, QString>;

// Writes and reads the fax database the way the other components of the
// fax system would, for the tests' setting and checks.
class LifeCycleData
{
public:
    explicit LifeCycleData(Database& db) : m_db(db) {}

    // Returns the record number, as goTo() takes it, not the fax id. FAXNAME follows from the id
    // (200 gives "FX200"). DELETED is set for status "C" alone, so a fax added as purged, "D", has
    // it false.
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

    // The hash gives its fields in no fixed order, so no value may depend on another being set
    // first.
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
    // Members are not checked against FAXUSR: a group may name a login that has no user record.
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
    // The date is taken as stored, such as "20261210", and is not derived from the status: a copy
    // in "C" has none unless it is given.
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
        // The literal's full length is kept, so the zero byte and the text behind it are stored
        // too.
        t.field(QStringLiteral("IMAGE")).setBytes(QByteArrayLiteral("II*\0page"));
        t.post();
    }
    void setConfig(const QStringList& exclGroups, const QStringList& exclUsers, const QStringList& types)
    {
        // Each entry ends with a line break, the last one included: Invoice and Order give
        // "Invoice\r\nOrder\r\n", an empty list gives an empty text.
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
        // A failed query ends the whole test program; an empty list would look like an empty
        // table.
        if (!q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY \"RECNO_\"").arg(alias)))
            qFatal("%s", qPrintable(q.lastError().text()));
        QList<Record> out;
        while (q.next()) {
            Record r;
            // A NULL column reads as an empty text here, so the two cannot be told apart in a
            // Record.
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
    // An unknown fax gives an empty Record whose values all read as empty texts, so a check for an
    // empty column passes for it too; compare a filled one such as STATUS as well.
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
