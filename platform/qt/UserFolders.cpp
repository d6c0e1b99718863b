#include "platform/qt/UserFolders.h"

#include "platform/UserCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace torvo
{
namespace
{

std::string OwnerOnlyFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return {};
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder.toStdString();
}

std::string OwnerOnlyFolder(QStandardPaths::StandardLocation base)
{
    const QString root = QStandardPaths::writableLocation(base);
    if (root.isEmpty())
        return {};
    return OwnerOnlyFolder(root + QStringLiteral("/Velora"));
}

// A folder (not a link) that the user owns and no one else may enter.
bool IsPrivateFolder(const std::string& folder)
{
    struct stat st {
    };
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// Whether a folder of ours may be made in `base`: no other account may put its own under our name
// first, nor rename ours. The user's or root's folder that no one else may write, or a shared one
// with the sticky bit (/tmp).
bool MayHoldOurFolder(const std::string& base)
{
    struct stat st {
    };
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

} // namespace

std::string UserDataFolder()
{
    return OwnerOnlyFolder(QStandardPaths::GenericDataLocation);
}

std::string UserCacheFolder()
{
    return OwnerOnlyFolder(QString::fromStdString(UserCachePath()));
}

std::string DocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder.toStdString();
}

std::string RuntimeFolder(std::string* why)
{
    const uid_t uid = ::geteuid();
    const std::string own = "torvo-" + std::to_string(uid);
    std::vector<std::string> tried;
    const auto privateFolder = [&](const std::string& folder) {
        tried.push_back(folder);
        return IsPrivateFolder(folder);
    };
    // A folder of our own inside `base`, made when missing, where no other account may have made
    // it first nor may rename it.
    const auto madeIn = [&](const std::string& base, const std::string& name) {
        if (base.empty() || !MayHoldOurFolder(base))
            return false;
        ::mkdir((base + '/' + name).c_str(), 0700);
        return privateFolder(base + '/' + name);
    };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string session = runtime && runtime[0] == '/' ? std::string(runtime) : std::string();
    const std::string byNumber = "/run/user/" + std::to_string(uid);
    for (const std::string& folder : {session, byNumber}) {
        if (folder.empty())
            continue;
        if (privateFolder(folder))
            return folder;
        if (madeIn(folder, own))
            return folder + '/' + own;
    }
    if (uid == 0 && madeIn("/run", "torvo"))
        return "/run/torvo";
    if (madeIn(QFile::encodeName(QDir::tempPath()).toStdString(), own))
        return QFile::encodeName(QDir::tempPath()).toStdString() + '/' + own;
    if (const std::string cache = UserCacheFolder(); !cache.empty() && madeIn(cache, "run"))
        return cache + "/run";
    if (why) {
        *why = "none of";
        for (const std::string& folder : tried)
            *why += ' ' + folder;
        *why += " is a folder of this user's alone";
    }
    return {};
}

} // namespace torvo
