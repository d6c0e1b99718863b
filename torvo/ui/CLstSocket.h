#pragma once
// The remote-control listener. It listens for as long as the program runs, so that no other
// program can take the port from under it. Peers outside the allowed list are closed at once, and
// so is a peer on this machine whose program runs as another account than this program's (root
// aside): the protocol carries no authentication, and the port is open to every local account.
#include "torvo/ui/RemoteListenSettings.h"

#include <QTcpServer>

class CLstSocket : public QTcpServer
{
    Q_OBJECT
  public:
    explicit CLstSocket(const RemoteListenSettings& settings, QObject* parent = nullptr);
    // Listens on the configured address with a backlog of 5; false when the port cannot be had.
    bool StartListening(quint16 port);

    // Why the peer connected on `descriptor` may not use the program, or nothing when it may:
    // a peer of this machine must run as this program's account or as root; its owner is looked
    // up in the system's socket tables, and one that cannot be found there is refused.
    static QString AccountRefusal(qintptr descriptor, const QHostAddress& peer,
                                  const QHostAddress& listenAddress);

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    RemoteListenSettings m_settings;
};
