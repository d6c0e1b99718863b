#pragma once
// Root started with another account's environment (sudo -E, su without -) would take that account's
// folders for its settings, caches and scratch files, and its handlers, plug-ins and helpers for
// programs to run: root would read that account's files, run its programs and write through its
// links. So a root run whose folders another account may change takes root's own home from the
// password database and root's own folders, as sudo does by default, for the whole process and
// every program it starts. Done first in main, before any thread and before the application object,
// so that Qt's own settings, standard paths, temporary folders and dialogs see root's folders too.
#include <functional>
#include <optional>
#include <string>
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
    // The same for a folder that is only made in (a temporary folder): sticky is fine.
    std::function<std::string(const std::string& path)> whyNotOwnToMakeIn;
    std::string ownHome;    // from the password database; empty when it names none
    std::string ownRuntime; // /run/user/<uid> when it is a folder of this user's alone; else empty
    // A private folder made for this run, for a root whose password entry names no home to use.
    std::function<std::string()> makeRunHome;
};

struct EnvironmentDecision {
    // Why the environment is another account's, one entry a variable; empty: it is kept as it is.
    std::vector<std::string> reasons;
    // Each variable set to a value, or removed (nullopt), in this order.
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    std::string home;     // the home used in its place
    bool runHome = false; // `home` is a folder made for this run: root has no home of its own
};

EnvironmentDecision DecideEnvironment(const EnvironmentFacts& facts);

// Makes the decision for this process and applies it; `program` leads the line said on standard
// error, once, when something was replaced. What was decided stays for the notice on the screen.
const EnvironmentDecision& TakeOwnEnvironment(const char* program);
// What TakeOwnEnvironment decided in this process (nothing before it ran).
const EnvironmentDecision& TakenEnvironment();

} // namespace torvo
