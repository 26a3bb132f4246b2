/*
 * Builds the database the soak works on and, for the server engine, drops it again. create() lets
 * the AdminTool set up the database, then adds the people and after them the records that name
 * them. Everything goes through the one Database that m_tool holds, so dropServerDatabase() has to
 * close it first and comes last.
 */
#include "SoakSite.h"

#include "Table.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// The groups below name users up to 30 and the routing rule names U29 and U30, so a smaller number
// would leave them pointing at nobody.
constexpr int kUsers = 30;

QString login(int n)
{
    // Two digits with a leading zero: 7 gives U07.
    return u"U%1"_s.arg(n, 2, 10, QChar(u'0'));
}

} // namespace

SoakSite::SoakSite(QString dataPath, QString server)
    : m_dataPath(std::move(dataPath)), m_server(std::move(server)), m_tool(m_dataPath, m_server)
{
}

QStringList SoakSite::locationArgs() const
{
    // The data path has to come first: SoakRun passes element 0 alone to its workers.
    QStringList args{m_dataPath};
    if (!m_server.isEmpty())
        args << u"--server"_s << m_server;
    return args;
}

void SoakSite::create()
{
    m_tool.init();
    addPeople();
    addConfiguration();
}

void SoakSite::addPeople()
{
    for (int n = 1; n <= kUsers; ++n) {
        m_users << login(n);
        m_tool.addUser(login(n), u"Soak User %1"_s.arg(n));
    }
    // Four groups that share members, so that one dispatch to several
    // groups meets the same user more than once.
    const QList<std::pair<QString, QList<int>>> groups{
        {u"SALES"_s, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {u"LEGAL"_s, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {u"ACCOUNTS"_s, {15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {u"EVERYTHIRD"_s, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}},
    };
    // SALES and LEGAL chosen together, for example, name U08 to U12 twice.
    for (const auto& [group, members] : groups) {
        m_tool.addGroup(group);
        for (int n : members)
            m_tool.addMember(group, login(n));
    }
    // Every third user is out of the office; every other one in, each with
    // an address of his own, so that an e-mail job names its recipient.
    for (int n = 1; n <= kUsers; n += 2) {
        // Among the odd numbers these are 3, 9, 15, 21 and 27.
        const bool out = n % 3 == 0;
        m_tool.addPersonnel(login(n), out, u"u%1@soak.example"_s.arg(n, 2, 10, QChar(u'0')));
    }
    // 2, 8, 14, 20 and 26: all even, so nobody gets a second record, and ten users are out in all.
    for (int n = 2; n <= kUsers; n += 6)
        m_tool.addPersonnel(login(n), true, u"away%1@soak.example"_s.arg(n, 2, 10, QChar(u'0')));
}

void SoakSite::addConfiguration()
{
    Database& db = m_tool.db();
    Table cf(db, u"FAXCF"_s);
    cf.open();
    cf.append();
    cf.field(u"FAXUNIT"_s).setString(u"SOAK"_s);
    cf.field(u"FAXLOGIN"_s).setString(u"SOAK"_s);
    cf.field(u"FAXPATH"_s).setString(m_dataPath);
    cf.field(u"REFRESH"_s).setInteger(30);
    cf.field(u"FTYPE"_s).setString(u"Routine\r\nUrgent\r\n"_s);
    cf.field(u"AUTOROUTE"_s).setBoolean(true);
    cf.post();

    Table ar(db, u"FAXAR"_s);
    ar.open();
    ar.append();
    ar.field(u"REMOTEID"_s).setString(ruleRemoteId());
    ar.field(u"CLIMAT"_s).setString(u"SOAK/1"_s);
    ar.field(u"TYPE"_s).setString(u"Routine"_s);
    // Neither user is in LEGAL, so the rule names 13 different people: these two and the group's
    // 11.
    ar.field(u"USERS"_s).setString(u"U29\r\nU30\r\n"_s);
    ar.field(u"GROUPS"_s).setString(u"LEGAL\r\n"_s);
    ar.post();
}

void SoakSite::dropServerDatabase()
{
    if (m_server.isEmpty())
        return;
    // The name is read while the database is still open.
    const QString name = db().serverDatabaseName();
    db().close();
    // The inner block destroys the query and the connection object before removeDatabase(), which
    // Qt requires. The connection goes to the postgres database because PostgreSQL cannot drop the
    // one a session is connected to.
    const QString connection = u"soak-drop"_s;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(u"QPSQL"_s, connection);
        db().engine().applyServer(admin);
        admin.setDatabaseName(u"postgres"_s);
        if (admin.open()) {
            QSqlQuery q(admin);
            // FORCE ends sessions still connected, which would otherwise make the drop fail. A
            // database name cannot be a bound value, so it is quoted into the text.
            if (!q.exec(u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(db().quote(name))))
                qWarning("could not drop %s: %s", qPrintable(name), qPrintable(q.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(connection);
}
