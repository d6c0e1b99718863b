#pragma once
// Local sockets that only the user's own programs reach: a path in a folder of the user's alone,
// and a check of the peer's credentials on every connection.
#include <QString>

class QLocalSocket;

namespace torvo
{

// `name` in the user's private runtime folder (RuntimeFolder). Empty when there is none.
QString PrivateSocketPath(const QString& name);
// True when the program at the other end runs as this user.
bool PeerIsSameUser(const QLocalSocket& socket);

} // namespace torvo
