#pragma once
// The remote-control listener. It exists only while no peer is connected, so a second client is
// refused by the system while the first one stays; peers outside the allowed list are closed at once.
#include "torvo/ui/RemoteListenSettings.h"

#include <QTcpServer>

class CLstSocket : public QTcpServer
{
    Q_OBJECT
  public:
    explicit CLstSocket(const RemoteListenSettings& settings, QObject* parent = nullptr);
    // Listens on the configured address with a backlog of 5; false when the port cannot be had.
    bool StartListening(quint16 port);

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    RemoteListenSettings m_settings;
};
