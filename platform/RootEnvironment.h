#pragma once
// Root started with another account's environment (sudo -E, su without -) would take that account's
// folders for its settings, caches and scratch files, its plug-ins, fonts, input methods, bus and
// display server addresses, and whatever else the libraries below read from the environment: root
// would read that account's files, load its code and serve its window where that account says. So a
// root run whose folders another account may change starts itself again at once, before anything
// reads the environment, with an environment built from a short list, as sudo's env_reset does:
// root's own home and account from the password database, a fixed PATH, the display, the language,
// the terminal, the program's own TORVO_* variables and root's own runtime folder. Everything else
// is dropped. What the loader reads (LD_*) has acted before main: nothing can undo that, which is
// why root's programs are to be started with sudo's default environment.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvo
{

// What the decision looks at, gathered by the caller so that a table of cases can be tried.
struct EnvironmentFacts {
    unsigned euid = 0;
    // A variable's value; nullopt when it is not set.
    std::function<std::optional<std::string>(const std::string& name)> variable;
    // Why another account may change the folder `path` (or the way to it); empty when none may.
    std::function<std::string(const std::string& path)> whyNotOwn;
    // The same for a folder that is only made in (a temporary folder): sticky is fine, but not a
    // default access list that lets another account write what is made there.
    std::function<std::string(const std::string& path)> whyNotOwnToMakeIn;
    std::string ownHome;    // from the password database; empty when it names none
    std::string ownRuntime; // root's own runtime folder (/run/user/0, else /run/torvo); empty: none
    // Root's one private folder in place of a home, the same every run; empty when it cannot be had.
    std::function<std::string()> privateHome;
};

struct EnvironmentDecision {
    // Why the environment is another account's, one entry a variable; empty: it is kept as it is.
    std::vector<std::string> reasons;
    std::string home;         // root's home used in its place; empty: none
    bool privateHome = false; // `home` is root's private folder: its password entry names none to use
    // How the X display's cookie was had, or why there is none (then no window may open).
    std::string cookie;
    // The loader's variables the run was started with: they acted before the program could drop them.
    std::vector<std::string> loaderVariables;
};

EnvironmentDecision DecideEnvironment(const EnvironmentFacts& facts);

// How a variable fares when root's environment is built anew.
enum class KeptAs {
    Account, // HOME, USER, LOGNAME, SHELL: from the password database
    Fixed,   // PATH: the system's own
    Copied,  // as it is: the display, the language, the terminal, the program's own
    // QT_QPA_PLATFORM, only when it names a platform that serves nothing and takes no options
    // (offscreen, minimal, xcb): headless runs and tests keep working, vnc:port=... is dropped.
    PlainPlatform,
    RootsOwn, // XDG_RUNTIME_DIR, XAUTHORITY: root's own, never the other account's
};
// The one list of what root keeps: the variable's kind, or nothing when it is dropped.
std::optional<KeptAs> KeptVariable(std::string_view name);

// The PATH a root run started again has.
inline constexpr const char* kRootPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Root's own values for the variables the list takes from root's account.
struct RootAccount {
    std::string home; // empty: HOME is left unset
    std::string name = "root";
    std::string shell = "/bin/sh";
    std::string runtime; // empty: XDG_RUNTIME_DIR is left unset
    std::string cookie;  // XAUTHORITY; empty: left unset
};

// The environment (NAME=value entries) built from `current` by the list, in the order of `current`
// with root's own values after it.
std::vector<std::string> CleanEnvironment(const std::vector<std::string>& current, const RootAccount& root);

// The X cookie root may use, given XAUTHORITY as it came (nullopt: unset): root never reads one
// through a link, nor one that another account's environment names in root's own files; a file of
// another account's is read with that account's rights alone and copied into root's runtime folder.
// `path` is the file for XAUTHORITY, empty when there is none; `note` says which or why none.
struct CookieChoice {
    std::string path;
    std::string note;
};
CookieChoice ChooseCookie(const std::optional<std::string>& xauthority, const std::string& rootHome,
                          const std::string& runtime);

// Makes the decision for this process and, when root's environment is another account's, starts
// the program again with the clean one (`argv` as main has it); returns only in the run that goes
// on. `program` leads the line said on standard error, once. What was decided stays for the notice.
const EnvironmentDecision& TakeOwnEnvironment(const char* program, char** argv);
// What TakeOwnEnvironment decided in this process (nothing before it ran).
const EnvironmentDecision& TakenEnvironment();

// The decision as carried to the run started again, and back; false when `text` is not one.
std::string EncodeDecision(const EnvironmentDecision& decision, long pid);
bool DecodeDecision(std::string_view text, EnvironmentDecision& decision, long& pid);

// A reason in parts the notice can translate: `form` numbers the English sentence it follows
// (ReasonForms), `parts` its %1, %2, ... in order; form -1 when it follows none, with the whole
// reason as its one part.
struct ReasonParts {
    int form = -1;
    std::vector<std::string> parts;
};
ReasonParts SplitReason(std::string_view reason);
// The English forms, %1 ... standing for the parts; a reason's words inside a form are split on.
const std::vector<std::string>& ReasonForms();

} // namespace torvo
