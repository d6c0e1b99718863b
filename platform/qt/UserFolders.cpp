#include "platform/qt/UserFolders.h"

#include "platform/FolderTrust.h"
#include "platform/RootEnvironment.h"
#include "platform/UserCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Makes `path` and the folders missing on the way to it, each only when no other account may change
// the way there, and checks the way once more when they are made: a link put in between the check
// and the making would lead the folder elsewhere. `ownerOnly`: the last one, when made, is the
// user's alone.
// Empty when it is there and ours; else why not.
std::string MakeFolder(const std::string& path, bool ownerOnly)
{
    if (std::string why = CheckTrustedPath(path); !why.empty())
        return why;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), slash == std::string::npos && ownerOnly ? 0700 : 0755) != 0 &&
            errno != EEXIST)
            return "cannot make the folder \"" + part + "\": " + std::strerror(errno);
        if (slash == std::string::npos)
            break;
    }
    if (std::string why = CheckTrustedPath(path); !why.empty())
        return why;
    // A link of the user's own to a folder of theirs is theirs to have; the check above followed it.
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "\"" + path + "\" is not a folder";
    return {};
}

// With no home of its own (root with HOME unset or /, and none in the password database), the
// folders would land at the top of the file system.
bool WithoutHome(const std::string& path)
{
    const EnvironmentDecision& taken = TakenEnvironment();
    return !taken.reasons.empty() && taken.home.empty() && path.rfind("/.", 0) == 0;
}

std::string OwnerOnlyFolder(LeftOut what, const QString& folder)
{
    const std::string path = QFile::encodeName(folder).toStdString();
    if (WithoutHome(path)) {
        TellNotUsed(what, path, "root has no home folder of its own");
        return {};
    }
    // Nothing is made there, nor a mode changed, where another account could change the way to it
    // (root run with another user's home, say, whose links would lead root's writes elsewhere).
    if (const std::string why = MakeFolder(path, true); !why.empty()) {
        TellNotUsed(what, path, why);
        return {};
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
    const std::string cache = UserCachePath();
    return cache.empty() ? std::string() : OwnerOnlyFolder(LeftOut::Cache, QString::fromStdString(cache));
}

std::string DocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const std::string path = QFile::encodeName(folder).toStdString();
    if (WithoutHome(path) || path == "/") {
        TellNotUsed(LeftOut::Data, path, "root has no home folder of its own");
        return {};
    }
    const std::string why = CheckTrustedPath(path);
    if (why.empty())
        return path;
    // Another user's folder (named in root's own desktop settings, say): what is saved goes to the
    // home of the account that runs, as the password database names it.
    std::string own;
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/' && std::string(found->pw_dir) != "/")
        own = found->pw_dir;
    if (own.empty() || !CheckTrustedPath(own).empty()) {
        // Never the untrusted folder: nothing is saved rather than saved where others lead it.
        TellNotUsed(LeftOut::Data, path, why + "; there is no home of this user's own to use in its place");
        return {};
    }
    if (QFileInfo(QFile::decodeName((own + "/Documents").c_str())).isDir() &&
        CheckTrustedPath(own + "/Documents").empty())
        own += "/Documents";
    TellNotUsed(LeftOut::Documents, path, why + "; " + own + " is used in its place", own);
    return own;
}

std::string DocumentsSubfolder(const std::string& name)
{
    const std::string documents = DocumentsFolder();
    if (documents.empty())
        return {};
    const std::string path = (documents.back() == '/' ? documents : documents + '/') + name;
    if (const std::string why = MakeFolder(path, false); !why.empty()) {
        TellNotUsed(LeftOut::Data, path, why);
        return {};
    }
    return path;
}

std::string TorvoFilesFolder()
{
    return DocumentsSubfolder("Velora Torvo Files");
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
constexpr char kEnvironmentShown[] = "torvo.environmentShown";
constexpr QChar kSeparator = QChar(0x1f);

// The texts of a reason's forms (ReasonForms), one a form from here, in every program's table; then
// the loader's note and the advice that ends the root notice.
constexpr int kTextReasonForms = 900;
constexpr int kTextLoader = 940;

// `form` with %1 ... replaced by `parts` in one pass, so that a part holding "%2" stays as it is.
QString Fill(const QString& form, const QStringList& parts)
{
    QString filled;
    for (qsizetype i = 0; i < form.size(); ++i) {
        if (form[i] == QLatin1Char('%') && i + 1 < form.size() && form[i + 1].isDigit()) {
            const qsizetype n = form[i + 1].digitValue();
            if (n >= 1 && n <= parts.size()) {
                filled += parts[n - 1];
                ++i;
                continue;
            }
        }
        filled += form[i];
    }
    return filled;
}

} // namespace

QString TranslatedReason(const std::function<QString(int n, const QString& english)>& text,
                         const std::string& reason, int depth)
{
    const ReasonParts split = SplitReason(reason);
    if (split.form < 0 || depth > 4)
        return QFile::decodeName(reason.c_str());
    QStringList parts;
    for (const std::string& part : split.parts)
        parts << TranslatedReason(text, part, depth + 1);
    const QString english = QString::fromStdString(ReasonForms()[size_t(split.form)]);
    return Fill(text(kTextReasonForms + split.form, english), parts);
}

namespace
{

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

QString TakeLeftOutNotice(const std::function<QString(int n, const QString& english)>& text,
                          int environmentText)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return {};
    QString environment;
    if (const EnvironmentDecision& taken = TakenEnvironment();
        !taken.reasons.empty() && environmentText > 0 && !app->property(kEnvironmentShown).toBool()) {
        app->setProperty(kEnvironmentShown, true);
        QString reasons;
        for (const std::string& reason : taken.reasons)
            reasons += QStringLiteral("\n") + TranslatedReason(text, reason);
        static const char* const kEnvironment[] = {
            "This program runs as root, started with another account's environment:%1\n\nIt started itself "
            "again with root's own environment: root's home folder %2, a fixed PATH, the display, the "
            "language and its own TORVO_ variables. Every other variable of that account's (Qt, GTK, "
            "fonts, accessibility, session bus, other folders) was dropped.",
            "This program runs as root, started with another account's environment:%1\n\nIt started itself "
            "again with root's own environment. Root has no home folder of its own: this run, and every "
            "such run, keeps its settings and files in root's private folder %2. Only the display, the "
            "language and its own TORVO_ variables were kept; every other variable of that account's was "
            "dropped.",
            "This program runs as root, started with another account's environment:%1\n\nIt started itself "
            "again with root's own environment. Root has no home folder of its own: nothing of this run "
            "is kept. Only the display, the language and its own TORVO_ variables were kept; every other "
            "variable of that account's was dropped.",
        };
        const int kind = taken.home.empty() ? 2 : taken.privateHome ? 1 : 0;
        environment = text(environmentText + kind, QString::fromLatin1(kEnvironment[kind]))
                          .arg(reasons, QFile::decodeName(taken.home.c_str()));
        if (!taken.cookie.empty())
            environment += QStringLiteral("\n\n") + TranslatedReason(text, taken.cookie);
        if (!taken.loaderVariables.empty()) {
            QString names;
            for (const std::string& name : taken.loaderVariables)
                names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(name);
            environment += QStringLiteral("\n\n") +
                           text(kTextLoader, QStringLiteral("It was started with %1, which the loader reads "
                                                            "before any program can drop it: that account's "
                                                            "code may have run as root already."))
                               .arg(names);
        }
        environment += QStringLiteral("\n\n") +
                       text(kTextLoader + 1, QStringLiteral("Start root's programs with sudo's default "
                                                            "environment (sudo without -E)."));
    }
    // What was said before the application object was made goes with the rest.
    QStringList all = LeftOutWithoutApp() + app->property(kLeftOut).toStringList();
    LeftOutWithoutApp().clear();
    app->setProperty(kLeftOut, all);
    const int shown = app->property(kLeftOutShown).toInt();
    if (shown >= all.size())
        return environment;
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
    if (!environment.isEmpty())
        notice = environment + QStringLiteral("\n\n") + notice;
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
