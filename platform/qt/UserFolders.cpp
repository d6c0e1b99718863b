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
#include <iterator>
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

// Says once per folder why it is not used.
void TellNotUsed(LeftOut what, const std::string& folder, const std::string& why,
                 const std::string& instead = {})
{
    TellLeftOut(what, folder, folder + " is not used and nothing is written there: " + why, instead);
}

std::string OwnerOnlyFolder(LeftOut what, const QString& folder)
{
    const std::string path = QFile::encodeName(folder).toStdString();
    // Nothing is made there, nor a mode changed, where another account could change the way to it
    // (root run with another user's home, say, whose links would lead root's writes elsewhere).
    if (const std::string why = CheckTrustedPath(path); !why.empty()) {
        TellNotUsed(what, path, why);
        return {};
    }
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return {};
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}

std::string OwnerOnlyFolder(LeftOut what, QStandardPaths::StandardLocation base)
{
    const QString root = QStandardPaths::writableLocation(base);
    if (root.isEmpty())
        return {};
    return OwnerOnlyFolder(what, root + QStringLiteral("/Velora"));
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
    return OwnerOnlyFolder(LeftOut::Data, QStandardPaths::GenericDataLocation);
}

std::string UserCacheFolder()
{
    return OwnerOnlyFolder(LeftOut::Cache, QString::fromStdString(UserCachePath()));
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
    TellNotUsed(LeftOut::Documents, path, why + "; " + own + " is used in its place", own);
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
    // Said before the application object was made: said all the same.
    if (told.count(what))
        return false;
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

namespace
{

constexpr char kLeftOut[] = "torvo.leftOut";
constexpr char kLeftOutShown[] = "torvo.leftOutShown";
constexpr QChar kSeparator = QChar(0x1f);

// What was left out in this run, one entry a kind, path and folder used instead, kept where every
// copy of this library sees it (as FirstTimeInRun), and how many of them were shown.
QStringList& LeftOutWithoutApp()
{
    static QStringList all;
    return all;
}

} // namespace

void TellLeftOut(LeftOut what, const std::string& path, const std::string& line, const std::string& instead)
{
    if (!FirstTimeInRun("left out " + std::to_string(int(what)) + ": " + path))
        return;
    std::fprintf(stderr, "%s\n", line.c_str());
    const QString entry = QString::number(int(what)) + kSeparator + QFile::decodeName(path.c_str()) +
                          kSeparator + QFile::decodeName(instead.c_str());
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(kLeftOut, app->property(kLeftOut).toStringList() << entry);
    else
        LeftOutWithoutApp() << entry;
}

QString TakeLeftOutNotice(const std::function<QString(int n, const QString& english)>& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return {};
    // What was said before the application object was made goes with the rest.
    QStringList all = LeftOutWithoutApp() + app->property(kLeftOut).toStringList();
    LeftOutWithoutApp().clear();
    app->setProperty(kLeftOut, all);
    const int shown = app->property(kLeftOutShown).toInt();
    if (shown >= all.size())
        return {};
    app->setProperty(kLeftOutShown, int(all.size()));
    static const char* const kKinds[] = {
        "The settings are not saved:\n%1",
        "The cache folder is not used, nothing is copied there:\n%1",
        "The data folder is not used, nothing is kept there:\n%1",
        "No set-up is kept on this PC:\n%1",
        "Files are saved in %2, not in\n%1",
    };
    QString notice = text(410, QStringLiteral("Another account may change these folders, or a folder on the "
                                              "way to them (root runs with a user's home folder, say). "
                                              "Nothing is written there and no link in them is followed:"));
    for (qsizetype i = shown; i < all.size(); ++i) {
        const QStringList parts = all[i].split(kSeparator);
        const int kind = parts.value(0).toInt();
        if (parts.size() != 3 || kind < 0 || kind >= int(std::size(kKinds)))
            continue;
        const QString line = text(411 + kind, QString::fromLatin1(kKinds[kind]));
        notice += QStringLiteral("\n\n") +
                  (LeftOut(kind) == LeftOut::Documents ? line.arg(parts[1], parts[2]) : line.arg(parts[1]));
    }
    return notice;
}

} // namespace torvo
