#include "platform/qt/PrivateSocket.h"

#include "platform/qt/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo
{

namespace
{

bool PrivateFolder(const QString& folder)
{
    struct stat st {
    };
    const QByteArray path = QFile::encodeName(folder);
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

QString PrivateSocketPath(const QString& name)
{
    QString folder = QString::fromStdString(RuntimeFolder());
    if (folder.isEmpty() || !PrivateFolder(folder)) {
        // Not a folder of the user's alone: use a private one of our own inside it.
        const QString base = folder.isEmpty() ? QDir::tempPath() : folder;
        folder = base + QStringLiteral("/torvo-%1").arg(::getuid());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        if (!PrivateFolder(folder))
            return {};
    }
    return folder + '/' + name;
}

bool PeerIsSameUser(const QLocalSocket& socket)
{
    const int fd = static_cast<int>(socket.socketDescriptor());
    struct ucred cred {
    };
    socklen_t len = sizeof cred;
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

} // namespace torvo
