#pragma once
// The one instrument link: finds and opens the instrument, exchanges command packets with it over
// one pair of pipes, and offers register, frame and file operations on top of Transact.
// Results follow the program's convention: 1/0, -1 for an unreachable instrument, negative codes.
#include "link/InstrumentProtocol.h"
#include "link/UsbEntryPoints.h"
#include "platform/WindowMessage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CRecordCatalog;
struct AcquisitionFrame;

class CUSBInstrument
{
  public:
    // Bits of PendingRegisterMask: one per deferred register group.
    enum PendingBit : uint32_t {
        kPendingGain = 0x1,
        kPendingFilter = 0x2,
        kPendingPulseWidth = 0x4,
        kPendingPulserMode = 0x8,
        kPendingPrf = 0x10,
        kPendingDisplayMode = 0x20,
        kPendingRange = 0x40,
        kPendingDelay = 0x80,
        kPendingGateAStart = 0x100,
        kPendingGateAEnd = 0x200,
        kPendingGateAThreshold = 0x400,
        kPendingMeasModeFlag = 0x800,
        kPendingGateBStart = 0x1000,
        kPendingGateBEnd = 0x2000,
        kPendingGateBThreshold = 0x4000,
        kPendingFiringLevel = 0x8000,
        kPendingReject = 0x10000,
    };

    // What the link does beyond the common exchanges. The operating program takes the defaults; a
    // file browser that must leave the instrument's set-up and screen alone turns them off.
    struct Options {
        uint32_t timeoutMs = 2000;  // every pipe write and read
        bool identifyAtOpen = true; // 'I' and the hardware-variant probe
        bool setupIniFile = true;   // setup.ini read at open and written at close
        bool screenControl = true;  // blank at open when asked, unblank at close
        // A file exists when it can be read whole and is not empty; otherwise its size decides.
        bool existenceByWholeRead = false;
        // A whole-file read whose open reports size 0 closes the file again.
        bool closeEmptyFile = true;
    };

    static constexpr const char* kDeviceString = "vid_04d8&pid_fe0b";
    static constexpr const char* kPipeName = "\\MCHP_EP1";
    static constexpr uint32_t kTimeoutMs = 2000;
    static constexpr uint16_t kFirmwareScreenAndSetup = 298;
    static constexpr uint16_t kFirmwareCatalog = 317;
    // Largest file the program ever reads whole (record catalogues, set-up records and option
    // files are far smaller); a larger or negative size from the instrument is a fault.
    static constexpr int32_t kMaxWholeFileSize = 8 * 1024 * 1024;

    explicit CUSBInstrument(const UsbEntryPoints& usb) : CUSBInstrument(usb, Options{}) {}
    CUSBInstrument(const UsbEntryPoints& usb, const Options& options);
    ~CUSBInstrument();
    CUSBInstrument(const CUSBInstrument&) = delete;
    CUSBInstrument& operator=(const CUSBInstrument&) = delete;

    // --- transport --------------------------------------------------------------------------
    // One exchange of the prepared request; 0 failed, 1 full reply, 2 reply of another length.
    int Transact();
    // Builds the request from `bytes` (length byte filled in), clears both buffers when asked,
    // and exchanges it expecting `replyLength` bytes.
    int Exchange(std::initializer_list<uint8_t> bytes, uint32_t replyLength, bool clearBuffers = false);
    const uint8_t* Reply() const { return m_reply.data(); }
    uint32_t ReplyLength() const { return m_replyLength; }

    // --- enumeration, opening, identity -------------------------------------------------------
    int EnumerateDevices();
    int OpenDevice(int entry);
    void CloseDevice();
    // Presence check: true only when the link is open and the instrument answers in full.
    bool Ping();
    const std::vector<uint32_t>& DeviceList() const { return m_deviceList; }
    int IsSessionOpen() const { return m_linkOpen ? 1 : 0; }
    int IsExtendedModel() const { return m_extendedModel ? 1 : 0; }
    int IsHardwareVariant1() const { return m_variant1 ? 1 : 0; }
    int IsHardwareVariant2() const { return m_variant2 ? 1 : 0; }
    int IsHardwareVariant3() const { return m_variant3 ? 1 : 0; }
    void Identify();
    uint16_t ReadFirmwareVersion();
    int ShutDown();
    void BlankScreen();
    void UnblankScreen();
    uint8_t ReadSensorId();
    int WriteSensorId(uint8_t id);
    int CheckRegister85();

    // Program-wide values owned by the link.
    uint8_t ModelByte() const { return m_modelByte; }
    uint16_t FirmwareVersion() const { return m_firmwareVersion; }
    bool LinkDelayOption() const { return m_linkDelayOption; }
    void SetLinkDelayOption(bool on) { m_linkDelayOption = on; }
    bool AlarmOutputsOff() const { return m_alarmOutputsOff; }
    void SetAlarmOutputsOff(bool off) { m_alarmOutputsOff = off; }
    uint8_t SleepTime() const { return m_sleepTime; }
    void SetSleepTime(uint8_t minutes) { m_sleepTime = minutes; }
    // Blank the instrument's screen while it is connected (an application setting).
    bool BlankScreenOnConnect() const { return m_blankOnConnect; }
    void SetBlankScreenOnConnect(bool on) { m_blankOnConnect = on; }
    CRecordCatalog* Catalog() const { return m_catalog.get(); }

    // --- registers -------------------------------------------------------------------------
    uint8_t ReadRegister(uint16_t reg);
    // As ReadRegister, telling whether the exchange was full.
    bool TryReadRegister(uint16_t reg, uint8_t& value);
    int WriteRegister(uint16_t reg, uint8_t value);

    int SetRange(int32_t hundredthsUs);
    int SetDelay(int32_t hundredthsUs);
    int SetPrf(int32_t hz);
    int SetFilter(int32_t index);
    int SetGain(float dB);
    int SetPulserMode(int32_t value);
    int SetPulseWidth(int32_t ns);
    int SetFiringLevel(int32_t level);
    int SetDisplayMode(int32_t code);
    int SetGateAThreshold(int32_t code);
    int SetGateAStart(int32_t hundredthsUs);
    int SetGateAEnd(int32_t hundredthsUs);
    int SetGateBThreshold(int32_t code);
    int SetGateBStart(int32_t hundredthsUs);
    int SetGateBEnd(int32_t hundredthsUs);
    int SetMeasModeFlag(int32_t value);
    int SetReject(double percent);
    int SetAlarmOutputs(bool first, bool second);
    int SetTofMode(bool on);
    int SetAutoDelay(bool on);

    void QueueGain(float dB);
    void QueueFilter(int32_t index);
    void QueuePulseWidth(int32_t ns);
    void QueuePulserMode(int32_t mode, int32_t shape);
    void QueuePrf(int32_t hz);
    void QueueDisplayMode(int32_t code);
    void QueueRange(int32_t hundredthsUs);
    void QueueDelay(int32_t hundredthsUs);
    void QueueGateAStart(int32_t hundredthsUs);
    void QueueGateAEnd(int32_t hundredthsUs);
    void QueueGateAThreshold(int32_t code);
    void QueueMeasModeFlag(int32_t value);
    void QueueGateBStart(int32_t hundredthsUs);
    void QueueGateBEnd(int32_t hundredthsUs);
    void QueueGateBThreshold(int32_t code);
    void QueueFiringLevel(int32_t level);
    void QueueReject(double percent);
    uint32_t PendingRegisterMask() const { return m_pendingMask; }
    int FlushPendingRegisters();

    // Fills `frame` for family 0 (flaw detection), 1 (thickness) or 2 (corrosion).
    // 0 when the frame-status exchange failed, else 1; `fresh` tells whether new samples arrived.
    int AcquireFrame(AcquisitionFrame& frame, int family, bool* fresh = nullptr);

    // --- files ------------------------------------------------------------------------------
    int ListInstrumentFiles(std::vector<std::string>& names, std::string_view pattern);
    int ListFilesOfType(std::string_view type, std::vector<std::string>& names);
    int FileExists(std::string_view name);
    int GetNextFileNumber(std::string_view type);
    // The whole file's size, 0 for an absent or empty file and on failure; the strict read gives
    // -1 on a failure of the link instead, so a failed read is never taken for an absent file.
    int32_t ReadInstrumentFile(std::string_view name, std::vector<uint8_t>& out);
    int32_t ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& out);
    // 1 when the whole file went out and was closed, 0 otherwise.
    int WriteInstrumentFile(std::string_view name, const uint8_t* data, int32_t size);
    int WriteInstrumentFileStrict(std::string_view name, const uint8_t* data, int32_t size);
    // 1 when the delete was sent and answered, 0 otherwise (also for an absent file).
    int DeleteInstrumentFile(std::string_view name);
    int32_t GetInstrumentFileSize(std::string_view name);
    int32_t OpenInstrumentFile(std::string_view name, int mode);
    int32_t ReadInstrumentFileAt(int32_t offset, int32_t count, std::vector<uint8_t>& out);
    int WriteInstrumentFileAt(int32_t offset, const uint8_t* data, int32_t count);
    int CloseInstrumentFile();
    int PatchInstrumentFile(std::string_view name, int32_t offset);

    // setup.ini: read at every open, written at every close (firmware 298 on).
    void ReadSetupIni();
    void WriteSetupIni();

    // --- data loggers (CUSBInstrumentDataLogger.cpp) -----------------------------------------
    // Creates an empty logger (0 thickness, 1 corrosion) of layout 1..4, posting
    // WM_TRANSFER_PROGRESS while it works and WM_TRANSFER_DONE at the end (lParam
    // DataLogger::kTransferFailed unless every exchange succeeded). 1 when complete, else 0.
    int FormatDataLogger(int logger, int layout, torvo::IMessageTarget* window);
    // Copies the logger's index and data files into the PC folder, posting WM_TRANSFER_PROGRESS.
    // 1 when both were copied whole and look like a logger, else 0 (partial files stay).
    int DownloadDataLogger(int logger, std::string_view folder, torvo::IMessageTarget* window);
    // True while a long transfer lets window messages through; every other exchange is refused
    // meanwhile, so nothing reached through the pump can come between the transfer's chunks.
    bool InTransferPump() const { return m_pumping; }

  private:
    bool PipesOpen() const;
    void ClosePipes();
    void QuietPulser();
    int SendNamed(FileSubCommand sub, std::string_view name, uint32_t replyLength);
    bool ReadChunks(uint8_t* dest, int32_t count);
    bool WriteChunks(const uint8_t* data, int32_t count);
    int32_t ReadWhole(std::string_view name, std::vector<uint8_t>& out, bool strict);
    int WriteWhole(std::string_view name, const uint8_t* data, int32_t size);
    int WriteRegisters(std::initializer_list<std::pair<uint16_t, uint8_t>> writes);
    int ReadModifyWrite55(uint8_t setMask, uint8_t clearMask);
    void LatchCounts();
    int32_t ReadValue(std::initializer_list<uint16_t> highToLow);
    void PumpDuringTransfer();
    bool CopyToPcFile(std::string_view name, const std::string& path, int64_t size, int64_t step,
                      int64_t& chunks, int64_t& copied, int64_t total, torvo::IMessageTarget* window,
                      std::vector<uint8_t>* head);

    UsbEntryPoints m_usb;
    Options m_options;
    std::unique_ptr<CRecordCatalog> m_catalog;
    UsbHandle m_writePipe = kInvalidUsbHandle;
    UsbHandle m_readPipe = kInvalidUsbHandle;
    std::array<uint8_t, InstrumentPacket::kSize> m_request{};
    std::array<uint8_t, InstrumentPacket::kSize> m_reply{};
    uint32_t m_requestLength = 0;
    uint32_t m_replyLength = 0;
    bool m_variant1 = false;
    bool m_variant2 = false;
    bool m_variant3 = false;
    bool m_extendedModel = false;
    bool m_linkOpen = false;
    std::vector<uint32_t> m_deviceList;
    std::array<uint16_t, 12> m_firingLevels{};

    uint32_t m_pendingMask = 0;
    float m_queuedGain = 0;
    int32_t m_queuedFilter = 0;
    int32_t m_queuedPulseWidth = 0;
    int32_t m_queuedPulserMode = 0;
    int32_t m_queuedPrf = 0;
    int32_t m_queuedDisplayMode = 0;
    int32_t m_queuedRange = 0;
    int32_t m_queuedDelay = 0;
    int32_t m_queuedGateAStart = 0;
    int32_t m_queuedGateAEnd = 0;
    int32_t m_queuedGateAThreshold = 0;
    int32_t m_queuedMeasModeFlag = 0;
    int32_t m_queuedGateBStart = 0;
    int32_t m_queuedGateBEnd = 0;
    int32_t m_queuedGateBThreshold = 0;
    int32_t m_queuedFiringLevel = 0;
    double m_queuedReject = 0;

    bool m_fileOpen = false;
    int32_t m_openFileSize = 0;
    int m_openFileMode = 0;

    uint8_t m_modelByte = 0;
    uint16_t m_firmwareVersion = 0;
    bool m_linkDelayOption = false;
    bool m_alarmOutputsOff = false;
    uint8_t m_sleepTime = 0;
    bool m_blankOnConnect = false;
    bool m_pumping = false;
};
