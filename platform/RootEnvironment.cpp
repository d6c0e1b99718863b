#include "platform/RootEnvironment.h"

#include "platform/FolderTrust.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace torvo
{
namespace
{

// Folders of the user's own that the desktop's base directories name.
constexpr const char* kOwnFolders[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                       "XDG_STATE_HOME"};

// Lists of folders that Qt, the desktop's handlers and the toolkits they load read settings,
// handlers and code from: an entry another account may change tells whose environment this is.
constexpr const char* kFolderLists[] = {
    "XDG_DATA_DIRS",    "XDG_CONFIG_DIRS", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH",
    "QML2_IMPORT_PATH", "QML_IMPORT_PATH", "GTK_PATH",       "GIO_EXTRA_MODULES"};

// Carries the decision to the run started again. Not one of the copied TORVO_* variables: only
// the run that set it may read it, and it is gone before anything else starts.
constexpr char kRestarted[] = "TORVO_ROOT_RESTARTED";

// What root keeps, and how; a name ending in '_' stands for every name that starts so.
struct KeptRow {
    std::string_view name;
    KeptAs as;
};
constexpr KeptRow kKept[] = {
    {"HOME", KeptAs::Account},        {"USER", KeptAs::Account},
    {"LOGNAME", KeptAs::Account},     {"SHELL", KeptAs::Account},
    {"PATH", KeptAs::Fixed},          {"DISPLAY", KeptAs::Copied},
    {"LANG", KeptAs::Copied},         {"LANGUAGE", KeptAs::Copied},
    {"LC_", KeptAs::Copied},          {"TERM", KeptAs::Copied},
    {"TORVO_", KeptAs::Copied},       {"XDG_RUNTIME_DIR", KeptAs::RootsOwn},
    {"XAUTHORITY", KeptAs::RootsOwn}, {"QT_QPA_PLATFORM", KeptAs::PlainPlatform},
};

constexpr std::string_view kPlainPlatforms[] = {"offscreen", "minimal", "xcb"};

// The sanitizers' own settings, in builds made with them (tests): their run-time library has read
// them before main, as the loader's, and the run started again must check as the first did.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::string WhyNotOwnFolder(const EnvironmentFacts& facts, const std::string& name, const std::string& value,
                            bool toMakeIn)
{
    if (value.empty() || value[0] != '/')
        return name + "=" + value + " is not an absolute path";
    const std::string why = toMakeIn ? facts.whyNotOwnToMakeIn(value) : facts.whyNotOwn(value);
    return why.empty() ? std::string() : name + "=" + value + ": " + why;
}

std::vector<std::string> Split(const std::string& list, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = list.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(list.substr(from, at - from));
    parts.push_back(list.substr(from));
    return parts;
}

bool IsRootFolder(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path == "/";
}

std::string_view NameOf(std::string_view entry)
{
    return entry.substr(0, std::min(entry.find('='), entry.size()));
}

} // namespace

std::optional<KeptAs> KeptVariable(std::string_view name)
{
    if (name == kRestarted)
        return std::nullopt;
    if (kSanitized && name.ends_with("SAN_OPTIONS"))
        return KeptAs::Copied;
    for (const KeptRow& row : kKept)
        if (row.name.back() == '_' ? name.size() > row.name.size() && name.starts_with(row.name)
                                   : name == row.name)
            return row.as;
    return std::nullopt;
}

EnvironmentDecision DecideEnvironment(const EnvironmentFacts& facts)
{
    EnvironmentDecision decision;
    if (facts.euid != 0)
        return decision;
    auto& reasons = decision.reasons;
    const std::optional<std::string> home = facts.variable("HOME");
    if (!home)
        reasons.push_back("HOME is not set");
    else if (home->empty())
        reasons.push_back("HOME is empty");
    else if (IsRootFolder(*home))
        reasons.push_back("HOME is /");
    else if (std::string why = WhyNotOwnFolder(facts, "HOME", *home, false); !why.empty())
        reasons.push_back(why);
    for (const char* name : kOwnFolders)
        if (const auto value = facts.variable(name))
            if (std::string why = WhyNotOwnFolder(facts, name, *value, false); !why.empty())
                reasons.push_back(why);
    if (const auto value = facts.variable("XDG_RUNTIME_DIR"))
        if (std::string why = WhyNotOwnFolder(facts, "XDG_RUNTIME_DIR", *value, false); !why.empty())
            reasons.push_back(why);
    if (const auto value = facts.variable("TMPDIR"))
        if (std::string why = WhyNotOwnFolder(facts, "TMPDIR", *value, true); !why.empty())
            reasons.push_back(why);
    for (const char* name : kFolderLists)
        if (const auto value = facts.variable(name))
            for (const std::string& entry : Split(*value, ':'))
                if (!entry.empty())
                    if (std::string why = WhyNotOwnFolder(facts, name, entry, false); !why.empty())
                        reasons.push_back(why);
    if (reasons.empty())
        return decision;
    if (!facts.ownHome.empty() && !IsRootFolder(facts.ownHome) && facts.ownHome[0] == '/' &&
        facts.whyNotOwn(facts.ownHome).empty()) {
        decision.home = facts.ownHome;
    } else if (facts.privateHome) {
        decision.home = facts.privateHome();
        decision.privateHome = !decision.home.empty();
    }
    return decision;
}

std::vector<std::string> CleanEnvironment(const std::vector<std::string>& current, const RootAccount& root)
{
    std::vector<std::string> clean;
    for (const std::string& entry : current)
        if (const size_t equals = entry.find('='); equals != std::string::npos) {
            const std::optional<KeptAs> kept = KeptVariable(NameOf(entry));
            const std::string_view value = std::string_view(entry).substr(equals + 1);
            if (kept == KeptAs::Copied || (kept == KeptAs::PlainPlatform &&
                                           std::find(std::begin(kPlainPlatforms), std::end(kPlainPlatforms),
                                                     value) != std::end(kPlainPlatforms)))
                clean.push_back(entry);
        }
    if (!root.home.empty())
        clean.push_back("HOME=" + root.home);
    clean.push_back("USER=" + root.name);
    clean.push_back("LOGNAME=" + root.name);
    clean.push_back("SHELL=" + root.shell);
    clean.push_back(std::string("PATH=") + kRootPath);
    if (!root.runtime.empty())
        clean.push_back("XDG_RUNTIME_DIR=" + root.runtime);
    if (!root.cookie.empty())
        clean.push_back("XAUTHORITY=" + root.cookie);
    return clean;
}

namespace
{

// Reads `path` with the rights of `uid` (its primary group, no other) in a child of its own, so
// that what is read is only what that account may read itself; the last part is never a link,
// and the file must still be the one root looked at (`st`). At most 64 KiB, as a cookie file is small.
std::optional<std::string> ReadAsOwner(const std::string& path, const struct stat& st)
{
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    gid_t gid = st.st_gid;
    if (::getpwuid_r(st.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        gid = found->pw_gid;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(st.st_uid, st.st_uid, st.st_uid) != 0)
            ::_exit(1);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat now {
        };
        if (fd < 0 || ::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
            !S_ISREG(now.st_mode))
            ::_exit(1);
        char bytes[4096];
        size_t total = 0;
        for (ssize_t n; (n = ::read(fd, bytes, sizeof bytes)) > 0;) {
            total += size_t(n);
            if (total > 65536 || ::write(fds[1], bytes, size_t(n)) != n)
                ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string content;
    char bytes[4096];
    for (ssize_t n; (n = ::read(fds[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0 && content.size() <= 65536)
            content.append(bytes, size_t(n));
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return content;
}

// Writes `content` as the root-only file `path` in root's runtime folder, put in place whole.
bool WriteOwnCopy(const std::string& path, const std::string& content)
{
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// A regular file of root's that no other account may change, nor the way to it.
bool IsRootsOwnFile(const std::string& path, const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == 0 && CheckTrustedPath(path).empty();
}

} // namespace

CookieChoice ChooseCookie(const std::optional<std::string>& xauthority, const std::string& rootHome,
                          const std::string& runtime)
{
    const std::string ownDefault = rootHome.empty() ? std::string() : rootHome + "/.Xauthority";
    const std::string ownCopy = runtime.empty() ? std::string() : runtime + "/torvo-Xauthority";
    const auto none = [](const std::string& why) {
        // An empty list rather than nothing: libraries would otherwise look in the home.
        return CookieChoice{"/dev/null", "no cookie for the display: " + why +
                                             "; without one the display may refuse root, and then no "
                                             "window opens"};
    };
    struct stat st {
    };
    if (!xauthority || xauthority->empty()) {
        if (ownDefault.empty())
            return none("root has no home of its own to hold one");
        if (::lstat(ownDefault.c_str(), &st) != 0)
            return none("root has none (" + ownDefault + ")");
        if (S_ISLNK(st.st_mode))
            return none(ownDefault + " is a link");
        if (!IsRootsOwnFile(ownDefault, st))
            return none(ownDefault + " is not a file of root's alone");
        return {ownDefault, "the display's cookie is root's own " + ownDefault};
    }
    const std::string& named = *xauthority;
    if (named[0] != '/')
        return none(named + " is not an absolute path");
    if (::lstat(named.c_str(), &st) != 0)
        return none("root has none (" + named + ")");
    if (S_ISLNK(st.st_mode))
        return none(named + " is a link");
    if (!S_ISREG(st.st_mode))
        return none(named + " is not a regular file");
    if (st.st_uid == 0) {
        // Root's own files are used only where root keeps its own cookie: any other one another
        // account's environment names (a display manager's, say) would go to that account's display.
        struct stat own {
        };
        const bool isDefault = !ownDefault.empty() && ::lstat(ownDefault.c_str(), &own) == 0 &&
                               own.st_dev == st.st_dev && own.st_ino == st.st_ino;
        const bool isCopy = !ownCopy.empty() && named == ownCopy;
        if ((isDefault || isCopy) && IsRootsOwnFile(named, st))
            return {named, "the display's cookie is root's own " + named};
        return none(named + " belongs to root, and another account's environment names it");
    }
    if (ownCopy.empty())
        return none("root has no runtime folder of its own to keep a copy of " + named);
    const std::optional<std::string> content = ReadAsOwner(named, st);
    if (!content)
        return none(named + " could not be read with its owner's rights");
    if (!WriteOwnCopy(ownCopy, *content))
        return none(named + " could not be copied into root's runtime folder");
    return {ownCopy, "the display's cookie is the one " + UserName(st.st_uid) + " keeps in " + named +
                         ", read with that account's rights alone and copied to " + ownCopy};
}

std::string EncodeDecision(const EnvironmentDecision& decision, long pid)
{
    // One field a line; a reason never holds a line break (the values are checked paths).
    std::string text = std::to_string(pid) + "\n" + (decision.privateHome ? "private" : "own") + "\n" +
                       decision.cookie + "\n";
    std::string loader;
    for (const std::string& name : decision.loaderVariables)
        loader += (loader.empty() ? "" : " ") + name;
    text += loader + "\n";
    for (const std::string& reason : decision.reasons)
        text += reason + "\n";
    return text;
}

bool DecodeDecision(std::string_view text, EnvironmentDecision& decision, long& pid)
{
    std::vector<std::string> lines = Split(std::string(text), '\n');
    if (lines.size() < 5 || !lines.back().empty() || lines[0].empty() ||
        lines[0].find_first_not_of("0123456789") != std::string::npos || lines[0].size() > 12 ||
        (lines[1] != "private" && lines[1] != "own"))
        return false;
    pid = std::stol(lines[0]);
    decision = {};
    decision.privateHome = lines[1] == "private";
    decision.cookie = lines[2];
    for (const std::string& name : Split(lines[3], ' '))
        if (!name.empty())
            decision.loaderVariables.push_back(name);
    decision.reasons.assign(lines.begin() + 4, lines.end() - 1);
    return !decision.reasons.empty();
}

namespace
{

EnvironmentDecision& Taken()
{
    static EnvironmentDecision decision;
    return decision;
}

// A folder of `uid`'s alone: not a link, its own, no one else may enter.
bool IsPrivateFolder(const std::string& path, uid_t uid)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 077) == 0;
}

// Root's one folder in place of a home its password entry does not give: the same every run, so
// that what the operator saves there stays and is found again; made root's alone.
constexpr char kPrivateHome[] = "/var/lib/torvo-root";

std::string PrivateHome()
{
    if (::mkdir(kPrivateHome, 0700) != 0 && errno != EEXIST)
        return {};
    // Made by root, or there from an earlier run: root's alone, or not used.
    return IsPrivateFolder(kPrivateHome, 0) && CheckTrustedPath(kPrivateHome).empty()
               ? std::string(kPrivateHome)
               : std::string();
}

std::vector<std::string> CurrentEnvironment()
{
    std::vector<std::string> all;
    for (char** entry = environ; entry && *entry; ++entry)
        all.emplace_back(*entry);
    return all;
}

void Say(const char* program, const EnvironmentDecision& decision)
{
    std::string why;
    for (const std::string& reason : decision.reasons)
        why += (why.empty() ? "" : "; ") + reason;
    std::string line = std::string(program) + ": runs as root with another account's environment (" + why +
                       "); it started itself again with root's own environment, ";
    if (decision.home.empty())
        line += "without a home: root has none of its own, so nothing of this run is kept";
    else if (decision.privateHome)
        line += "with root's private folder " + decision.home +
                " as its home (root's password entry names none to use)";
    else
        line += "with root's own home " + decision.home;
    line += "; of that environment only the display, the language, the terminal and TORVO_* variables "
            "are kept";
    if (!decision.cookie.empty())
        line += "; " + decision.cookie;
    if (!decision.loaderVariables.empty()) {
        std::string names;
        for (const std::string& name : decision.loaderVariables)
            names += (names.empty() ? "" : ", ") + name;
        line += "; it was started with " + names +
                ", which the loader reads before any program can drop it: that account's code may have "
                "run as root already";
    }
    line += ". Start root's programs with sudo's default environment (sudo without -E).";
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

const EnvironmentDecision& TakeOwnEnvironment(const char* program, char** argv)
{
    EnvironmentDecision& decision = Taken();
    const uid_t uid = ::geteuid();
    if (uid != 0)
        return decision;
    EnvironmentFacts facts;
    facts.euid = uid;
    facts.variable = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    facts.whyNotOwn = [](const std::string& path) { return CheckTrustedPath(path); };
    facts.whyNotOwnToMakeIn = [](const std::string& path) { return CheckFolderToMakeIn(path); };
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    RootAccount root;
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) {
        if (found->pw_dir)
            facts.ownHome = found->pw_dir;
        if (found->pw_name && *found->pw_name)
            root.name = found->pw_name;
        if (found->pw_shell && found->pw_shell[0] == '/')
            root.shell = found->pw_shell;
    }
    if (const std::string runtime = "/run/user/" + std::to_string(uid); IsPrivateFolder(runtime, uid))
        facts.ownRuntime = runtime;
    else if ((::mkdir("/run/torvo", 0700) == 0 || errno == EEXIST) && IsPrivateFolder("/run/torvo", uid))
        facts.ownRuntime = "/run/torvo";
    facts.privateHome = PrivateHome;

    // The run started again: what the first one decided is told; the environment it built is used
    // as it is. Only the process that set the mark may read it (exec keeps the process id), and
    // only when nothing but the list's variables is there.
    bool restarted = false;
    if (const char* mark = std::getenv(kRestarted)) {
        EnvironmentDecision carried;
        long pid = 0;
        const bool ours = DecodeDecision(mark, carried, pid) && pid == long(::getpid());
        ::unsetenv(kRestarted);
        restarted = ours;
        bool clean = true;
        for (const std::string& variable : CurrentEnvironment())
            clean = clean && KeptVariable(NameOf(variable)).has_value();
        if (ours && clean) {
            const char* home = std::getenv("HOME");
            carried.home = home ? home : "";
            decision = carried;
            Say(program, decision);
            return decision;
        }
    }

    decision = DecideEnvironment(facts);
    if (decision.reasons.empty())
        return decision;
    for (const std::string& variable : CurrentEnvironment())
        if (NameOf(variable).starts_with("LD_"))
            decision.loaderVariables.emplace_back(NameOf(variable));
    root.home = decision.home;
    root.runtime = facts.ownRuntime;
    const CookieChoice cookie = ChooseCookie(facts.variable("XAUTHORITY"), root.home, root.runtime);
    root.cookie = cookie.path;
    // Said only where there is a display to show a window on.
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        decision.cookie = cookie.note;
    std::vector<std::string> clean = CleanEnvironment(CurrentEnvironment(), root);
    if (!restarted) {
        std::vector<std::string> withMark = clean;
        withMark.push_back(std::string(kRestarted) + "=" + EncodeDecision(decision, long(::getpid())));
        std::vector<char*> pointers;
        for (std::string& variable : withMark)
            pointers.push_back(variable.data());
        pointers.push_back(nullptr);
        std::fflush(nullptr);
        ::execve("/proc/self/exe", argv, pointers.data());
        std::fprintf(stderr, "%s: cannot start itself again (%s); the environment is cleaned in this run\n",
                     program, std::strerror(errno));
    }
    // The same environment, in this run: what was read already has been read.
    ::clearenv();
    for (const std::string& variable : clean) {
        const size_t equals = variable.find('=');
        ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    Say(program, decision);
    return decision;
}

const EnvironmentDecision& TakenEnvironment()
{
    return Taken();
}

const std::vector<std::string>& ReasonForms()
{
    // More particular forms before the general ones that would take them too.
    static const std::vector<std::string> forms = {
        "%1 is not set",
        "%1 is empty",
        "%1 is /",
        "%1=%2 is not an absolute path",
        "%1=%2: %3",
        "the folder \"%1\" belongs to another user (%2)",
        "the file \"%1\" belongs to another user (%2)",
        "the link \"%1\" belongs to another user (%2)",
        "what is made in the folder \"%1\" may be changed by other users (%2)",
        "the folder \"%1\" may be changed by other users (%2)",
        "the file \"%1\" may be changed by other users (%2)",
        "the folder \"%1\" may be changed by other users",
        "the file \"%1\" may be changed by other users",
        "cannot look at \"%1\": %2",
        "%1, through its group",
        "who is in its group cannot be known",
        "%1 may write, and %2 is in it",
        "%1 may write, and who is in it cannot be known",
        "%1 may write",
        "the display's cookie is root's own %1",
        "the display's cookie is the one %1 keeps in %2, read with that account's rights alone and copied to "
        "%3",
        "no cookie for the display: %1; without one the display may refuse root, and then no window opens",
        "root has no home of its own to hold one",
        "root has none (%1)",
        "%1 is a link",
        "%1 is not a file of root's alone",
        "%1 is not a regular file",
        "%1 belongs to root, and another account's environment names it",
        "root has no runtime folder of its own to keep a copy of %1",
        "%1 could not be read with its owner's rights",
        "%1 could not be copied into root's runtime folder",
    };
    return forms;
}

ReasonParts SplitReason(std::string_view reason)
{
    const std::vector<std::string>& forms = ReasonForms();
    for (size_t f = 0; f < forms.size(); ++f) {
        // The form's words between its places: the first must lead, the last must end the reason,
        // those between are found in order.
        std::vector<std::string> words;
        std::string_view form = forms[f];
        size_t places = 0;
        for (size_t at; (at = form.find('%')) != std::string_view::npos; ++places) {
            words.emplace_back(form.substr(0, at));
            form.remove_prefix(at + 2);
        }
        words.emplace_back(form);
        std::string_view rest = reason;
        if (!rest.starts_with(words.front()))
            continue;
        rest.remove_prefix(words.front().size());
        if (places == 0) {
            if (rest.empty())
                return {int(f), {}};
            continue;
        }
        if (!rest.ends_with(words.back()) || rest.size() < words.back().size())
            continue;
        rest.remove_suffix(words.back().size());
        ReasonParts parts{int(f), {}};
        bool ok = true;
        for (size_t w = 1; w + 1 < words.size() && ok; ++w) {
            const size_t at = rest.find(words[w]);
            ok = at != std::string_view::npos && at > 0;
            if (ok) {
                parts.parts.emplace_back(rest.substr(0, at));
                rest.remove_prefix(at + words[w].size());
            }
        }
        if (!ok || rest.empty())
            continue;
        parts.parts.emplace_back(rest);
        return parts;
    }
    return {-1, {std::string(reason)}};
}

} // namespace torvo
