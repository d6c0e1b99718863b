#pragma once
// The running copy of a program that lets only one copy run listens on a private local socket;
// a second copy, finding the lock held, asks it through that socket to bring its window to the
// front, so that starting the program again is never met by nothing.
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace torvo
{

class FrontRequestServer : public QObject
{
    Q_OBJECT
  public:
    // `name`: the socket's name in the user's private runtime folder.
    explicit FrontRequestServer(const QString& name, QObject* parent = nullptr);
    ~FrontRequestServer() override;
    // Call only while holding the program's single-instance lock: a socket left behind by a copy
    // that died is replaced. False, with the reason on standard error, when it cannot listen.
    bool Listen();

  signals:
    void bringForward();

  private:
    void OnConnection();
    void OnReadyRead(QLocalSocket* socket);

    QString m_path;
    QLocalServer* m_server = nullptr;
};

// Asks the running copy to come to the front; true when it answered within `waitMs`.
bool AskToComeForward(const QString& name, int waitMs);

} // namespace torvo
