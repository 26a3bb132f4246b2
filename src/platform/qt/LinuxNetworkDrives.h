#pragma once

#include "NetworkDrives.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Drive letters on Linux: each letter in use is a symbolic link named by the
// lower-case letter in a root directory, pointing at the directory that
// stands for the drive. Connecting "\\server\share\dir" links the letter to
// the share's local mount (plus "dir"): a kernel SMB mount listed in the
// mounts file when there is one, else the GVFS FUSE directory of the share,
// mounted with `gio mount` first when needed.
//
// Guarantees:
// - A network path is used only when it passes parseNetworkPath(): nothing
//   from it reaches a shell (gio runs through an argument list) or climbs
//   out of the share ("..").
// - connectDrive() either makes the link and returns true, or returns false
//   and leaves no entry and no mount of its own behind.
// - cancelDrive() removes only a link, never a directory, and unmounts (not
//   forced) only a share this object mounted, once no letter of this object
//   uses it any more.
// - Any character that is not a letter a..z / A..Z counts as in use and
//   cannot be connected.
class LinuxNetworkDrives : public NetworkDrives
{
public:
    // A network path split into its parts.
    struct NetworkPath
    {
        QString server;
        QString share;
        QStringList directories; // below the share, outermost first

        // "smb://server/share", the share percent-encoded.
        QString smbUrl() const;
    };

    struct ProcessResult
    {
        bool finished = false; // started and ended normally within the time
        int exitCode = -1;
        QByteArray output; // standard output and error together
    };
    // Runs a program with arguments (no shell), feeds it input on standard
    // input and waits at most timeoutMs.
    using ProcessRunner = std::function<ProcessResult(const QString& program, const QStringList& arguments,
                                                      const QByteArray& input, int timeoutMs)>;

    static constexpr int kMountTimeoutMs = 20000;

    // "\\server\share[\dir...]" or "//server/share[/dir...]"; nothing when
    // the path is malformed or holds anything unsafe.
    static std::optional<NetworkPath> parseNetworkPath(const QString& path);
    static QString defaultRoot();
    static QString defaultGvfsDirectory();
    static ProcessResult runProcess(const QString& program, const QStringList& arguments,
                                    const QByteArray& input, int timeoutMs);

    explicit LinuxNetworkDrives(const QString& root = defaultRoot());

    QString root() const { return m_root; }
    void setMountsFile(const QString& path) { m_mountsFile = path; }
    void setGvfsDirectory(const QString& path) { m_gvfsDirectory = path; }
    void setProcessRunner(ProcessRunner runner) { m_runner = std::move(runner); }

    bool isInUse(QChar letter) override;
    bool connectDrive(QChar letter, const QString& networkPath) override;
    void cancelDrive(QChar letter) override;
    QString localPath(QChar letter) override;

    // The local directory standing for the network path through a kernel
    // mount in the mounts file, or empty.
    QString findKernelMount(const NetworkPath& path) const;
    // The GVFS FUSE directory of the path's share, or empty.
    QString findGvfsMount(const NetworkPath& path) const;

private:
    static std::optional<QChar> driveLetter(QChar letter);
    QString entryPath(QChar letter) const;
    void unmount(const QString& smbUrl);

    QString m_root;
    QString m_mountsFile = QStringLiteral("/proc/self/mounts");
    QString m_gvfsDirectory = defaultGvfsDirectory();
    ProcessRunner m_runner = &LinuxNetworkDrives::runProcess;
    QHash<QChar, QString> m_mountedShares; // letter -> smb URL this object mounted
};
