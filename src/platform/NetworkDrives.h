#pragma once

#include <QString>
#include <QStringList>

// Drive letters and the network connections made on them. A letter is in
// use when it names a local drive or a connection; connecting a network
// path ("\\server\share\dir") to a free letter makes it reachable at that
// letter's local directory until the connection is cancelled.
class NetworkDrives
{
public:
    virtual ~NetworkDrives() = default;

    // Lower-case letters, e.g. "g".
    virtual bool isInUse(QChar letter) = 0;
    // Connects with an empty password; false when refused.
    virtual bool connectDrive(QChar letter, const QString& networkPath) = 0;
    // Cancels a connection made by connectDrive, without forcing.
    virtual void cancelDrive(QChar letter) = 0;
    // The local directory that stands for "x:" (its root).
    virtual QString localPath(QChar letter) = 0;
};
