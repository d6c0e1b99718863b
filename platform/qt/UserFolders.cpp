#include "platform/qt/UserFolders.h"

#include "platform/FolderTrust.h"
#include "platform/UserCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace torvo
{
namespace
{

// Says once per folder on standard error why it is not used.
void TellNotUsed(const std::string& folder, const std::string& why)
{
    if (FirstTimeInRun("not used: " + folder))
        std::fprintf(stderr, "%s is not used and nothing is written there: %s\n", folder.c_str(),
                     why.c_str());
}

std::string OwnerOnlyFolder(const QString& folder)
{
    const std::string path = QFile::encodeName(folder).toStdString();
    // Nothing is made there, nor a mode changed, where another account could change the way to it
    // (root run with another user's home, say, whose links would lead root's writes elsewhere).
    if (const std::string why = CheckTrustedPath(path); !why.empty()) {
        TellNotUsed(path, why);
        return {};
    }
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return {};
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}

std::string OwnerOnlyFolder(QStandardPaths::StandardLocation base)
{
    const QString root = QStandardPaths::writableLocation(base);
    if (root.isEmpty())
        return {};
    return OwnerOnlyFolder(root + QStringLiteral("/Velora"));
}

// A folder (not a link) that the user owns and no one else may enter, on a path from / that no
// other account may change.
bool IsPrivateFolder(const std::string& folder)
{
    struct stat st {
    };
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0 && CheckTrustedPath(folder).empty();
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
    const std::string path = QFile::encodeName(folder).toStdString();
    const std::string why = CheckTrustedPath(path);
    if (why.empty())
        return path;
    // Another user's home (root run with the caller's environment): what is saved goes to the
    // home of the account that runs, as the password database names it.
    std::string own;
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        own = found->pw_dir;
    if (own.empty() || !CheckTrustedPath(own).empty())
        return path; // no home of its own to go to: the operator's choices decide
    if (QFileInfo(QFile::decodeName((own + "/Documents").c_str())).isDir() &&
        CheckTrustedPath(own + "/Documents").empty())
        own += "/Documents";
    TellNotUsed(path, why + "; " + own + " is used in its place");
    return own;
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
        if (base.empty() || !CheckTrustedPath(base + '/' + name).empty())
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

bool FirstTimeInRun(const std::string& what)
{
    static std::mutex lock;
    static std::set<std::string> told;
    const std::lock_guard<std::mutex> hold(lock);
    // The application object is one for the whole process: what it records every copy sees.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        static constexpr char kTold[] = "torvo.toldOnce";
        QStringList all = app->property(kTold).toStringList();
        const QString key = QString::fromStdString(what);
        if (all.contains(key))
            return false;
        all.append(key);
        app->setProperty(kTold, all);
        return true;
    }
    return told.insert(what).second;
}

} // namespace torvo
