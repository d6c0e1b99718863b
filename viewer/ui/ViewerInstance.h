#pragma once
// One viewer per user. The running viewer serves a local socket in the user's private runtime
// folder; a new one asks it first. When the running one is not waiting for a restart it comes to
// the front and the new one ends; when it is (a language change), it ends its window and the new one
// waits until that process has ended, so that the settings it then reads are the old one's last.
// Every connection is checked: the peer must be the same user and send exactly one known request.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class ViewerInstance : public QObject
{
    Q_OBJECT
  public:
    enum class Claim {
        Run,       // no viewer ran, or the one that did has ended for us
        Forwarded, // a viewer runs and came to the front: this one ends
    };
    // The request a new instance sends, and the two answers.
    static constexpr char kRequest[] = "TorvoViewer/1 hello\n";
    static constexpr char kAnswerForward = 'F';
    static constexpr char kAnswerHandover = 'H';

    // `path` empty: TorvoViewer in the user's private runtime folder.
    explicit ViewerInstance(QString path = {}, QObject* parent = nullptr);
    ~ViewerInstance() override;

    // Asks a running viewer; waits at most `endWaitMs` for one that hands over to end.
    Claim ClaimInstance(int endWaitMs = 30000);
    // Starts serving; false (with a reason on standard error) when the socket cannot be made.
    bool Serve();
    QString Path() const { return m_path; }

    // Set while this viewer waits to be replaced after a language change.
    void SetRestartPending(bool pending) { m_restartPending = pending; }
    bool RestartPending() const { return m_restartPending; }

  signals:
    void bringForward();
    // A new instance takes over: end the window.
    void handover();

  private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    QString m_path;
    QLocalServer* m_server = nullptr;
    bool m_restartPending = false;
    // The connection of the instance taking over stays open until this process ends: its closing
    // is what the new instance waits for.
    QList<QLocalSocket*> m_handedOver;
};
