#pragma once
// The one instrument link: finds and opens the instrument and offers its operations. The work is
// split by role: the transport (pipes and exchanges), the register writer (register groups set at
// once or queued), the file service (the instrument's file system), the logger transfers and the
// instrument's own commands (screen, sensor id); this class owns them, identifies the instrument,
// powers it off and keeps the program-wide values the link owns.
// Results follow the program's convention: 1/0, -1 for an unreachable instrument, negative codes.
#include "link/DataLoggerTransfer.h"
#include "link/FrameReader.h"
#include "link/InstrumentControl.h"
#include "link/InstrumentFileService.h"
#include "link/InstrumentTransport.h"
#include "link/LinkRoles.h"
#include "link/MultiFileChange.h"
#include "link/RegisterWriter.h"
#include "link/UsbEntryPoints.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvo
{

class CUSBInstrument
{
  public:
    // What the link does beyond the common exchanges. The operating program takes the defaults; a
    // file browser that must leave the instrument's set-up and screen alone turns them off.
    struct Options {
        uint32_t timeoutMs = 500;      // every exchange, its pipe write and read together
        uint32_t stallBudgetMs = 1000; // failing exchanges in a row wait no longer in all; 0: no limit
        uint32_t lostHoldMs = 5000;    // how long a lost instrument is not looked for
        LinkClock clock;               // the steady clock unless given
        bool identifyAtOpen = true;    // 'I' and the hardware-variant probe
        bool setupIniFile = true;      // setup.ini read at open and written at close
        bool screenControl = true;     // blank at open when asked, unblank at close
        InstrumentFileOptions files;
    };

    static constexpr const char* kDeviceString = InstrumentTransport::kDeviceString;
    static constexpr const char* kPipeName = InstrumentTransport::kPipeName;
    static constexpr uint32_t kTimeoutMs = 500;
    static constexpr uint16_t kFirmwareScreenAndSetup = InstrumentControl::kFirmwareScreen;
    static constexpr uint16_t kFirmwareCatalog = InstrumentFileService::kFirmwareCatalog;
    static constexpr int32_t kMaxWholeFileSize = InstrumentFileService::kMaxWholeFileSize;

    explicit CUSBInstrument(const UsbEntryPoints& usb) : CUSBInstrument(usb, Options{}) {}
    CUSBInstrument(const UsbEntryPoints& usb, const Options& options);
    ~CUSBInstrument();
    CUSBInstrument(const CUSBInstrument&) = delete;
    CUSBInstrument& operator=(const CUSBInstrument&) = delete;

    // --- the parts ----------------------------------------------------------------------------
    InstrumentTransport& Transport() { return m_transport; }
    RegisterWriter& Registers() { return m_registers; }
    InstrumentFileService& Files() { return m_files; }
    FrameReader& Frames() { return m_frames; }
    DataLoggerTransfer& Loggers() { return m_loggers; }
    InstrumentControl& Control() { return m_control; }
    MultiFileChange& Changes() { return m_changes; }
    // The roles, for the program to hand down.
    LinkRoles Roles()
    {
        return {&m_registers, &m_frames, &m_files, &m_loggers, &m_transport, &m_control, &m_changes};
    }

    // --- enumeration, opening, identity -------------------------------------------------------
    int EnumerateDevices();
    // The operator asks for the instrument: one that was lost is looked for again at once.
    void LookAgain() { m_transport.LookAgain(); }
    int OpenDevice(int entry);
    void CloseDevice();
    // Presence check: true only when the link is open and the instrument answers in full.
    bool Ping();
    const std::vector<uint32_t>& DeviceList() const { return m_deviceList; }
    int IsSessionOpen() const { return m_linkOpen ? 1 : 0; }
    int IsExtendedModel() const { return m_model.extended ? 1 : 0; }
    int IsHardwareVariant1() const { return m_variant1 ? 1 : 0; }
    int IsHardwareVariant2() const { return m_variant2 ? 1 : 0; }
    int IsHardwareVariant3() const { return m_variant3 ? 1 : 0; }
    void Identify();
    uint16_t ReadFirmwareVersion();
    int ShutDown();

    // Program-wide values owned by the link.
    uint8_t ModelByte() const { return m_model.modelByte; }
    uint16_t FirmwareVersion() const { return m_model.firmwareVersion; }
    bool LinkDelayOption() const { return m_linkDelayOption; }
    void SetLinkDelayOption(bool on) { m_linkDelayOption = on; }
    uint8_t SleepTime() const { return m_sleepTime; }
    void SetSleepTime(uint8_t minutes) { m_sleepTime = minutes; }
    // Blank the instrument's screen while it is connected (an application setting).
    bool BlankScreenOnConnect() const { return m_blankOnConnect; }
    void SetBlankScreenOnConnect(bool on) { m_blankOnConnect = on; }

    // setup.ini: read at every open, written at a close when the options changed (firmware 298 on).
    void ReadSetupIni();
    // True when the instrument holds the options (nothing to write counts).
    bool WriteSetupIni();
    // Writes setup.ini now, as the close would; None when the instrument holds the options, else
    // why not (Decided: it holds them once it answers again).
    WriteFailure StoreSetupIni();

  private:
    Options m_options;
    InstrumentModel m_model;
    InstrumentTransport m_transport;
    RegisterWriter m_registers;
    InstrumentFileService m_files;
    DataLoggerTransfer m_loggers;
    FrameReader m_frames;
    InstrumentControl m_control;
    MultiFileChange m_changes;
    bool m_variant1 = false;
    bool m_variant2 = false;
    bool m_variant3 = false;
    bool m_linkOpen = false;
    std::vector<uint32_t> m_deviceList;

    bool m_linkDelayOption = false;
    uint8_t m_sleepTime = 0;
    bool m_blankOnConnect = false;

    // What the instrument's setup.ini holds, as far as the link knows.
    enum class SetupIniState { Unknown, Absent, Stored };
    SetupIniState m_setupIniState = SetupIniState::Unknown;
    std::array<uint8_t, 5> m_setupIniStored{};
    std::array<uint8_t, 5> m_setupIniAtOpen{};
    std::array<uint8_t, 5> SetupIniContent() const;
    WriteFailure StoreSetupIniFile();
};

// The roles of `link`, none without it.
inline LinkRoles RolesOf(CUSBInstrument* link)
{
    return link ? link->Roles() : LinkRoles{};
}

} // namespace torvo
