#include "link/CUSBInstrument.h"

#include "link/CRecordCatalog.h"

#include <bit>

namespace
{
bool ValidHandle(UsbHandle h)
{
    return h != kInvalidUsbHandle;
}
} // namespace

CUSBInstrument::CUSBInstrument(const UsbEntryPoints& usb, const Options& options)
    : m_usb(usb), m_options(options)
{
    for (size_t i = 0; i < m_firingLevels.size(); ++i)
        m_firingLevels[i] = static_cast<uint16_t>(23 + 53 * i);
}

// Frees only what the object owns; pipes are closed by CloseDevice, as the pages pair their calls.
CUSBInstrument::~CUSBInstrument() = default;

bool CUSBInstrument::PipesOpen() const
{
    return ValidHandle(m_writePipe) && ValidHandle(m_readPipe);
}

int CUSBInstrument::Transact()
{
    if (!PipesOpen() || !m_usb.write || !m_usb.read || m_pumping)
        return 0;
    if (m_lost) {
        m_replyLength = 0;
        return 0;
    }
    uint32_t sent = 0;
    if (m_usb.write(m_writePipe, m_request.data(), m_requestLength, &sent, m_options.timeoutMs) == 0)
        return NoteOutcome(false);
    const uint32_t expected = m_replyLength;
    if (expected == 0)
        return NoteOutcome(true);
    uint32_t received = 0;
    if (m_usb.read(m_readPipe, m_reply.data(), expected, &received, m_options.timeoutMs) == 0) {
        m_replyLength = 0;
        return NoteOutcome(false);
    }
    NoteOutcome(true);
    // The library was given `expected` bytes of room; a larger count is only a length report.
    m_replyLength = received > InstrumentPacket::kSize ? InstrumentPacket::kSize : received;
    return received == expected ? 1 : 2;
}

int CUSBInstrument::NoteOutcome(bool answered)
{
    // Each failure has waited out the time-out; an instrument that keeps failing (all exchanges,
    // or only those of one kind between good ones) would hold the program for that long again and
    // again, so a few failures among the last exchanges make it lost.
    m_recentFailures = static_cast<uint8_t>(m_recentFailures << 1 | (answered ? 0 : 1));
    if (!m_lost && std::popcount(m_recentFailures) >= kLostAfterFailures) {
        m_lost = true;
        m_lostAt = std::chrono::steady_clock::now();
    }
    return answered ? 1 : 0;
}

bool CUSBInstrument::HoldingLoss()
{
    // A lost instrument is not looked for again at once: each look would wait out its time-outs.
    // After the hold it may answer again; its recent failures still count, so one more makes it
    // lost again.
    if (!m_lost)
        return false;
    if (std::chrono::steady_clock::now() - m_lostAt < std::chrono::milliseconds(m_options.lostHoldMs))
        return true;
    m_lost = false;
    return false;
}

int CUSBInstrument::Exchange(std::initializer_list<uint8_t> bytes, uint32_t replyLength, bool clearBuffers)
{
    if (clearBuffers) {
        m_request.fill(0);
        m_reply.fill(0);
    }
    size_t i = 0;
    for (uint8_t b : bytes)
        m_request[i++] = b;
    m_request[1] = static_cast<uint8_t>(i);
    m_requestLength = static_cast<uint32_t>(i);
    m_replyLength = replyLength;
    return Transact();
}

void CUSBInstrument::ClosePipes()
{
    if (ValidHandle(m_writePipe) && m_usb.close)
        m_usb.close(m_writePipe);
    if (ValidHandle(m_readPipe) && m_usb.close)
        m_usb.close(m_readPipe);
    m_writePipe = kInvalidUsbHandle;
    m_readPipe = kInvalidUsbHandle;
}

int CUSBInstrument::EnumerateDevices()
{
    if (m_linkOpen || HoldingLoss())
        return 0;
    m_deviceList.clear();
    if (!m_usb.getDeviceCount || !m_usb.open || !m_usb.close)
        return 0;
    const uint32_t count = m_usb.getDeviceCount(kDeviceString);
    for (uint32_t instance = 0; m_deviceList.size() < count && instance <= 31; ++instance) {
        m_writePipe = m_usb.open(instance, kDeviceString, kPipeName, 0, 0);
        if (!ValidHandle(m_writePipe))
            continue;
        m_readPipe = m_usb.open(instance, kDeviceString, kPipeName, 1, 0);
        if (ValidHandle(m_readPipe)) {
            const auto ordinal = static_cast<uint8_t>(m_deviceList.size() + 1);
            Exchange({0xA0, 0, static_cast<uint8_t>(FileSubCommand::TagDevice), ordinal},
                     InstrumentPacket::kShortReply);
            m_usb.close(m_readPipe);
            m_deviceList.push_back(instance);
        }
        m_usb.close(m_writePipe);
        m_writePipe = kInvalidUsbHandle;
        m_readPipe = kInvalidUsbHandle;
    }
    m_writePipe = kInvalidUsbHandle;
    m_readPipe = kInvalidUsbHandle;
    return static_cast<int>(m_deviceList.size());
}

int CUSBInstrument::OpenDevice(int entry)
{
    if (entry < 0 || static_cast<size_t>(entry) >= m_deviceList.size() || !m_usb.write || !m_usb.read ||
        !m_usb.open || HoldingLoss())
        return 0;
    // A second open without a close would leak the first pair of pipes.
    if (m_linkOpen)
        CloseDevice();
    const uint32_t instance = m_deviceList[static_cast<size_t>(entry)];
    m_writePipe = m_usb.open(instance, kDeviceString, kPipeName, 0, 0);
    if (!ValidHandle(m_writePipe)) {
        m_writePipe = kInvalidUsbHandle;
        return 0;
    }
    m_readPipe = m_usb.open(instance, kDeviceString, kPipeName, 1, 0);
    if (!ValidHandle(m_readPipe)) {
        if (m_usb.close)
            m_usb.close(m_writePipe);
        m_writePipe = kInvalidUsbHandle;
        m_readPipe = kInvalidUsbHandle;
        return 0;
    }
    m_pendingMask = 0;
    if (m_options.identifyAtOpen)
        Identify();
    WriteRegister(12, 42);
    WriteRegister(13, 42);
    SetAlarmOutputs(false, false);
    SetPrf(0);
    SetPulseWidth(0);
    m_firmwareVersion = ReadFirmwareVersion();
    m_linkOpen = true;
    if (m_options.setupIniFile)
        ReadSetupIni();
    m_catalog = std::make_unique<CRecordCatalog>(this);
    if (m_blankOnConnect && m_options.screenControl)
        BlankScreen();
    return 1;
}

void CUSBInstrument::CloseDevice()
{
    SetAlarmOutputs(false, false);
    SetPrf(0);
    SetPulseWidth(0);
    if (m_options.screenControl)
        UnblankScreen();
    if (m_options.setupIniFile)
        WriteSetupIni();
    ClosePipes();
    m_linkOpen = false;
    m_fileOpen = false;
    m_catalog.reset();
}

bool CUSBInstrument::Ping()
{
    if (!m_linkOpen)
        return false;
    return Exchange({static_cast<uint8_t>(InstrumentCommand::FileSystem), 0,
                     static_cast<uint8_t>(FileSubCommand::PresencePing)},
                    InstrumentPacket::kPingReply, true) == 1;
}

void CUSBInstrument::Identify()
{
    m_variant1 = m_variant2 = m_variant3 = false;
    if (Exchange({static_cast<uint8_t>(InstrumentCommand::Identify), 0}, InstrumentPacket::kIdentifyReply,
                 true) != 1) {
        m_extendedModel = false;
        m_modelByte = 0;
        return;
    }
    m_modelByte = m_reply[2];
    if (m_modelByte >= 100) {
        m_extendedModel = true;
        return;
    }
    if (m_modelByte >= 21) {
        // Without the value it held, register 2 could not be restored: probe only after a good read.
        uint8_t kept = 0;
        if (TryReadRegister(2, kept)) {
            WriteRegister(2, 0);
            const uint8_t answer = ReadRegister(2);
            m_variant1 = answer == 1;
            m_variant2 = answer == 2;
            m_variant3 = answer == 3;
            WriteRegister(2, kept);
        }
    }
    m_extendedModel = false;
}

uint16_t CUSBInstrument::ReadFirmwareVersion()
{
    Exchange({static_cast<uint8_t>(InstrumentCommand::FirmwareVersion), 0}, InstrumentPacket::kFirmwareReply,
             true);
    return static_cast<uint16_t>(m_reply[2] | (m_reply[3] << 8));
}

int CUSBInstrument::ShutDown()
{
    return Exchange({static_cast<uint8_t>(InstrumentCommand::PowerOff), 0}, InstrumentPacket::kPowerOffReply,
                    true);
}

void CUSBInstrument::BlankScreen()
{
    if (m_firmwareVersion >= kFirmwareScreenAndSetup)
        Exchange({static_cast<uint8_t>(InstrumentCommand::BlankScreen), 0}, InstrumentPacket::kScreenReply,
                 true);
}

void CUSBInstrument::UnblankScreen()
{
    if (m_firmwareVersion >= kFirmwareScreenAndSetup)
        Exchange({static_cast<uint8_t>(InstrumentCommand::UnblankScreen), 0}, InstrumentPacket::kScreenReply,
                 true);
}

uint8_t CUSBInstrument::ReadSensorId()
{
    const int r = Exchange({static_cast<uint8_t>(InstrumentCommand::ReadSensorId), 0},
                           InstrumentPacket::kReadSensorIdReply, true);
    return (r == 1 || r == 2) ? m_reply[2] : 0;
}

int CUSBInstrument::WriteSensorId(uint8_t id)
{
    return Exchange({static_cast<uint8_t>(InstrumentCommand::WriteSensorId), 0, id},
                    InstrumentPacket::kWriteSensorIdReply, true);
}

int CUSBInstrument::CheckRegister85()
{
    if (m_firmwareVersion < kFirmwareCatalog)
        return 0;
    const uint8_t value = ReadRegister(85);
    WriteRegister(85, 13);
    return value == 1 ? 1 : 0;
}

void CUSBInstrument::ReadSetupIni()
{
    m_linkDelayOption = false;
    m_alarmOutputsOff = false;
    m_sleepTime = 0;
    if (m_firmwareVersion < kFirmwareScreenAndSetup)
        return;
    std::vector<uint8_t> data;
    // A file too short to hold the three options is treated like an absent one.
    if (ReadInstrumentFile("setup.ini", data) < 5)
        return;
    m_linkDelayOption = data[2] != 0;
    m_alarmOutputsOff = data[3] == 0;
    m_sleepTime = data[4];
}

void CUSBInstrument::WriteSetupIni()
{
    if (m_firmwareVersion < kFirmwareScreenAndSetup || !m_linkOpen)
        return;
    const uint8_t data[5] = {1, 0, static_cast<uint8_t>(m_linkDelayOption ? 1 : 0),
                             static_cast<uint8_t>(m_alarmOutputsOff ? 0 : 1), m_sleepTime};
    WriteInstrumentFile("setup.ini", data, 5);
}
