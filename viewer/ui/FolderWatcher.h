#pragma once
// Watches one folder for names that come and go (created, deleted, moved in or out; not content
// changes) through inotify on the event loop. A burst of changes gives one `changed` signal: it is
// sent once the folder has been quiet for a short while, and at the latest a second after the
// first change of the burst, so a long copy into the folder still refreshes now and then.
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

class FolderWatcher : public QObject
{
    Q_OBJECT
  public:
    static constexpr int kQuietMs = 150;
    static constexpr int kLongestMs = 1000;

    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Starts watching `folder` (stopping a previous watch); false when it cannot be watched.
    bool Start(const QString& folder);
    void Stop();
    bool Watching() const { return m_fd >= 0; }

  signals:
    void changed();

  private:
    void OnReadable();
    void Fire();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_quiet;
    QTimer m_longest;
};
