#include "platform/RootEnvironment.h"

#include "platform/FolderTrust.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo
{
namespace
{

// Folders of the user's own that the desktop's base directories name; taken from the home when
// unset.
constexpr const char* kOwnFolders[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                       "XDG_STATE_HOME"};

// Lists of folders that Qt, the desktop's handlers and the toolkits they load read settings,
// handlers and code from: only the entries no other account may change are kept.
constexpr const char* kFolderLists[] = {
    "XDG_DATA_DIRS",    "XDG_CONFIG_DIRS", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH",
    "QML2_IMPORT_PATH", "QML_IMPORT_PATH", "GTK_PATH",       "GIO_EXTRA_MODULES"};

std::string WhyNotOwnFolder(const EnvironmentFacts& facts, const std::string& name, const std::string& value,
                            bool toMakeIn)
{
    if (value.empty() || value[0] != '/')
        return name + "=" + value + " is not an absolute path";
    const std::string why = toMakeIn ? facts.whyNotOwnToMakeIn(value) : facts.whyNotOwn(value);
    return why.empty() ? std::string() : name + "=" + value + ": " + why;
}

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t colon; (colon = list.find(':', from)) != std::string::npos; from = colon + 1)
        parts.push_back(list.substr(from, colon - from));
    parts.push_back(list.substr(from));
    return parts;
}

bool IsRootFolder(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path == "/";
}

} // namespace

EnvironmentDecision DecideEnvironment(const EnvironmentFacts& facts)
{
    EnvironmentDecision decision;
    if (facts.euid != 0)
        return decision;
    auto& reasons = decision.reasons;
    const std::optional<std::string> home = facts.variable("HOME");
    if (!home || home->empty())
        reasons.push_back("HOME is not set");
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
    std::vector<std::pair<std::string, std::optional<std::string>>> lists;
    for (const char* name : kFolderLists) {
        const auto value = facts.variable(name);
        if (!value)
            continue;
        std::string kept;
        bool dropped = false;
        for (const std::string& entry : Split(*value)) {
            if (entry.empty())
                continue;
            if (std::string why = WhyNotOwnFolder(facts, name, entry, false); !why.empty()) {
                reasons.push_back(why);
                dropped = true;
            } else {
                kept += (kept.empty() ? "" : ":") + entry;
            }
        }
        if (dropped)
            lists.emplace_back(name, kept.empty() ? std::nullopt : std::optional<std::string>(kept));
    }
    if (reasons.empty())
        return decision;

    auto& changes = decision.changes;
    if (!facts.ownHome.empty() && !IsRootFolder(facts.ownHome) && facts.ownHome[0] == '/' &&
        facts.whyNotOwn(facts.ownHome).empty()) {
        decision.home = facts.ownHome;
    } else if (facts.makeRunHome) {
        decision.home = facts.makeRunHome();
        decision.runHome = !decision.home.empty();
    }
    // The X server's cookie is the one thing the display needs from the other account: without it
    // root could not show a window there. It is read as a cookie, never run nor written.
    if (!facts.variable("XAUTHORITY") && home && (*home)[0] == '/' && !IsRootFolder(*home) &&
        !facts.whyNotOwn(*home).empty())
        changes.emplace_back("XAUTHORITY", *home + "/.Xauthority");
    if (decision.home.empty())
        changes.emplace_back("HOME", std::nullopt);
    else
        changes.emplace_back("HOME", decision.home);
    for (const char* name : kOwnFolders)
        changes.emplace_back(name, std::nullopt);
    changes.emplace_back("XDG_RUNTIME_DIR", facts.ownRuntime.empty()
                                                ? std::nullopt
                                                : std::optional<std::string>(facts.ownRuntime));
    changes.emplace_back("TMPDIR", std::nullopt);
    for (auto& list : lists)
        changes.push_back(std::move(list));
    return decision;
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

} // namespace

const EnvironmentDecision& TakeOwnEnvironment(const char* program)
{
    const uid_t uid = ::geteuid();
    EnvironmentFacts facts;
    facts.euid = uid;
    facts.variable = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    facts.whyNotOwn = [](const std::string& path) { return CheckTrustedPath(path); };
    // A name that is not there: every folder on the way is checked, the last one as a folder that
    // is made in, where a sticky bit is fine.
    facts.whyNotOwnToMakeIn = [](const std::string& path) {
        return CheckTrustedPath(path + "/.torvo-" + std::to_string(::getpid()) + "-none");
    };
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        facts.ownHome = found->pw_dir;
    if (const std::string runtime = "/run/user/" + std::to_string(uid); IsPrivateFolder(runtime, uid))
        facts.ownRuntime = runtime;
    facts.makeRunHome = [] {
        char name[] = "/tmp/torvo-root-home-XXXXXX"; // mode 0700, a name no one can take first
        return ::mkdtemp(name) ? std::string(name) : std::string();
    };
    EnvironmentDecision& decision = Taken();
    decision = DecideEnvironment(facts);
    if (decision.reasons.empty())
        return decision;
    // Without a session's runtime folder, one of root's alone in /run, as the lock's, rather than
    // the name in the shared temporary folder that Qt would fall back to.
    for (auto& [name, value] : decision.changes)
        if (name == "XDG_RUNTIME_DIR" && !value && uid == 0 &&
            (::mkdir("/run/torvo", 0700) == 0 || errno == EEXIST) && IsPrivateFolder("/run/torvo", uid))
            value = "/run/torvo";
    for (const auto& [name, value] : decision.changes) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::string why;
    for (const std::string& reason : decision.reasons)
        why += (why.empty() ? "" : "; ") + reason;
    if (decision.home.empty())
        std::fprintf(stderr,
                     "%s: runs as root with another account's folders (%s); root has no home of its own, "
                     "so nothing of this run is kept, and nothing of that account's is read or run\n",
                     program, why.c_str());
    else if (decision.runHome)
        std::fprintf(stderr,
                     "%s: runs as root with another account's folders (%s); root has no home of its own, "
                     "so this run keeps its settings and files in %s, and reads and runs nothing of that "
                     "account's\n",
                     program, why.c_str(), decision.home.c_str());
    else
        std::fprintf(stderr,
                     "%s: runs as root with another account's folders (%s); root's own home %s and "
                     "folders are used in their place, and nothing of that account's is read or run\n",
                     program, why.c_str(), decision.home.c_str());
    return decision;
}

const EnvironmentDecision& TakenEnvironment()
{
    return Taken();
}

} // namespace torvo
