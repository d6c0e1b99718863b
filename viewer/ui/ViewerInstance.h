#pragma once
// One viewer per user. The running viewer holds a lock file for its whole life and serves a local
// socket beside it, in the user's private runtime folder; a new one that finds the lock held asks
// the running one. When the running one is not waiting for a restart it comes to the front and the
// new one ends; when it is (a language change), it ends its window and the new one waits until
// that process has ended, so that the settings it then reads are the old one's last.
// Every connection is checked: the peer must be the same user and send exactly one known request.
// Only a few wait for their request at a time, so that nobody can use up the viewer's descriptors
// through its socket: a new connection takes the place of the one that has waited longest, so that
// idle connections cannot keep a starting viewer out. Running out of descriptors only delays the
// answers, and a socket that has gone is made again. The lock, not the socket, keeps a second viewer
// from running.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <sys/types.h>

class QLocalSocket;
class QLockFile;
class QSocketNotifier;

class ViewerInstance : public QObject
{
    Q_OBJECT
  public:
    enum class Claim {
        Run,       // no viewer ran, or the one that did has ended for us
        Forwarded, // a viewer runs and came to the front: this one ends
        Refused,   // a viewer runs but did not answer in time: this one ends all the same
    };
    // The request a new instance sends, and the two answers.
    static constexpr char kRequest[] = "TorvoViewer/1 hello\n";
    static constexpr char kAnswerForward = 'F';
    static constexpr char kAnswerHandover = 'H';
    // Connections waiting for their request at the same time; a further one takes the place of
    // the one that has waited longest.
    static constexpr int kMaxConnections = 4;

    // `path` empty: TorvoViewer in the user's private runtime folder. The lock is `path` + ".lock".
    explicit ViewerInstance(QString path = {}, QObject* parent = nullptr);
    ~ViewerInstance() override;

    // Takes the lock, or asks the viewer that holds it for at most `askMs`; waits at most
    // `endWaitMs` for one that hands over to end.
    Claim ClaimInstance(int endWaitMs = 30000, int askMs = 30000);
    // Starts serving (taking the lock when ClaimInstance has not); false, with a reason on
    // standard error, when another viewer holds the lock or the socket cannot be made.
    bool Serve();
    QString Path() const { return m_path; }
    QString LockPath() const { return m_path + QStringLiteral(".lock"); }

    // Set while this viewer waits to be replaced after a language change.
    void SetRestartPending(bool pending) { m_restartPending = pending; }
    bool RestartPending() const { return m_restartPending; }

  signals:
    void bringForward();
    // A new instance takes over: end the window.
    void handover();

  private:
    enum class Answer { None, Forward, Handover };
    Answer Ask(QLocalSocket& socket) const;
    bool TakeLock(int waitMs);
    bool LockHeldElsewhere() const;
    bool Listen();
    void CloseListener();
    void CheckSocket();
    void OnAcceptable();
    void Accepted(int fd);
    void OnReadyRead(QLocalSocket* socket);
    void MakeRoom();
    void Forget(QLocalSocket* socket);
    void Drop(QLocalSocket* socket);
    QList<QPointer<QLocalSocket>> Waiters() const;

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    int m_listener = -1;
    ino_t m_inode = 0; // of the socket file this viewer made
    QSocketNotifier* m_acceptNotifier = nullptr;
    // The connections that have not sent their request yet, in the order they came, each with
    // the end of its time-out.
    struct Waiting {
        QLocalSocket* socket;
        QDeadlineTimer due;
    };
    QList<Waiting> m_waiting;
    bool m_restartPending = false;
    // The connection of the instance taking over stays open until this process ends: its closing
    // is what the new instance waits for.
    QList<QLocalSocket*> m_handedOver;
};
