/*
 * Keeps a per-user lock file, named in the constructor from a cleaned name, that TryLock takes
 * without waiting and that Unlock or the destructor releases.
 */
#include "platform/qt/SingleInstanceLock.h"

#include "platform/qt/UserFolders.h"

#include <QFile>
#include <QLockFile>

namespace torvo
{

SingleInstanceLock::SingleInstanceLock(const std::string& name)
{
    QString safe;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        safe += ok ? QChar(c) : QChar(u'_');
    }
    // An empty or dot-led name gets a leading "_": "" becomes "_.lock" and ".x" becomes
    // "_.x.lock", never a hidden file.
    if (safe.isEmpty() || safe.startsWith(u'.'))
        safe.prepend(u'_');
    const std::string folder = RuntimeFolder(&m_noFolder);
    if (folder.empty())
        return;
    m_path = QFile::decodeName(folder.c_str()) + u'/' + safe + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock()
{
    Unlock();
}

bool SingleInstanceLock::TryLock()
{
    // With no runtime folder m_lock stays null and this returns false; tryLock(0) fails at once
    // while another process holds the file.
    if (!m_held && m_lock)
        m_held = m_lock->tryLock(0);
    return m_held;
}

void SingleInstanceLock::Unlock()
{
    if (m_held)
        m_lock->unlock();
    m_held = false;
}

} // namespace torvo
