#pragma once

#include <QHostAddress>
#include <QStringList>

// dorvexdb web DATA_PATH [--server ADDRESS] --listen ADDRESS:PORT [options]:
// the recipients' web inbox as a service, until SIGTERM or SIGINT. Exit
// status 2 for a wrong command line, 78 for a start it refuses (no fax
// database, a read-only one, an unreadable certificate, plain HTTP on an
// address other hosts reach, a port taken), 1 when the database server is
// not reached at start.
namespace WebCommand {

constexpr int kExitRefused = 78;

int run(const QStringList& args);

// "127.0.0.1:8080", "[::1]:8443", "localhost:8080": the address and port;
// false with *error for anything else.
bool parseListen(const QString& text, QHostAddress* address, quint16* port, QString* error);

} // namespace WebCommand
