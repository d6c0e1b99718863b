#pragma once
// Per-user folders. Data and cache folders are created owner-only on first use; an empty string
// means the folder could not be had. A folder on a path that another account may change (another
// user's home, when root runs with that user's environment) is not used, and standard error says
// so once: root would write through that user's links and leave files of its own there.
#include <functional>
#include <string>

class QString;

namespace torvo
{

// $XDG_DATA_HOME/Velora: the program's own per-user data.
std::string UserDataFolder();
// $XDG_CACHE_HOME/Velora (UserCachePath).
std::string UserCacheFolder();
// The user's documents folder (the home folder when none is set up); not created. In place of one
// on a path that another account may change: the running account's own (from the password database);
// empty, and said, when there is none.
std::string DocumentsFolder();
// `name` in the documents folder, made when missing (checked again once made); empty, and said,
// when there is none or it cannot be had.
std::string DocumentsSubfolder(const std::string& name);
// "Velora Torvo Files" there: where the operating program saves what the operator keeps.
std::string TorvoFilesFolder();
// A folder of the user's alone for locks and local sockets, so that no other account can take their
// names first: the runtime folder ($XDG_RUNTIME_DIR, else /run/user/<uid>) when it is the user's
// with mode 0700; else a folder of our own with mode 0700 made in it (when it is the user's and no one
// else may write it), in /run for root, in the temporary folder, and last in the user's cache folder.
// Empty, with `why` set, when there is none.
std::string RuntimeFolder(std::string* why = nullptr);

// True the first time in this process that `what` is asked about, also across the program and the
// plug-ins it loads (each has its own copy of this library): for what is said only once in a run.
bool FirstTimeInRun(const std::string& what);

// What a run leaves out where another account may change the folder it would use.
enum class LeftOut {
    Settings,   // the settings file: not saved
    Cache,      // the cache folder: nothing copied there
    Data,       // the data folder: nothing kept there
    KeptSetups, // the kept set-ups' folder: no set-up kept on this PC
    Documents,  // the documents folder: files are saved in `instead`
};

// Says `line` once in the run on standard error (the key is `what` with `path`), and keeps it for
// the notice on the screen, so that both tell the same from here.
void TellLeftOut(LeftOut what, const std::string& path, const std::string& line,
                 const std::string& instead = {});

// The notice on the screen of what was left out and not yet shown, in the program's language
// (`text` gives text n of its table, or `english` when the table has none); empty when there is
// nothing new. Texts 410 (the lead) to 415 (one for each kind) in every program's table. Led, the
// first time, by what root took in place of another account's environment (TakeOwnEnvironment):
// texts `environmentText` (root's own home), + 1 (root's private folder), + 2 (none), each with
// %1 the reasons and %2 the home; 0 leaves it out. The reasons and the display's cookie are told
// through texts 900 + their form (ReasonForms), the loader's note and the closing advice through
// 940 and 941.
// `reason` (a reason of the root notice, or what it says of the display's cookie) in the program's
// language: text 900 + its form (ReasonForms), its parts translated in turn.
QString TranslatedReason(const std::function<QString(int n, const QString& english)>& text,
                         const std::string& reason, int depth = 0);

QString TakeLeftOutNotice(const std::function<QString(int n, const QString& english)>& text,
                          int environmentText = 0);

} // namespace torvo
