/*
 * Builds socket paths in the user's runtime folder and checks that a connected peer runs as the
 * same user.
 */
#include "platform/qt/PrivateSocket.h"

#include "platform/qt/UserFolders.h"

#include <QFile>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo
{

QString PrivateSocketPath(const QString& name)
{
    const std::string folder = RuntimeFolder();
    return folder.empty() ? QString() : QFile::decodeName(folder.c_str()) + u'/' + name;
}

bool PeerIsSameUser(const QLocalSocket& socket)
{
    const int fd = static_cast<int>(socket.socketDescriptor());
    struct ucred cred {
    };
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the peer process's uid. A socket without a descriptor (-1) fails the
    // check.
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

} // namespace torvo
