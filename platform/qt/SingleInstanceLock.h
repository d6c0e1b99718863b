#pragma once
// Keeps a second copy of a program from running: a lock file named by the caller in the user's
// private runtime folder (RuntimeFolder), never in a folder that another account may write, where
// that account could plant a lock first. A lock left by a process that died is taken over.
#include <QString>
#include <memory>
#include <string>

class QLockFile;

namespace torvo
{

class SingleInstanceLock
{
  public:
    // `name` is used as the file name; characters other than letters, digits, "." "_" "-" become "_".
    explicit SingleInstanceLock(const std::string& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this object holds the lock (now or already); false when another holder has it or
    // the lock file cannot be made (FilePath() is empty when there is no folder for it).
    bool TryLock();
    void Unlock();
    bool IsHeld() const { return m_held; }
    QString FilePath() const { return m_path; }
    // Why there is no folder for the lock; empty when there is one.
    const std::string& NoFolderReason() const { return m_noFolder; }

  private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    std::string m_noFolder;
    bool m_held = false;
};

} // namespace torvo
