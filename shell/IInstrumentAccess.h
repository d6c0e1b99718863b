#pragma once
// What the main window, its pages and the program's exit do with the instrument link itself rather
// than through one of its roles (files, registers, the instrument's commands): finding, opening and
// closing the instrument, powering it off, its identity as read at the opening, and the options the
// link keeps in the instrument's setup.ini. The program binds them to the one instrument link;
// tests bind a recording fake.
#include "link/IFileService.h"

#include <cstdint>

class IInstrumentAccess
{
  public:
    virtual ~IInstrumentAccess() = default;
    virtual int EnumerateDevices() = 0;    // number of instruments found
    virtual int OpenDevice(int entry) = 0; // 1 opened, 0 not
    virtual void CloseDevice() = 0;        // safe when nothing is open
    // The operator asks for the instrument: a lost one is looked for again at once by the next
    // EnumerateDevices, not only after the link's hold.
    virtual void LookAgain() {}
    virtual int ShutDown() = 0; // power-off command; exchange result
    virtual bool IsExtendedModel() = 0;
    virtual bool IsHardwareVariant2() = 0;
    virtual bool IsHardwareVariant3() = 0;

    // What the menu and option pages use besides. The defaults are those of an instrument that has
    // none of these features, so a fake that does not care need not provide them.
    virtual bool IsHardwareVariant1() { return false; }
    virtual int FirmwareVersion() { return 0; } // as read at the last opening
    // The identify reply's model byte as read at the last opening (0 when it failed): two models
    // may share the extended flag and the variant, never this byte.
    virtual int ModelByte() { return 0; }
    // The options kept in the instrument's setup.ini, read at opening and written at closing, and
    // the blank-screen option the link applies at every opening. The alarm outputs' option is the
    // register writer's, which applies it.
    virtual int SleepTime() { return 0; }
    virtual void SetSleepTime(uint8_t minutes) { (void)minutes; }
    virtual bool LinkDelayOption() { return false; }
    virtual void SetLinkDelayOption(bool on) { (void)on; }
    virtual bool BlankScreenOnConnect() { return false; }
    virtual void SetBlankScreenOnConnect(bool on) { (void)on; }
    // Stores the setup.ini options now rather than at the close, so that an option page learns
    // whether they arrived; None when the instrument holds them.
    virtual WriteFailure StoreOptions() { return WriteFailure::None; }
};
