#include "platform/qt/SingleInstanceLock.h"

#include "platform/qt/UserFolders.h"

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
    if (safe.isEmpty() || safe.startsWith(u'.'))
        safe.prepend(u'_');
    path_ = QString::fromStdString(RuntimeFolder()) + u'/' + safe + QStringLiteral(".lock");
    lock_ = std::make_unique<QLockFile>(path_);
    // Never stale by age: only a lock whose process is gone is taken over.
    lock_->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock()
{
    Unlock();
}

bool SingleInstanceLock::TryLock()
{
    if (!held_)
        held_ = lock_->tryLock(0);
    return held_;
}

void SingleInstanceLock::Unlock()
{
    if (held_)
        lock_->unlock();
    held_ = false;
}

} // namespace torvo
