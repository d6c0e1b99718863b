// Which variables a run replaces, and with what, when root starts with another account's
// environment; and that the real start-up in this process says so and sets them.
#include "platform/RootEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using torvo::DecideEnvironment;
using torvo::EnvironmentFacts;

// "/home/u..." is the other account's; the sticky /tmp is fine to make things in.
std::string WhyNotOwn(const std::string& path)
{
    return path.rfind("/home/u", 0) == 0 ? "the folder \"/home/u\" belongs to another user (u)" : "";
}

// The changes as "NAME=value" or "NAME-" (removed), in order; "kept" when there are none.
std::string Changes(const torvo::EnvironmentDecision& decision)
{
    std::string all;
    for (const auto& [name, value] : decision.changes)
        all += (all.empty() ? "" : " ") + name + (value ? "=" + *value : "-");
    return all.empty() ? "kept" : all;
}

constexpr char kOwnDefaults[] = "HOME=/root XDG_CONFIG_HOME- XDG_DATA_HOME- XDG_CACHE_HOME- XDG_STATE_HOME- "
                                "XDG_RUNTIME_DIR=/run/user/0 TMPDIR-";

TEST(RootEnvironment, ReplacesEveryFolderOnceAnyIsAnotherAccounts)
{
    struct Case {
        const char* what;
        unsigned euid;
        std::map<std::string, std::string> variables;
        std::string ownHome;
        std::string changes;
        size_t reasons;
    };
    const std::string own = kOwnDefaults;
    const Case cases[] = {
        {"a user runs with their own folders",
         1000,
         {{"HOME", "/home/u"}, {"TMPDIR", "/home/u/tmp"}},
         "/root",
         "kept",
         0},
        {"root with its own",
         0,
         {{"HOME", "/root"}, {"TMPDIR", "/tmp"}, {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"}},
         "/root",
         "kept",
         0},
        {"root with a home of its own elsewhere",
         0,
         {{"HOME", "/srv/op"}, {"XDG_CONFIG_HOME", "/srv/op/conf"}},
         "/root",
         "kept",
         0},
        {"sudo -E: the user's home",
         0,
         {{"HOME", "/home/u"}},
         "/root",
         "XAUTHORITY=/home/u/.Xauthority " + own,
         1},
        {"the display's cookie named already",
         0,
         {{"HOME", "/home/u"}, {"XAUTHORITY", "/run/x/cookie"}},
         "/root",
         own,
         1},
        {"HOME unset", 0, {}, "/root", own, 1},
        {"HOME /", 0, {{"HOME", "/"}}, "/root", own, 1},
        {"HOME //", 0, {{"HOME", "//"}}, "/root", own, 1},
        {"only the config folder",
         0,
         {{"HOME", "/root"}, {"XDG_CONFIG_HOME", "/home/u/.config"}},
         "/root",
         own,
         1},
        {"a relative cache folder", 0, {{"HOME", "/root"}, {"XDG_CACHE_HOME", ".cache"}}, "/root", own, 1},
        {"only the state folder",
         0,
         {{"HOME", "/root"}, {"XDG_STATE_HOME", "/home/u/.local/state"}},
         "/root",
         own,
         1},
        {"only the runtime folder",
         0,
         {{"HOME", "/root"}, {"XDG_RUNTIME_DIR", "/home/u/run"}},
         "/root",
         own,
         1},
        {"only the temporary folder", 0, {{"HOME", "/root"}, {"TMPDIR", "/home/u/tmp"}}, "/root", own, 1},
        {"handlers in the data folders: only root's entries stay",
         0,
         {{"HOME", "/root"}, {"XDG_DATA_DIRS", "/home/u/.local/flatpak:/usr/share::/home/u/share"}},
         "/root",
         own + " XDG_DATA_DIRS=/usr/share",
         2},
        {"no entry of root's in the config folders",
         0,
         {{"HOME", "/root"}, {"XDG_CONFIG_DIRS", "/home/u/xdg"}},
         "/root",
         own + " XDG_CONFIG_DIRS-",
         1},
        {"Qt plug-ins of the user's",
         0,
         {{"HOME", "/root"}, {"QT_PLUGIN_PATH", "/home/u/plugins:/usr/lib/qt"}},
         "/root",
         own + " QT_PLUGIN_PATH=/usr/lib/qt",
         1},
        {"everything at once",
         0,
         {{"HOME", "/home/u"},
          {"XDG_CONFIG_HOME", "/home/u/.config"},
          {"XDG_RUNTIME_DIR", "/home/u/run"},
          {"TMPDIR", "/home/u/tmp"},
          {"GIO_EXTRA_MODULES", "/home/u/gio"}},
         "/root",
         "XAUTHORITY=/home/u/.Xauthority " + own + " GIO_EXTRA_MODULES-",
         5},
        {"root's password entry names /",
         0,
         {},
         "/",
         "HOME=/tmp/run-home XDG_CONFIG_HOME- XDG_DATA_HOME- XDG_CACHE_HOME- XDG_STATE_HOME- "
         "XDG_RUNTIME_DIR=/run/user/0 TMPDIR-",
         1},
        {"root's home is another's",
         0,
         {{"HOME", "/"}},
         "/home/u",
         "HOME=/tmp/run-home XDG_CONFIG_HOME- XDG_DATA_HOME- XDG_CACHE_HOME- XDG_STATE_HOME- "
         "XDG_RUNTIME_DIR=/run/user/0 TMPDIR-",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvironmentFacts facts;
        facts.euid = c.euid;
        facts.variable = [&c](const std::string& name) -> std::optional<std::string> {
            const auto it = c.variables.find(name);
            return it == c.variables.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        facts.whyNotOwn = WhyNotOwn;
        // A shared temporary folder is fine to make things in, never to write into.
        facts.whyNotOwnToMakeIn = WhyNotOwn;
        facts.ownHome = c.ownHome;
        facts.ownRuntime = "/run/user/0";
        facts.makeRunHome = [] { return std::string("/tmp/run-home"); };
        const torvo::EnvironmentDecision decision = DecideEnvironment(facts);
        EXPECT_EQ(Changes(decision), c.changes);
        EXPECT_EQ(decision.reasons.size(), c.reasons);
        EXPECT_EQ(decision.runHome, c.changes.find("run-home") != std::string::npos);
        for (const std::string& reason : decision.reasons)
            EXPECT_FALSE(reason.empty());
    }
}

// The real start-up, as root with another account's home, in a child of its own so that this
// process keeps its environment: root's own home and folders are set, and standard error says why.
TEST(RootEnvironment, StartUpSetsRootsOwnFoldersAndSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeFds[1], 2);
        // No home of its own in the environment, a config folder relative to wherever it runs.
        ::setenv("HOME", "/", 1);
        ::setenv("XDG_CONFIG_HOME", "relative/.config", 1);
        ::setenv("TMPDIR", "/tmp", 1);
        torvo::TakeOwnEnvironment("Test");
        const char* home = std::getenv("HOME");
        const bool ok = home && std::string(home) != "/" && !std::getenv("XDG_CONFIG_HOME") &&
                        !std::getenv("TMPDIR") && !torvo::TakenEnvironment().reasons.empty();
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("Test: runs as root with another account's folders (HOME is /; "
                        "XDG_CONFIG_HOME=relative/.config is not an absolute path)"),
              std::string::npos)
        << said;
}

} // namespace
