#pragma once
// What the operating program builds once at start-up and hands down, through the page context and
// constructors, to its pages, screens and the code under them: the language database, the settings,
// the folder of set-up files and the instrument's lock state. The services are not owned; the
// application's context owns them and outlives every page. All of it is touched from the program's
// one thread.
#include <string>

namespace torvo
{

class CLDBReader;
class ISettingsStore;

struct ProgramContext {
    ProgramContext(CLDBReader& languageDb, ISettingsStore& settingsStore)
        : language(languageDb), settings(settingsStore)
    {
    }
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    CLDBReader& language;
    ISettingsStore& settings;
    // The last folder of set-up files on the PC, shared by every screen that saves or opens them;
    // empty until the program or a chosen file sets it.
    std::string lastSetupFolder;
    // 1 while the instrument's settings lock is set, as last read by ReadLockState(); else 0.
    int instrumentLocked = 0;
};

} // namespace torvo
