#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class Database;
class QSqlDriver;
class QTimer;

// Tells the list window that another workstation committed to the fax
// database, so that its refresh need not wait for the timer. On the server
// engine the window's connection listens for the fax table's change notice;
// the embedded engine is asked PollMs apart whether the database changed
// (its data version moves only with other connections' commits, and asking
// reads no table). The watch only signals: the window decides whether and
// when to refresh.
//
// The server connection it listens on is checked every CheckMs, on the
// connection itself: a dropped connection says nothing until it is used.
// When it is found broken the watch signals lost() once and then, every
// CheckMs, has the database connect again; listening again, it signals
// restored(), and the window refreshes, since the notices sent meanwhile
// went unheard. A connection the database replaced by itself (a refresh
// found the break first) is listened on in the same way. The embedded
// engine's watch stops at a failing question and signals lost(); there is
// no server to come back.
class DatabaseWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int PollMs = 200;
    static constexpr int CheckMs = 2000;

    explicit DatabaseWatch(Database& db, QObject* parent = nullptr);
    ~DatabaseWatch() override;

    // Starts watching; false when this database cannot wake the window
    // (a server database without the change notice, or a failing query).
    bool start();
    void stop();
    bool isWatching() const { return m_watching; }
    bool isLost() const { return m_lost; }

    static QString lostText()
    {
        return QStringLiteral("Connection to the database lost: trying to reconnect.");
    }

Q_SIGNALS:
    void changed();
    void lost();
    void restored();

private:
    void poll();
    void check();
    bool listen();
    void unlisten();
    void notified(const QString& name, int source);
    bool readVersion(qint64& version);
    void fail();

    Database& m_db;
    QTimer* m_timer = nullptr;
    QPointer<QSqlDriver> m_driver; // the listening connection's
    qint64 m_version = 0;
    bool m_watching = false;
    bool m_lost = false;
};
