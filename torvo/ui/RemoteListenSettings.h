#pragma once
// Where the remote-control listener listens and which peers it lets in, from the settings store
// (group "Remote"): "ListenAddress" (default 127.0.0.1, held with ::1, so only this machine can
// connect) and "AllowedPeers" (addresses or subnets such as 192.168.1.0/24, separated by commas or
// spaces; empty lets in every peer that can reach the listen address). "Port" moves the listener off the
// usual port (a second copy of the program under test, say). "IdleSeconds" is how long a peer may
// neither send a command nor take what is sent to it before it is closed (default 30).
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace torvo
{
class ISettingsStore;
}

struct RemoteListenSettings {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    QList<QPair<QHostAddress, int>> allowedPeers; // empty: any peer
    int port = -1;                                // -1: the usual port
    int idleSeconds = -1;                         // -1: the usual time
    QStringList problems;                         // settings that could not be used, said once at start

    static RemoteListenSettings Read(const torvo::ISettingsStore& store);
    // Parses the two setting texts; unusable parts are reported in `problems` and left out.
    static RemoteListenSettings Parse(const QString& address, const QString& peers, const QString& port = {},
                                      const QString& idleSeconds = {});
    bool Allows(const QHostAddress& peer) const;
};
