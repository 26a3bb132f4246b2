#pragma once

#include "AdminTool.h"

#include <QString>
#include <QStringList>

// The soak's fax site: a fresh database on the chosen engine, filled with
// users, overlapping groups, personnel (some out of the office, every one
// with an e-mail address of his own), the configuration record, and one
// sender's rule for the intake to route by.
class SoakSite
{
public:
    static QString ruleRemoteId() { return QStringLiteral("SOAK-RULE"); }

    // server empty: the embedded engine, dataPath the data directory;
    // otherwise dataPath's last component names the new server database.
    SoakSite(QString dataPath, QString server);

    // Creates the tables and fills them. Throws DbError.
    void create();
    // Server engine: drops the database, for a run that keeps nothing.
    void dropServerDatabase();

    QString dataPath() const { return m_dataPath; }
    QString server() const { return m_server; }
    // dorvexdb's arguments naming the database: DATA_PATH [--server ADDRESS]
    QStringList locationArgs() const;
    Database& db() { return m_tool.db(); }
    const QStringList& users() const { return m_users; }

private:
    void addPeople();
    void addConfiguration();

    QString m_dataPath;
    QString m_server;
    AdminTool m_tool;
    QStringList m_users;
};
