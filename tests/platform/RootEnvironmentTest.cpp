// When root's environment is another account's, what a run keeps of it, which X cookie it may use,
// and that the real start-up starts the program again with that environment, once.
#include "platform/RootEnvironment.h"
#include "platform/UserCache.h"
#include "platform/qt/UserFolders.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared so the probe can print every entry of the environment the start-up left it with.
extern char** environ;

namespace fs = std::filesystem;

namespace
{

using torvo::DecideEnvironment;
using torvo::EnvironmentFacts;

// "/home/u..." is the other account's; the sticky /tmp is fine to make things in.
std::string WhyNotOwn(const std::string& path)
{
    // A prefix test, so any path beginning with "/home/u" (also "/home/user") gets the reason and
    // every other path gets an empty string, which the decision reads as a folder it may use.
    return path.rfind("/home/u", 0) == 0 ? "the folder \"/home/u\" belongs to another user (u)" : "";
}

// Each case builds the facts by hand; the decision must list one reason per bad variable, and
// choose a home only when there is a reason.
TEST(RootEnvironment, DecidesOnceAnyFolderIsAnotherAccounts)
{
    struct Case {
        const char* what;
        unsigned euid;
        std::map<std::string, std::string> variables;
        std::string ownHome;
        std::vector<std::string> reasons;
        // An empty home means no home is chosen, which is expected exactly when there are no
        // reasons; otherwise it is root's own home, or the private folder when root's own is "/"
        // or another's.
        std::string home; // "private": root's private folder
    };
    // Appended to "NAME=value" to form the reason for a folder of the other account's.
    const std::string other = ": the folder \"/home/u\" belongs to another user (u)";
    const Case cases[] = {
        {"a user with their own folders",
         1000,
         {{"HOME", "/home/u"}, {"TMPDIR", "/home/u/tmp"}},
         "/root",
         {},
         ""},
        {"root with its own",
         0,
         {{"HOME", "/root"}, {"TMPDIR", "/tmp"}, {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"}},
         "/root",
         {},
         ""},
        {"root with a home of its own elsewhere",
         0,
         {{"HOME", "/srv/op"}, {"XDG_CONFIG_HOME", "/srv/op/conf"}},
         "/root",
         {},
         ""},
        {"sudo -E: the user's home", 0, {{"HOME", "/home/u"}}, "/root", {"HOME=/home/u" + other}, "/root"},
        {"HOME unset", 0, {}, "/root", {"HOME is not set"}, "/root"},
        {"HOME set and empty", 0, {{"HOME", ""}}, "/root", {"HOME is empty"}, "/root"},
        {"HOME /", 0, {{"HOME", "/"}}, "/root", {"HOME is /"}, "/root"},
        {"HOME //", 0, {{"HOME", "//"}}, "/root", {"HOME is /"}, "/root"},
        {"a relative cache folder",
         0,
         {{"HOME", "/root"}, {"XDG_CACHE_HOME", ".cache"}},
         "/root",
         {"XDG_CACHE_HOME=.cache is not an absolute path"},
         "/root"},
        {"only the runtime folder",
         0,
         {{"HOME", "/root"}, {"XDG_RUNTIME_DIR", "/home/u/run"}},
         "/root",
         {"XDG_RUNTIME_DIR=/home/u/run" + other},
         "/root"},
        {"only the temporary folder",
         0,
         {{"HOME", "/root"}, {"TMPDIR", "/home/u/tmp"}},
         "/root",
         {"TMPDIR=/home/u/tmp" + other},
         "/root"},
        {"plug-ins in a list, beside root's own",
         0,
         {{"HOME", "/root"}, {"QT_PLUGIN_PATH", "/home/u/plugins:/usr/lib/qt::/home/u/more"}},
         "/root",
         {"QT_PLUGIN_PATH=/home/u/plugins" + other, "QT_PLUGIN_PATH=/home/u/more" + other},
         "/root"},
        {"root's password entry names /", 0, {}, "/", {"HOME is not set"}, "private"},
        {"root's home is another's", 0, {{"HOME", "/"}}, "/home/u", {"HOME is /"}, "private"},
    };
    // SCOPED_TRACE names the failing case, since all cases share one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvironmentFacts facts;
        facts.euid = c.euid;
        // Returns nullopt for a name the case lacks, which is not the same as a set and empty
        // value: the cases expect "HOME is not set" for one and "HOME is empty" for the other.
        facts.variable = [&c](const std::string& name) -> std::optional<std::string> {
            const auto it = c.variables.find(name);
            return it == c.variables.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        // Both checks get the same stub, so a folder root only reads and a folder root makes
        // things in are judged alike here.
        facts.whyNotOwn = WhyNotOwn;
        facts.whyNotOwnToMakeIn = WhyNotOwn;
        facts.ownHome = c.ownHome;
        facts.ownRuntime = "/run/user/0";
        // The private folder comes from a function; the test expects its path as the home only in
        // the last two cases, where root's own home is "/" or "/home/u".
        facts.privateHome = [] { return std::string("/var/lib/private-home"); };
        // The reasons above come only from the environment's variables: ownHome never yields a
        // reason of its own.
        const torvo::EnvironmentDecision decision = DecideEnvironment(facts);
        EXPECT_EQ(decision.reasons, c.reasons);
        EXPECT_EQ(decision.home, c.home == "private" ? "/var/lib/private-home" : c.home);
        // privateHome must be true exactly when the chosen home is the private folder.
        EXPECT_EQ(decision.privateHome, c.home == "private");
    }
}

// The one list: what the other account's environment holds goes, root's own values come in.
TEST(RootEnvironment, CleanEnvironmentKeepsTheListAlone)
{
    // Entries to drop sit beside entries to keep: "LC_=odd" beside LC_NUMERIC, "TORVO=no" and the
    // restart marker beside TORVO_USB_SIM, three QT_QPA_PLATFORM values of which only the bare
    // "offscreen" stays, and an entry with no '=' at all.
    const std::vector<std::string> current = {
        "HOME=/home/u",
        "USER=u",
        "LOGNAME=u",
        "SHELL=/home/u/bin/shell",
        "PATH=/home/u/bin:/usr/bin",
        "DISPLAY=:5",
        "LANG=de_DE.UTF-8",
        "LANGUAGE=de:en",
        "LC_NUMERIC=C",
        "LC_ALL=de_DE.UTF-8",
        "LC_=odd",
        "TERM=xterm",
        "TORVO_USB_SIM=/run/sim.sock",
        "TORVO_ROOT_RESTARTED=1\nown\n\n\nforged\n",
        "TORVO=no",
        "QT_QPA_PLATFORM=vnc:port=5925",
        "QT_QPA_PLATFORM=offscreen",
        "QT_QPA_PLATFORM=offscreen:fontengine=x",
        "QT_QPA_GENERIC_PLUGINS=tslib",
        "QT_PLUGIN_PATH=/home/u/plugins",
        "QT_LOGGING_CONF=/home/u/log.ini",
        "TSLIB_PLUGINDIR=/home/u/ts",
        "FONTCONFIG_FILE=/home/u/fonts.conf",
        "GCONV_PATH=/home/u/gconv",
        "GTK_MODULES=evil",
        "AT_SPI_BUS_ADDRESS=unix:path=/home/u/bus",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
        "LD_PRELOAD=/home/u/lib.so",
        "LD_LIBRARY_PATH=/home/u/lib",
        "XDG_CONFIG_HOME=/home/u/.config",
        "XDG_DATA_DIRS=/home/u/share",
        "XDG_RUNTIME_DIR=/run/user/1000",
        "XAUTHORITY=/home/u/.Xauthority",
        "TMPDIR=/home/u/tmp",
        "no-equals-sign",
    };
    torvo::RootAccount root;
    root.home = "/root";
    root.shell = "/bin/bash";
    root.runtime = "/run/user/0";
    root.cookie = "/run/user/0/torvo-Xauthority";
    // The kept entries stay in their original order; root's own values then follow in a fixed
    // order: HOME, USER, LOGNAME, SHELL, PATH, XDG_RUNTIME_DIR, XAUTHORITY.
    const std::vector<std::string> expected = {
        "DISPLAY=:5",
        "LANG=de_DE.UTF-8",
        "LANGUAGE=de:en",
        "LC_NUMERIC=C",
        "LC_ALL=de_DE.UTF-8",
        "TERM=xterm",
        "TORVO_USB_SIM=/run/sim.sock",
        "QT_QPA_PLATFORM=offscreen",
        "HOME=/root",
        "USER=root",
        "LOGNAME=root",
        "SHELL=/bin/bash",
        std::string("PATH=") + torvo::kRootPath,
        "XDG_RUNTIME_DIR=/run/user/0",
        "XAUTHORITY=/run/user/0/torvo-Xauthority",
    };
    // The loader, plug-in, bus, config, temporary-folder and X-cookie variables of the other
    // account do not appear anywhere in the result.
    EXPECT_EQ(torvo::CleanEnvironment(current, root), expected);
    // Without a home, a runtime folder or a cookie of root's those stay unset.
    const std::vector<std::string> bare = torvo::CleanEnvironment({"HOME=/home/u", "DISPLAY=:0"}, {});
    // With an empty RootAccount, USER, LOGNAME and PATH are still added and SHELL falls back to
    // /bin/sh; HOME, XDG_RUNTIME_DIR and XAUTHORITY are left out.
    EXPECT_EQ(bare, (std::vector<std::string>{"DISPLAY=:0", "USER=root", "LOGNAME=root", "SHELL=/bin/sh",
                                              std::string("PATH=") + torvo::kRootPath}));
}

TEST(RootEnvironment, TheDecisionCarriedToTheNextStartReadsBackOrNotAtAll)
{
    torvo::EnvironmentDecision decision;
    // The reasons hold quotes, colons and a space-separated tail, all of which must come back
    // unchanged.
    decision.reasons = {"HOME=/home/u: the folder \"/home/u\" belongs to another user (u)", "TMPDIR is /"};
    decision.privateHome = true;
    decision.cookie = "no cookie for the display: root has none (/root/.Xauthority); x";
    decision.loaderVariables = {"LD_PRELOAD", "LD_AUDIT"};
    torvo::EnvironmentDecision back;
    long pid = 0;
    // The pid goes in beside the decision and must read back as the same number.
    ASSERT_TRUE(torvo::DecodeDecision(torvo::EncodeDecision(decision, 4242), back, pid));
    EXPECT_EQ(pid, 4242);
    EXPECT_EQ(back.reasons, decision.reasons);
    EXPECT_EQ(back.privateHome, true);
    EXPECT_EQ(back.cookie, decision.cookie);
    EXPECT_EQ(back.loaderVariables, decision.loaderVariables);
    // Each must be rejected: empty text, a lone number, a first field that is not a number, "mine"
    // where "own" stands, a text that stops before its last field, a last field without its
    // closing newline, and a number larger than a pid_t holds.
    for (const char* bad : {"", "1", "x\nown\n\n\nr\n", "1\nmine\n\n\nr\n", "1\nown\n\n\n", "1\nown\n\n\nr",
                            "99999999999999\nown\n\n\nr\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(torvo::DecodeDecision(bad, back, pid));
    }
}

// Each reason the notice shows comes apart into a form its language table translates.
TEST(RootEnvironment, ReasonsSplitIntoTheirForms)
{
    // A form of "" stands for a SplitReason result with a negative form index.
    struct Case {
        std::string reason;
        std::string form; // "" for none
        std::vector<std::string> parts;
    };
    // A reason wrapping another splits only at the outer form, the whole inner reason becoming its
    // last part; text that matches no form comes back as its only part.
    const Case cases[] = {
        {"HOME is not set", "%1 is not set", {"HOME"}},
        {"HOME=/home/u: the folder \"/home/u\" belongs to another user (nobody)",
         "%1=%2: %3",
         {"HOME", "/home/u", "the folder \"/home/u\" belongs to another user (nobody)"}},
        {"the folder \"/home/u\" belongs to another user (nobody)",
         "the folder \"%1\" belongs to another user (%2)",
         {"/home/u", "nobody"}},
        {"what is made in the folder \"/t\" may be changed by other users (default:user:nobody may write)",
         "what is made in the folder \"%1\" may be changed by other users (%2)",
         {"/t", "default:user:nobody may write"}},
        {"the folder \"/t\" may be changed by other users",
         "the folder \"%1\" may be changed by other users",
         {"/t"}},
        {"who is in its group cannot be known", "who is in its group cannot be known", {}},
        {"XDG_CACHE_HOME=.cache is not an absolute path",
         "%1=%2 is not an absolute path",
         {"XDG_CACHE_HOME", ".cache"}},
        {"something else entirely", "", {"something else entirely"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const torvo::ReasonParts split = torvo::SplitReason(c.reason);
        // A non-negative form is an index into ReasonForms, which is compared here as text.
        EXPECT_EQ(split.form < 0 ? std::string() : torvo::ReasonForms()[size_t(split.form)], c.form);
        EXPECT_EQ(split.parts, c.parts);
    }
}

// The notice tells each reason in the program's language, the parts that are reasons of their own
// too; a path holding "%2" stays as it is; what follows no form is told as it is.
TEST(RootEnvironment, ReasonsAreToldInTheProgramsLanguage)
{
    // Keyed by the English form; "%1=%2: %3" maps to itself, so only its parts get translated.
    const std::map<std::string, QString> german = {
        {"%1=%2: %3", QStringLiteral("%1=%2: %3")},
        {"the folder \"%1\" belongs to another user (%2)", QStringLiteral("der Ordner „%1“ gehört %2")},
        {"%1 is not set", QStringLiteral("%1 ist nicht gesetzt")},
        {"no cookie for the display: %1; without one the display may refuse root, and then no window opens",
         QStringLiteral("kein Cookie: %1")},
        {"%1 is a link", QStringLiteral("%1 ist eine Verknüpfung")},
    };
    // Stands in for the translation lookup: numbers 900 up to 900 plus the number of forms pick a
    // form, e.g. 900 is the first form; any other number gets the English text back unchanged.
    const auto text = [&](int n, const QString& english) {
        const std::vector<std::string>& forms = torvo::ReasonForms();
        if (n < 900 || n >= 900 + int(forms.size()))
            return english;
        // The English text handed in must be the form at that index, so the numbering and the
        // forms list agree.
        EXPECT_EQ(english.toStdString(), forms[size_t(n - 900)]);
        const auto it = german.find(forms[size_t(n - 900)]);
        return it == german.end() ? english : it->second;
    };
    // The first case puts "%2" in a path: it must stay literal and not be filled again by the next
    // argument. The third nests "%1 is a link" inside the cookie form, and both get translated.
    const std::pair<std::string, QString> cases[] = {
        {"HOME=/home/%2u: the folder \"/home/%2u\" belongs to another user (nobody)",
         QStringLiteral("HOME=/home/%2u: der Ordner „/home/%2u“ gehört nobody")},
        {"HOME is not set", QStringLiteral("HOME ist nicht gesetzt")},
        {"no cookie for the display: /home/u/.Xauthority is a link; without one the display may refuse root, "
         "and then no window opens",
         QStringLiteral("kein Cookie: /home/u/.Xauthority ist eine Verknüpfung")},
        {"nothing known", QStringLiteral("nothing known")},
    };
    for (const auto& [reason, told] : cases)
        EXPECT_EQ(torvo::TranslatedReason(text, reason), told) << reason;
}

// The cache folder is never one at the top of the file system, however the home spells it.
TEST(RootEnvironment, NoCacheFolderAtTheTopOfTheFileSystem)
{
    struct Case {
        const char* home;
        const char* cache;
        std::string folder;
    };
    // "/", "//", "/.", "/./", "/a/.." and a relative home give no folder; "/root//" is cut to
    // "/root"; a cache folder of "/" or "//." gives none, a relative one falls back to the home,
    // and a trailing slash does not double.
    const Case cases[] = {
        {"/", nullptr, ""},
        {"//", nullptr, ""},
        {"/.", nullptr, ""},
        {"/./", nullptr, ""},
        {"/a/..", nullptr, ""},
        {"relative", nullptr, ""},
        {"/root", nullptr, "/root/.cache/Velora"},
        {"/root//", nullptr, "/root/.cache/Velora"},
        {"/root", "/", ""},
        {"/root", "//.", ""},
        {"/root", "/var/cache/x/", "/var/cache/x/Velora"},
        {"/root", "rel", "/root/.cache/Velora"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home) + " " + (c.cache ? c.cache : "-"));
        // XDG_CACHE_HOME is set here even when the case has none, and then unset below, so those
        // cases test an unset variable, not an empty one.
        torvo::test::ScopedEnv home("HOME", c.home);
        torvo::test::ScopedEnv cache("XDG_CACHE_HOME", c.cache ? c.cache : "");
        if (!c.cache)
            ::unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(torvo::UserCachePath(), c.folder);
    }
}

// The temporary stream is flushed and closed at the end of its statement, before chown; owner and
// group both get the uid. A failed ASSERT returns from this helper only.
void WriteFileAs(const fs::path& path, const std::string& content, uid_t uid, mode_t mode)
{
    std::ofstream(path) << content;
    ASSERT_EQ(::chown(path.c_str(), uid, uid), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Root never reads a cookie through a link, nor one of root's own files another account names; a
// file of that account's is read with its rights alone and kept as root's own copy.
TEST(RootEnvironment, TheDisplaysCookieIsRootsOwnOrReadWithItsOwnersRights)
{
    // chown to another uid and writing files as root need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    torvo::test::TempDir dir;
    // 0755 lets the unprivileged account 65534 pass through the temporary folder to reach its own
    // folder.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const fs::path home = dir / "roothome", runtime = dir / "run", user = dir / "user";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::create_directories(user);
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    // The user folder and all it holds belong to 65534, so these files count as another account's.
    ASSERT_EQ(::chown(user.c_str(), 65534, 65534), 0);
    const fs::path secret = dir / "secret-cookie";
    WriteFileAs(secret, "root's cookie", 0, 0600);
    WriteFileAs(user / "cookie", "nobody's cookie", 65534, 0600);
    WriteFileAs(user / "unreadable", "x", 65534, 0000);
    fs::create_symlink(secret, user / "link");
    // lchown changes the link itself; a plain chown would follow it and give root's secret to
    // 65534.
    ASSERT_EQ(::lchown((user / "link").c_str(), 65534, 65534), 0);
    // Where a cookie read with its owner's rights is expected to be copied in root's runtime
    // folder.
    const fs::path copy = runtime / "torvo-Xauthority";

    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::optional<std::string> xauthority;
        std::string path; // "" for none (/dev/null)
        std::string note;
    };
    // The cases run in order and share root's home: the second makes .Xauthority a link, the third
    // replaces it with root's own file.
    const Case cases[] = {
        {"unset, root has none", [] {}, std::nullopt, "",
         "root has none (" + (home / ".Xauthority").string() + ")"},
        {"unset, root's own is a link to nobody's",
         [&] { fs::create_symlink(user / "cookie", home / ".Xauthority"); }, std::nullopt, "",
         (home / ".Xauthority").string() + " is a link"},
        {"unset, root's own",
         [&] {
             // Removes the link left by the case before, not the file it names.
             fs::remove(home / ".Xauthority");
             WriteFileAs(home / ".Xauthority", "own", 0, 0600);
         },
         std::nullopt, (home / ".Xauthority").string(), "root's own"},
        {"nobody's link to root's cookie", [] {}, (user / "link").string(), "", "is a link"},
        {"root's file that nobody names", [] {}, secret.string(), "",
         "another account's environment names it"},
        {"nobody's own cookie", [] {}, (user / "cookie").string(), copy.string(),
         "read with that account's rights"},
        {"nobody's file nobody may not read", [] {}, (user / "unreadable").string(), "",
         "could not be read with its owner's rights"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const torvo::CookieChoice choice = torvo::ChooseCookie(c.xauthority, home.string(), runtime.string());
        // When no cookie can be used, the path must be /dev/null.
        EXPECT_EQ(choice.path, c.path.empty() ? "/dev/null" : c.path);
        // Only a part of the note is checked, since it also carries paths and other text.
        EXPECT_NE(choice.note.find(c.note), std::string::npos) << choice.note;
    }
    // Only the "nobody's own cookie" case makes the copy; it must hold that account's content, be
    // owned by root with mode 0600, and root's secret must be unchanged.
    EXPECT_EQ(torvo::test::TempDir::Read(copy), "nobody's cookie");
    struct stat st {
    };
    // lstat, so a link at the copy's place cannot pass as root's own file.
    ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(torvo::test::TempDir::Read(secret), "root's cookie");
}

// Run as root's program would be: with another account's environment, the real start-up starts
// this very program again with root's clean environment, once, and says so once. The test program
// itself is the program: it runs the probe below again in a child with `TORVO_TEST_PROBE` set.
TEST(RootEnvironment, ProbeOfTheStartUp)
{
    // Runs only as the child the next test starts; in a plain run it is skipped.
    if (!std::getenv("TORVO_TEST_PROBE"))
        GTEST_SKIP() << "run by StartUpStartsAgainWithRootsOwnEnvironment";
    // The arguments are read back from the kernel's NUL-separated list, so TakeOwnEnvironment gets
    // the exact command line, gtest filter included, to start again with.
    std::ifstream in("/proc/self/cmdline");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    // Each argument ends in a NUL, the last one too, so the loop stops once the last is taken.
    for (size_t from = 0, zero; (zero = all.find('\0', from)) != std::string::npos; from = zero + 1)
        args.push_back(all.substr(from, zero - from));
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // exec-style argument lists end in a null pointer.
    argv.push_back(nullptr);
    const torvo::EnvironmentDecision& taken = torvo::TakeOwnEnvironment("Probe", argv.data());
    // Prints the environment of the process that survives the start-up, for the outer test to
    // parse from standard output.
    for (char** entry = ::environ; *entry; ++entry)
        std::printf("env %s\n", *entry);
    std::printf("reasons %zu\n", taken.reasons.size());
    // _exit does not flush stdio, so without this the printed lines could be lost.
    std::fflush(stdout);
    ::_exit(0);
}

TEST(RootEnvironment, StartUpStartsAgainWithRootsOwnEnvironment)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    torvo::test::TempDir dir;
    // Standard output and standard error of the child go to two files in the temporary folder.
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    // nobody's kind of environment: a home that is not root's, plug-ins and a platform of theirs.
    const std::string command = "env -i HOME=/ TMPDIR=relative TORVO_TEST_PROBE=1 DISPLAY=:9 LANG=C.UTF-8 "
                                "QT_QPA_PLATFORM=vnc QT_QPA_GENERIC_PLUGINS=tslib GCONV_PATH=/x "
                                "ASAN_OPTIONS=detect_leaks=0 \"$(readlink /proc/" +
                                std::to_string(::getpid()) +
                                "/exe)\" --gtest_filter=RootEnvironment.ProbeOfTheStartUp >" + out + " 2>" +
                                err;
    // env -i leaves the child only the listed variables; readlink on this process's /proc entry
    // names this very test program, and the filter runs only the probe.
    ASSERT_EQ(std::system(command.c_str()), 0) << torvo::test::TempDir::Read(err);
    const std::string said = torvo::test::TempDir::Read(err), printed = torvo::test::TempDir::Read(out);
    std::map<std::string, std::string> env;
    std::istringstream lines(printed);
    // Each "env NAME=value" line is split at its first '=', so a value may itself contain '='.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("env ", 0) == 0)
            env[line.substr(4, line.find('=') - 4)] = line.substr(line.find('=') + 1);
    // Two reasons are expected: HOME=/ and the relative TMPDIR; the QT and GCONV variables are
    // dropped without a reason of their own.
    EXPECT_NE(printed.find("reasons 2"), std::string::npos) << printed;
    // Every variable the restarted program still has must be one that KeptVariable accepts.
    for (const auto& [name, value] : env)
        EXPECT_TRUE(torvo::KeptVariable(name).has_value()) << name << "=" << value;
    EXPECT_EQ(env["DISPLAY"], ":9");
    EXPECT_EQ(env["TORVO_TEST_PROBE"], "1");
    EXPECT_EQ(env["PATH"], torvo::kRootPath);
    EXPECT_EQ(env["USER"], "root");
    // Only checked not to be "/", since root's actual home depends on the machine.
    EXPECT_NE(env["HOME"], "/");
    EXPECT_EQ(env.count("QT_QPA_PLATFORM") + env.count("GCONV_PATH") + env.count("TMPDIR"), 0u);
    // Counts every occurrence of the notice; exactly one shows the restarted program did not tell
    // it again.
    size_t told = 0;
    for (size_t at = said.find("Probe: runs as root"); at != std::string::npos;
         at = said.find("Probe: runs as root", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << said;
    // The reasons are joined with "; " inside one pair of parentheses.
    EXPECT_NE(said.find("(HOME is /; TMPDIR=relative is not an absolute path)"), std::string::npos) << said;
    EXPECT_NE(said.find("sudo without -E"), std::string::npos) << said;
}

} // namespace
