#pragma once
// What the operating program builds once at start-up and hands down, through the page context and
// constructors, to its pages, screens and the code under them: the language database, the settings,
// the keypad, the owner-drawn controls' environment, the instrument link, the folder of set-up
// files, the instrument's lock state, the remote control's state and the A-scan mirror. The
// services are not owned; the application's context owns them and outlives every page. All of it
// is touched from the program's one thread.
#include "link/LinkRoles.h"
#include "shell/ControlEnvironment.h"
#include "shell/IKeptLoggerCursor.h"
#include "shell/IKeptSetups.h"
#include "shell/IRemoteParameterSink.h"
#include "shell/KeypadHook.h"
#include "shell/RemoteState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace torvo
{

class CLDBReader;
class CMirrorHub;
class CUSBInstrument;
class ILockStateSource;
class ISettingsStore;

struct ProgramContext {
    ProgramContext(CLDBReader& languageDb, ISettingsStore& settingsStore)
        : language(languageDb), settings(settingsStore), controls{&languageDb, {}, &keypad.state}
    {
    }
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    CLDBReader& language;
    ISettingsStore& settings;
    // The keypad emulation's state and the page that takes its keys.
    Keypad keypad;
    // What the owner-drawn controls and message boxes of every page and dialog read: the faces of
    // `language`, the classic-panel state (which the program points at its models' services) and
    // the keypad's state.
    controls::ControlEnvironment controls;
    // The program's one instrument link, made by the USB library at start-up; none without it.
    CUSBInstrument* linkOwner = nullptr;
    // Its role objects; all null without it.
    LinkRoles link;
    // Where the instrument's lock state is read, made with the link; none without it.
    ILockStateSource* lockSource = nullptr;
    // The last folder of set-up files on the PC, shared by every screen that saves or opens them;
    // empty until the program or a chosen file sets it.
    std::string lastSetupFolder;
    // 1 while the instrument's settings lock is set, as last read by ReadLockState(); else 0.
    int instrumentLocked = 0;
    remote::RemoteState remote;
    // Where the models tell the remote peer of parameter changes; the remote server sets its target.
    RemoteParameterRelay remoteParameters;
    // The A-scan mirror's subscription while the main window serves one; none otherwise.
    CMirrorHub* mirror = nullptr;
    // Where a screen keeps a data-logger cursor that Init.ini did not take, for the next screen of
    // that logger on that instrument; set by the main window, none without it.
    IKeptLoggerCursor* keptCursor = nullptr;
    // The family set-ups kept likewise, told when a page erases the instrument's; none without it.
    IKeptSetups* keptSetups = nullptr;
};

} // namespace torvo
