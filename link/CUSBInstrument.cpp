#include "link/CUSBInstrument.h"
#include "link/DataLoggerLayout.h"

#include "platform/LittleEndian.h"

#include <algorithm>

namespace
{
namespace Reg = InstrumentRegister;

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
      m_files(m_transport, m_registers, m_model, options.files), m_loggers(m_transport, m_files),
      m_frames(m_transport, m_registers), m_control(m_transport, m_model),
      m_changes(m_transport, m_files, m_loggers)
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
    m_model.firmwareVersion = ReadFirmwareVersion();
    m_linkOpen = true;
    m_files.Opened();
    // What an earlier connection left half done is settled before any file is read, in this one
    // order: the protected write first (the other two keep their own journals through it), then a
    // reading's append, then a change of several files, which judges the files both settle.
    // Their notices wait for the change, which tells the steps of its own in its one line.
    m_files.HoldNotices();
    m_files.SettleWrite();
    m_files.SettleAppend();
    if (m_options.files.finishInterruptedWrites)
        m_changes.Resume();
    m_files.ReleaseNotices();
    if (m_options.setupIniFile)
        ReadSetupIni();
    if (m_blankOnConnect && m_options.screenControl)
        m_control.BlankScreen();
    return 1;
}

void torvo::CUSBInstrument::CloseDevice()
{
    m_registers.SetAlarmOutputs(false, false);
    m_registers.Set(RegisterGroup::Prf, 0);
    m_registers.Set(RegisterGroup::PulseWidth, 0);
    if (m_options.screenControl)
        m_control.UnblankScreen();
    // A write whose journal is whole is finished while the instrument still answers, so that the
    // instrument used on its own never finds that file cut.
    if (m_linkOpen)
        m_files.FinishDecidedWrite();
    if (m_options.setupIniFile)
        WriteSetupIni();
    m_transport.Close();
    m_linkOpen = false;
    m_files.Forget();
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
        m_model.modelByte = 0;
        m_model.extended = false;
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

std::array<uint8_t, 5> torvo::CUSBInstrument::SetupIniContent() const
{
    return {1, 0, static_cast<uint8_t>(m_linkDelayOption ? 1 : 0),
            static_cast<uint8_t>(m_registers.AlarmOutputsOff() ? 0 : 1), m_sleepTime};
}

void torvo::CUSBInstrument::ReadSetupIni()
{
    m_linkDelayOption = false;
    m_registers.SetAlarmOutputsOff(false);
    m_sleepTime = 0;
    m_setupIniState = SetupIniState::Unknown;
    if (m_model.firmwareVersion < kFirmwareScreenAndSetup)
        return;
    std::vector<uint8_t> data;
    // A read that went unanswered is tried once more: taken for an absent file, it would have the
    // defaults written over the operator's options at the close.
    int32_t size = m_files.ReadInstrumentFileStrict("setup.ini", data);
    if (size < 0)
        size = m_files.ReadInstrumentFileStrict("setup.ini", data);
    if (size >= 5) {
        m_linkDelayOption = data[2] != 0;
        m_registers.SetAlarmOutputsOff(data[3] == 0);
        m_sleepTime = data[4];
        std::copy_n(data.begin(), 5, m_setupIniStored.begin());
        m_setupIniState = SetupIniState::Stored;
    } else if (size >= 0) {
        // A file too short to hold the three options is treated like an absent one.
        m_setupIniState = SetupIniState::Absent;
    }
    m_setupIniAtOpen = SetupIniContent();
}

bool torvo::CUSBInstrument::WriteSetupIni()
{
    const WriteFailure why = StoreSetupIniFile();
    return why == WriteFailure::None || why == WriteFailure::Decided;
}

WriteFailure torvo::CUSBInstrument::StoreSetupIniFile()
{
    if (m_model.firmwareVersion < kFirmwareScreenAndSetup || !m_linkOpen)
        return WriteFailure::None;
    const std::array<uint8_t, 5> data = SetupIniContent();
    // Written only when it changes. Options that could not be read are written only when the
    // operator set them in this session; otherwise the instrument keeps what it holds.
    if (m_setupIniState == SetupIniState::Stored && data == m_setupIniStored)
        return WriteFailure::None;
    if (m_setupIniState == SetupIniState::Unknown && data == m_setupIniAtOpen)
        return WriteFailure::None;
    WriteFailure why = WriteFailure::None;
    if (m_files.ReplaceInstrumentFile("setup.ini", data.data(), int32_t(data.size())) != 1) {
        why = m_files.LastWriteFailure();
        if (why == WriteFailure::None)
            why = WriteFailure::NoAnswer;
        // A decided write is as good as stored: the journal finishes it, and writing it again
        // would only wait for the same instrument.
        if (why != WriteFailure::Decided)
            return why;
    }
    m_setupIniStored = data;
    m_setupIniState = SetupIniState::Stored;
    return why;
}

WriteFailure torvo::CUSBInstrument::StoreSetupIni()
{
    return m_options.setupIniFile ? StoreSetupIniFile() : WriteFailure::None;
}
