#include "link/CUSBInstrument.h"
#include "link/DataLoggerLayout.h"

#include "link/CRecordCatalog.h"
#include "link/InstrumentNameCodec.h"
#include "platform/LittleEndian.h"

namespace
{
namespace Reg = InstrumentRegister;

// Adds a record written in full to its catalogue (firmware that keeps catalogues only).
void RegisterRecord(CRecordCatalog* catalog, uint16_t firmware, std::string_view name)
{
    if (firmware >= torvo::CUSBInstrument::kFirmwareCatalog && catalog && name.size() >= 3 &&
        CRecordCatalog::IsKnownType(name.substr(name.size() - 3)))
        catalog->AddToCatalog(name);
}

uint8_t Command(InstrumentCommand c)
{
    return static_cast<uint8_t>(c);
}

constexpr ReplyResult kFull = ReplyResult::Full;

TransportLimits Limits(const torvo::CUSBInstrument::Options& options)
{
    TransportLimits limits;
    limits.exchangeMs = options.timeoutMs;
    limits.stallBudgetMs = options.stallBudgetMs;
    limits.lostHoldMs = options.lostHoldMs;
    return limits;
}
} // namespace

torvo::CUSBInstrument::CUSBInstrument(const UsbEntryPoints& usb, const Options& options)
    : m_options(options), m_transport(usb, Limits(options), options.clock), m_registers(m_transport, m_model),
      m_files(m_transport, m_registers, options.files), m_loggers(m_transport, m_files),
      m_frames(m_transport, m_registers)
{
}

// The transport closes the pipes of a link that was never closed; the closing exchanges are
// CloseDevice's, as the pages pair their calls.
torvo::CUSBInstrument::~CUSBInstrument() = default;

int torvo::CUSBInstrument::EnumerateDevices()
{
    if (m_linkOpen || m_transport.HoldingLoss())
        return 0;
    m_deviceList.clear();
    if (!m_transport.CanOpen())
        return 0;
    const uint32_t count = m_transport.DeviceCount();
    for (uint32_t instance = 0; m_deviceList.size() < count && instance <= 31; ++instance) {
        if (!m_transport.Open(instance))
            continue;
        const auto ordinal = static_cast<uint8_t>(m_deviceList.size() + 1);
        m_transport.Exchange({Command(InstrumentCommand::FileSystem), 0,
                              static_cast<uint8_t>(FileSubCommand::TagDevice), ordinal},
                             InstrumentPacket::kShortReply);
        m_transport.Close();
        m_deviceList.push_back(instance);
    }
    return static_cast<int>(m_deviceList.size());
}

int torvo::CUSBInstrument::OpenDevice(int entry)
{
    if (entry < 0 || static_cast<size_t>(entry) >= m_deviceList.size() || !m_transport.CanExchange() ||
        m_transport.HoldingLoss())
        return 0;
    // A second open without a close would leak the first pair of pipes.
    if (m_linkOpen)
        CloseDevice();
    if (!m_transport.Open(m_deviceList[static_cast<size_t>(entry)]))
        return 0;
    m_registers.DropPending();
    if (m_options.identifyAtOpen)
        Identify();
    m_registers.WriteRegister(Reg::kPulseWidthHigh, 42);
    m_registers.WriteRegister(Reg::kOpenMarker, 42);
    m_registers.SetAlarmOutputs(false, false);
    m_registers.Set(RegisterGroup::Prf, 0);
    m_registers.Set(RegisterGroup::PulseWidth, 0);
    m_firmwareVersion = ReadFirmwareVersion();
    m_linkOpen = true;
    if (m_options.setupIniFile)
        ReadSetupIni();
    m_catalog = std::make_unique<CRecordCatalog>(this);
    if (m_blankOnConnect && m_options.screenControl)
        BlankScreen();
    return 1;
}

void torvo::CUSBInstrument::CloseDevice()
{
    m_registers.SetAlarmOutputs(false, false);
    m_registers.Set(RegisterGroup::Prf, 0);
    m_registers.Set(RegisterGroup::PulseWidth, 0);
    if (m_options.screenControl)
        UnblankScreen();
    if (m_options.setupIniFile)
        WriteSetupIni();
    m_transport.Close();
    m_linkOpen = false;
    m_files.Forget();
    m_catalog.reset();
}

bool torvo::CUSBInstrument::Ping()
{
    if (!m_linkOpen)
        return false;
    return m_transport.Exchange({Command(InstrumentCommand::FileSystem), 0,
                                 static_cast<uint8_t>(FileSubCommand::PresencePing)},
                                InstrumentPacket::kPingReply, true) == kFull;
}

void torvo::CUSBInstrument::Identify()
{
    m_variant1 = m_variant2 = m_variant3 = false;
    if (m_transport.Exchange({Command(InstrumentCommand::Identify), 0}, InstrumentPacket::kIdentifyReply,
                             true) != kFull) {
        m_model = {};
        return;
    }
    m_model.modelByte = m_transport.Reply()[2];
    if (m_model.modelByte >= 100) {
        m_model.extended = true;
        return;
    }
    if (m_model.modelByte >= 21) {
        // Without the value it held, the probed register could not be restored: probe only after
        // a good read.
        uint8_t kept = 0;
        if (m_registers.TryReadRegister(Reg::kVariantProbe, kept)) {
            m_registers.WriteRegister(Reg::kVariantProbe, 0);
            const uint8_t answer = m_registers.ReadRegister(Reg::kVariantProbe);
            m_variant1 = answer == 1;
            m_variant2 = answer == 2;
            m_variant3 = answer == 3;
            m_registers.WriteRegister(Reg::kVariantProbe, kept);
        }
    }
    m_model.extended = false;
}

uint16_t torvo::CUSBInstrument::ReadFirmwareVersion()
{
    m_transport.Exchange({Command(InstrumentCommand::FirmwareVersion), 0}, InstrumentPacket::kFirmwareReply,
                         true);
    const uint8_t* reply = m_transport.Reply();
    return le::ReadU16(reply + 2);
}

int torvo::CUSBInstrument::ShutDown()
{
    return static_cast<int>(m_transport.Exchange({Command(InstrumentCommand::PowerOff), 0},
                                                 InstrumentPacket::kPowerOffReply, true));
}

void torvo::CUSBInstrument::BlankScreen()
{
    if (m_firmwareVersion >= kFirmwareScreenAndSetup)
        m_transport.Exchange({Command(InstrumentCommand::BlankScreen), 0}, InstrumentPacket::kScreenReply,
                             true);
}

void torvo::CUSBInstrument::UnblankScreen()
{
    if (m_firmwareVersion >= kFirmwareScreenAndSetup)
        m_transport.Exchange({Command(InstrumentCommand::UnblankScreen), 0}, InstrumentPacket::kScreenReply,
                             true);
}

uint8_t torvo::CUSBInstrument::ReadSensorId()
{
    const ReplyResult r = m_transport.Exchange({Command(InstrumentCommand::ReadSensorId), 0},
                                               InstrumentPacket::kReadSensorIdReply, true);
    return r != ReplyResult::Failed ? m_transport.Reply()[2] : 0;
}

int torvo::CUSBInstrument::WriteSensorId(uint8_t id)
{
    return static_cast<int>(m_transport.Exchange({Command(InstrumentCommand::WriteSensorId), 0, id},
                                                 InstrumentPacket::kWriteSensorIdReply, true));
}

int torvo::CUSBInstrument::CheckRegister85()
{
    if (m_firmwareVersion < kFirmwareCatalog)
        return 0;
    const uint8_t value = m_registers.ReadRegister(Reg::kCapability85);
    m_registers.WriteRegister(Reg::kCapability85, 13);
    return value == 1 ? 1 : 0;
}

int torvo::CUSBInstrument::ListFilesOfType(std::string_view type, std::vector<std::string>& names)
{
    names.clear();
    if (m_firmwareVersion >= kFirmwareCatalog) {
        if (!m_catalog)
            return -1;
        return m_catalog->ReadCatalog(type, names);
    }
    return ListInstrumentFiles(names, "." + std::string(type));
}

int torvo::CUSBInstrument::GetNextFileNumber(std::string_view type)
{
    if (!m_catalog)
        return CRecordCatalog::kNoLink;
    return m_catalog->NextFileNumber(type);
}

int torvo::CUSBInstrument::WriteInstrumentFile(std::string_view name, const uint8_t* data, int32_t size)
{
    const int result = m_files.WriteInstrumentFile(name, data, size);
    // Only a record that is on the instrument in full goes into its catalogue.
    if (result == 1)
        RegisterRecord(m_catalog.get(), m_firmwareVersion, name);
    return result;
}

int torvo::CUSBInstrument::ReplaceInstrumentFile(std::string_view name, const uint8_t* data, int32_t size)
{
    // Written afresh, the old file is gone from the delete on: an interruption would leave it
    // missing or cut short. When it is already there and no longer than the new bytes, they go
    // to the staging file first and one patch exchange copies them over it (a patch grows a file
    // but never shortens it, so a shorter content is written afresh).
    const bool patchable =
        size > 0 && data && InstrumentNameCodec::Encode(name).size() <= InstrumentPacket::kMaxPatchNameBytes;
    const int32_t old = patchable ? m_files.GetInstrumentFileSize(name) : 0;
    if (old > 0 && old <= size) {
        if (m_files.WriteInstrumentFile(DataLogger::kStagingFile, data, size) != 1)
            return 0;
        const int patched = m_files.PatchInstrumentFile(name, 0);
        m_files.DeleteInstrumentFile(DataLogger::kStagingFile);
        if (patched == 1)
            RegisterRecord(m_catalog.get(), m_firmwareVersion, name);
        if (patched != 2)
            return patched; // copied, or no answer: the link failed and the old file stays
        // Refused: the file is written afresh after all.
    }
    return WriteInstrumentFile(name, data, size);
}

void torvo::CUSBInstrument::ReadSetupIni()
{
    m_linkDelayOption = false;
    m_registers.SetAlarmOutputsOff(false);
    m_sleepTime = 0;
    if (m_firmwareVersion < kFirmwareScreenAndSetup)
        return;
    std::vector<uint8_t> data;
    // A file too short to hold the three options is treated like an absent one.
    if (ReadInstrumentFile("setup.ini", data) < 5)
        return;
    m_linkDelayOption = data[2] != 0;
    m_registers.SetAlarmOutputsOff(data[3] == 0);
    m_sleepTime = data[4];
}

void torvo::CUSBInstrument::WriteSetupIni()
{
    if (m_firmwareVersion < kFirmwareScreenAndSetup || !m_linkOpen)
        return;
    const uint8_t data[5] = {1, 0, static_cast<uint8_t>(m_linkDelayOption ? 1 : 0),
                             static_cast<uint8_t>(m_registers.AlarmOutputsOff() ? 0 : 1), m_sleepTime};
    WriteInstrumentFile("setup.ini", data, 5);
}
