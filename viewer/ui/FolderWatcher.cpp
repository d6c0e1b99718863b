/*
 * Wraps an inotify descriptor in a socket notifier, so name changes arrive on the event loop, and
 * merges bursts with two single-shot timers. Each readable event restarts the quiet timer, while
 * the longest timer starts only once per burst. Whichever timer fires first stops both and emits
 * changed.
 */
#include "viewer/ui/FolderWatcher.h"
#include "viewer/ui/LocalPath.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    m_longest.setSingleShot(true);
    m_longest.setInterval(kLongestMs);
    connect(&m_quiet, &QTimer::timeout, this, &FolderWatcher::Fire);
    connect(&m_longest, &QTimer::timeout, this, &FolderWatcher::Fire);
}

FolderWatcher::~FolderWatcher()
{
    Stop();
}

bool FolderWatcher::Start(const QString& folder)
{
    Stop();
    if (folder.isEmpty())
        return false;
    // Non-blocking, so the drain loop in OnReadable ends once no event is left instead of waiting
    // for more.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    // The folder itself going (deleted, or moved away to the trash) counts too.
    constexpr uint32_t kNames =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    // A failed watch closes the descriptor again through Stop, leaving Watching() false.
    if (::inotify_add_watch(m_fd, torvo::viewer::LocalPath(folder).c_str(), kNames) < 0) {
        Stop();
        return false;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::OnReadable);
    return true;
}

void FolderWatcher::Stop()
{
    m_quiet.stop();
    m_longest.stop();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void FolderWatcher::OnReadable()
{
    // The events themselves do not matter, only that names changed: drain them all.
    alignas(struct inotify_event) char buffer[4096];
    // Once the queue is empty, read returns -1 and the loop ends. The buffer is aligned so that it
    // can hold inotify_event records.
    while (::read(m_fd, buffer, sizeof buffer) > 0) {
    }
    m_quiet.start();
    if (!m_longest.isActive())
        m_longest.start();
}

void FolderWatcher::Fire()
{
    m_quiet.stop();
    m_longest.stop();
    emit changed();
}
