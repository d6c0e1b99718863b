/*
 * Plays the instrument behind the host's packet protocol. Exchange is the single entry point for
 * each request: it applies the configured faults, dispatches through Handle and HandleFile, and
 * logs the exchange. Register writes land in m_writeBank; a write of 1 to the acquire register
 * makes SimFrameSynth capture a frame, whose gate results and latched counts are then read back
 * through registers. File commands go to SimFileStore, with one open file or listing at a time.
 * Power, plug and host-connection state decide whether requests are answered and whether the
 * real-time log records clock-driven samples. One mutex guards all state, and the unlocked helpers
 * run with it held.
 */
#include "sim/SimInstrument.h"

#include "platform/InstrumentProtocol.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace torvo::sim
{

namespace
{

constexpr size_t kMaxPacket = InstrumentPacket::kSize;
constexpr size_t kMaxChunk = InstrumentPacket::kChunk;
constexpr uint16_t kFirmwareScreenCommands = 298;
constexpr const char* kInitFile = "Init.ini";
constexpr const char* kLogFile = "Log.ini";
constexpr const char* kLockFile = "lckdt.ini";
constexpr const char* kStagingFile = "DLAPP.TMP";
constexpr const char* kHostStagingCopy = "TWRITE.NEW";
// Caps the samples appended in one catch-up, so a long clock jump cannot build an unbounded
// buffer.
constexpr uint64_t kMaxSamplesPerCatchUp = 100000;
// The thickness and corrosion loggers' index and data files, and the cells of their layout 1.
constexpr std::pair<const char*, const char*> kLoggerFiles[] = {{"ThIndex.DL", "ThData.dl"},
                                                                {"CorIndex.dl", "CorData.dl"}};
constexpr size_t kLayout1Cells = 4000;

// Case-insensitive equality with a fixed name; lengths are compared first so std::equal never
// reads past b.
bool SameName(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A zero-terminated name filling the request from byte 3 to its last byte.
bool NameOf(const uint8_t* req, size_t size, std::string* name)
{
    // At least one name character and the terminator are needed, and a zero inside the name is
    // refused. Example: a 7-byte request with "Log" in bytes 3 to 5 and 0 in byte 6 yields "Log".
    if (size < 5 || req[size - 1] != 0)
        return false;
    name->assign(reinterpret_cast<const char*>(req + 3), size - 4);
    return name->find('\0') == std::string::npos;
}

namespace Reg = InstrumentRegister;
namespace Packet = InstrumentPacket;
using Cmd = InstrumentCommand;
using Sub = FileSubCommand;

constexpr uint8_t Byte(Cmd c)
{
    return static_cast<uint8_t>(c);
}
constexpr uint8_t Byte(Sub c)
{
    return static_cast<uint8_t>(c);
}

} // namespace

// Without a supplied clock a VirtualClock is created; AdvanceClock moves only a clock of that
// kind.
SimInstrument::SimInstrument(SimSettings settings, std::shared_ptr<SimClock> clock)
    : m_settings(std::move(settings)), m_clock(clock ? std::move(clock) : std::make_shared<VirtualClock>())
{
    m_synth.SetBlock(m_settings.block);
    m_sensorId = m_settings.sensorId;
}

SimInstrument::~SimInstrument() = default;

bool SimInstrument::Start(std::string* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_files.Open(m_settings.storageDir, error))
        return false;
    // The defaults are written only when Init.ini is absent; an existing Init.ini leaves every
    // file as it is, even if the logger files are missing.
    if (!m_files.Exists(kInitFile)) {
        // Metric, both logger cursors at the first cell, both loggers in layout 1.
        std::vector<uint8_t> init(20, 0);
        init[18] = 1;
        init[19] = 1;
        if (!m_files.WriteAll(kInitFile, init)) {
            *error = m_settings.storageDir + ": cannot create " + kInitFile;
            return false;
        }
        // The loggers are formatted as Init.ini says, as on an instrument from the factory: a
        // layout-1 index (its layout byte, then 4000 empty cells) and a data file without records.
        // Hardware variants 2 and 3 have no data logger.
        const bool hasLoggers = m_settings.hardwareVariant != 2 && m_settings.hardwareVariant != 3;
        for (const auto& [index, data] : kLoggerFiles) {
            if (!hasLoggers || m_files.Exists(index))
                continue;
            // 1 + 4 × 4000 = 16001 bytes: the layout byte, then 4000 four-byte cells, all zero.
            std::vector<uint8_t> cells(1 + 4 * kLayout1Cells, 0);
            cells[0] = 1;
            if (!m_files.WriteAll(index, cells) || !m_files.WriteAll(data, {1, 0})) {
                *error = m_settings.storageDir + ": cannot create " + index;
                return false;
            }
        }
    }
    return true;
}

bool SimInstrument::IsPresent() const
{
    std::lock_guard lock(m_mutex);
    return m_powered && m_plugged;
}

bool SimInstrument::IsPoweredOn() const
{
    std::lock_guard lock(m_mutex);
    return m_powered;
}

// Clears what a power cycle loses: written registers, latched counts, the last frame, blanking,
// the listing and the open file. The files, sensor id, device tag, faults, frame number and
// real-time log state are kept.
void SimInstrument::ResetVolatileState()
{
    m_writeBank.fill(0);
    m_counts.fill(0);
    m_capture = {};
    m_hasFrame = false;
    m_blanked = false;
    m_listing.clear();
    m_listingPos = 0;
    m_files.CloseFile();
}

// Only the off-to-on transition resets state, so a repeated PowerOn keeps the registers.
void SimInstrument::PowerOn()
{
    std::lock_guard lock(m_mutex);
    if (!m_powered) {
        m_powered = true;
        ResetVolatileState();
    }
}

// Pulling the cable drops every host connection at once, and like a last disconnect it starts
// recording if Log.ini is armed.
void SimInstrument::Unplug()
{
    std::lock_guard lock(m_mutex);
    m_plugged = false;
    m_files.CloseFile();
    if (m_hostConnections > 0) {
        m_hostConnections = 0;
        StartRecording();
    }
}

void SimInstrument::Plug()
{
    std::lock_guard lock(m_mutex);
    m_plugged = true;
}

// The first connection ends real-time recording by setting m_recordingLog to 0; later connections
// only count.
void SimInstrument::HostConnected()
{
    std::lock_guard lock(m_mutex);
    if (m_hostConnections++ == 0 && m_recordingLog != 0) {
        RecordDueSamples();
        m_recordingLog = 0;
    }
}

// Extra disconnects are ignored. The last one closes the open file and listing, then starts
// recording if Log.ini is armed.
void SimInstrument::HostDisconnected()
{
    std::lock_guard lock(m_mutex);
    if (m_hostConnections == 0)
        return;
    if (--m_hostConnections == 0) {
        m_files.CloseFile();
        m_listing.clear();
        StartRecording();
    }
}

void SimInstrument::AddFault(const SimFault& fault)
{
    std::lock_guard lock(m_mutex);
    m_settings.faults.push_back(fault);
}

void SimInstrument::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    m_settings.faults.clear();
}

// Moves only a VirtualClock; with any other clock this just records whatever samples that clock
// makes due.
void SimInstrument::AdvanceClock(uint64_t ms)
{
    std::lock_guard lock(m_mutex);
    if (auto* virt = dynamic_cast<VirtualClock*>(m_clock.get()))
        virt->Advance(ms);
    RecordDueSamples();
}

void SimInstrument::SetLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(m_mutex);
    m_log = std::move(sink);
}

void SimInstrument::SetTestBlock(const SimTestBlock& block)
{
    std::lock_guard lock(m_mutex);
    m_settings.block = block;
    m_synth.SetBlock(block);
}

// Gives what the host last wrote, not the read-back value that ReadRegister may substitute.
uint8_t SimInstrument::WrittenRegister(uint16_t reg) const
{
    std::lock_guard lock(m_mutex);
    return m_writeBank[reg];
}

uint8_t SimInstrument::ReadRegister(uint16_t reg) const
{
    std::lock_guard lock(m_mutex);
    return ReadRegisterLocked(reg);
}

bool SimInstrument::ScreenBlanked() const
{
    std::lock_guard lock(m_mutex);
    return m_blanked;
}

uint8_t SimInstrument::SensorId() const
{
    std::lock_guard lock(m_mutex);
    return m_sensorId;
}

uint8_t SimInstrument::DeviceTag() const
{
    std::lock_guard lock(m_mutex);
    return m_deviceTag;
}

uint64_t SimInstrument::Exchanges() const
{
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

// ---- registers ----

uint8_t SimInstrument::ReadRegisterLocked(uint16_t reg) const
{
    // Order matters here: the variant probe, acquire status, gate results, register 85 and the
    // count latch override the written value, and every other register reads back what was
    // written.
    const auto& a = m_capture.a;
    const auto& b = m_capture.b;
    // The gate registers read back the results of the last capture.
    const auto in = [reg](uint16_t first, int bytes) { return reg >= first && reg < first + bytes; };
    if (reg == Reg::kVariantProbe)
        return m_settings.hardwareVariant; // the variant probe reads it back whatever was written
    // Status bits: 0 and 1 once a frame exists, 2 and 3 when gate A or gate B found a flank.
    // Example: a frame where only gate A found a flank reads 3 | 4 = 7.
    if (reg == Reg::kAcquire)
        return static_cast<uint8_t>((m_hasFrame ? 3 : 0) | (a.flankValid ? 4 : 0) | (b.flankValid ? 8 : 0));
    // When read, gate A's threshold, start and end registers give the last capture's amplitude,
    // flank time and peak time, one byte of the value per register, indexed by reg minus the first
    // register.
    if (in(Reg::kGateAThreshold, 2))
        return le::Byte(std::min<uint32_t>(a.amplitudeCode, 65535), reg - Reg::kGateAThreshold);
    if (in(Reg::kGateAStart, 3))
        return le::Byte(a.flankTicks, reg - Reg::kGateAStart);
    if (in(Reg::kGateAEnd, 3))
        return le::Byte(a.peakTicks, reg - Reg::kGateAEnd);
    if (in(Reg::kGateBThreshold, 2))
        return le::Byte(std::min<uint32_t>(b.amplitudeCode, 65535), reg - Reg::kGateBThreshold);
    if (in(Reg::kGateBStart, 3))
        return le::Byte(b.flankTicks, reg - Reg::kGateBStart);
    if (in(Reg::kGateBEnd, 3))
        return le::Byte(b.peakTicks, reg - Reg::kGateBEnd);
    if (reg == Reg::kCapability85)
        return m_settings.register85;
    // Count registers come from m_counts, which only LatchCounts fills, so they hold still between
    // latches.
    if (reg >= Reg::kCounts && reg <= Reg::kCountsEnd)
        return m_counts[reg];
    return m_writeBank[reg];
}

void SimInstrument::WriteRegisterLocked(uint16_t reg, uint8_t value)
{
    // The old value is kept so the latch fires only when the latch bit changes from 0 to 1, not
    // while it stays set.
    const uint8_t old = m_writeBank[reg];
    m_writeBank[reg] = value;
    // Every write of 1 triggers a capture, whatever the register held before.
    if (reg == Reg::kAcquire && value == 1)
        CaptureFrame(); // the acquisition trigger: 0 then 1
    if (reg == Reg::kControl && (value & Reg::kControlLatchCounts) != 0 &&
        (old & Reg::kControlLatchCounts) == 0)
        LatchCounts();
}

void SimInstrument::CaptureFrame()
{
    // Joins `bytes` consecutive written registers into one value, with the lowest address as the
    // least significant byte.
    const auto w = [this](uint16_t reg, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint32_t>(m_writeBank[static_cast<size_t>(reg + i)]) << (8 * i);
        return v;
    };
    SimFrameSynth::Setup s;
    s.rangeTicks = w(Reg::kRange, 3);
    s.delayTicks = w(Reg::kDelay, 2);
    // The gain register counts half decibels: 80 gives 40 dB.
    s.gainDb = m_writeBank[Reg::kGain] / 2.0;
    s.displayCode = m_writeBank[Reg::kDisplayMode];
    s.rejectCode = m_writeBank[Reg::kReject];
    s.a = {w(Reg::kGateAStart, 3), w(Reg::kGateAEnd, 3), m_writeBank[Reg::kGateAThreshold]};
    s.b = {w(Reg::kGateBStart, 2), w(Reg::kGateBEnd, 3), m_writeBank[Reg::kGateBThreshold]};
    // The frame number rises with each capture, so each frame draws fresh noise.
    m_capture = m_synth.Acquire(s, ++m_frameNumber);
    m_hasFrame = true;
}

void SimInstrument::LatchCounts()
{
    // Spreads each count over three consecutive count registers, least significant byte first.
    const auto put = [this](uint16_t reg, uint32_t v) {
        for (int i = 0; i < 3; ++i)
            m_counts[static_cast<size_t>(reg + i)] = le::Byte(v, i);
    };
    // The thickness count holds the plate's round trip in both families.
    put(Reg::kThicknessCount, m_capture.thicknessCount);
    put(Reg::kEchoCount1, m_capture.echoCount1);
    put(Reg::kEchoCount2, m_capture.echoCount2);
    put(Reg::kDelayedEchoCount, m_capture.delayedEchoCount);
}

// ---- packets ----

std::vector<uint8_t> SimInstrument::Reply(const uint8_t* req, size_t length) const
{
    // Replies echo the command in byte 0 and carry their own length in byte 1; the rest starts
    // zeroed.
    std::vector<uint8_t> r(length, 0);
    if (length > 0)
        r[0] = req[0];
    if (length > 1)
        r[1] = static_cast<uint8_t>(length);
    return r;
}

std::vector<uint8_t> SimInstrument::Fail(const uint8_t* req) const
{
    return {req[0]}; // a 1-byte reply: the request was refused
}

SimReply SimInstrument::Exchange(const uint8_t* request, size_t size)
{
    std::lock_guard lock(m_mutex);
    ++m_exchanges;
    SimReply reply;
    // Decided from the file open before handling, so a chunk Read or Write is masked according to
    // the file it targets.
    const bool maskPayload = IsLockFile(m_files.OpenName());
    // An absent instrument answers nothing, but the exchange is still counted and logged; faults
    // do not see it.
    if (!m_powered || !m_plugged) {
        if (m_log)
            m_log(LogLine(request, size, reply, maskPayload));
        return reply;
    }

    // Which faults hit this exchange.
    const int command = size > 0 ? request[0] : -1;
    const int sub = size > 2 && command == Byte(Cmd::FileSystem) ? request[2] : -1;
    std::vector<SimFault*> hits;
    bool notReady = false;
    // Each matching fault counts the exchange in seen and hits once seen passes after, until hits
    // reaches count. Example: after 2 and count 1 let exchanges 1 and 2 through and hit only the
    // third.
    for (auto& f : m_settings.faults) {
        if (f.kind == SimFaultKind::FailChunk)
            continue; // counted per chunk in HandleFile
        if ((f.command >= 0 && f.command != command) || (f.sub >= 0 && f.sub != sub))
            continue;
        ++f.seen;
        if (f.seen <= f.after || (f.count != 0 && f.hits >= f.count))
            continue;
        ++f.hits;
        if (f.kind == SimFaultKind::NotReady)
            notReady = true;
        else
            hits.push_back(&f);
    }
    // Unplug comes before any handling: the request is not carried out and nothing is answered.
    for (SimFault* f : hits) {
        if (f->kind == SimFaultKind::Unplug) {
            m_plugged = false;
            m_files.CloseFile();
            if (m_log)
                m_log(LogLine(request, size, reply, maskPayload));
            return reply;
        }
    }

    bool powerOff = false;
    reply.bytes = Handle(request, size, &powerOff);
    // NotReady changes only a well-formed frame-status reply, and only its status byte.
    if (notReady && command == Byte(Cmd::FrameStatus) && reply.bytes.size() == Packet::kFrameStatusReply)
        reply.bytes[2] = 0x01; // busy: no new frame yet
    reply.sent = true;
    for (SimFault* f : hits) {
        switch (f->kind) {
        case SimFaultKind::NoReply:
            reply.sent = false;
            break;
        // At least one byte is always kept: a 5-byte reply with value 10 becomes 1 byte, and value
        // 0 removes nothing.
        case SimFaultKind::ShortReply:
            reply.bytes.resize(
                std::max<size_t>(1, reply.bytes.size() - std::min<size_t>(f->value, reply.bytes.size())));
            break;
        // The padding is zeros, and the total never exceeds kMaxPacket.
        case SimFaultKind::LongReply:
            reply.bytes.resize(std::min(kMaxPacket, reply.bytes.size() + f->value), 0);
            break;
        // The delays of several faults add up.
        case SimFaultKind::Delay:
            reply.delayMs += f->value;
            break;
        default:
            break;
        }
    }
    // With NoReply the request was still carried out; only its bytes are dropped.
    if (!reply.sent)
        reply.bytes.clear();
    if (m_log)
        m_log(LogLine(request, size, reply, maskPayload));
    // Power-off takes effect after the reply is built and logged, so the host still gets its
    // answer.
    if (powerOff) {
        m_powered = false;
        ResetVolatileState();
    }
    return reply;
}

std::vector<uint8_t> SimInstrument::Handle(const uint8_t* req, size_t size, bool* powerOff)
{
    // An empty request fails with a 1-byte reply of 0, since there is no command byte to echo.
    static const uint8_t empty = 0;
    if (size == 0)
        return Fail(&empty);
    // Byte 1 must equal the request's own length; most commands then also check their exact size.
    if (size < 2 || size > kMaxPacket || req[1] != size)
        return Fail(req);
    const bool screenCommands = m_settings.firmwareVersion >= kFirmwareScreenCommands;
    std::vector<uint8_t> r;
    switch (static_cast<Cmd>(req[0])) {
    case Cmd::FrameStatus:
        if (size != 2)
            return Fail(req);
        r = Reply(req, Packet::kFrameStatusReply);
        r[2] = m_hasFrame ? 0x03 : 0x00;
        return r;
    case Cmd::AScanBlock: // block k of 40 samples
        // Eight blocks of 40 cover the 320 samples: block 3 holds samples 120 to 159.
        if (size != 3 || req[2] > 7)
            return Fail(req);
        r = Reply(req, Packet::kAScanBlockReply);
        std::copy_n(m_capture.samples.begin() + 40 * req[2], 40, r.begin() + 2);
        return r;
    case Cmd::ReadRegister:
        if (size != 5)
            return Fail(req);
        r = Reply(req, Packet::kRegisterReply);
        r[2] = req[2];
        r[3] = req[3];
        r[4] = ReadRegisterLocked(le::ReadU16(req + 2));
        return r;
    case Cmd::WriteRegister:
        if (size != 5)
            return Fail(req);
        WriteRegisterLocked(le::ReadU16(req + 2), req[4]);
        r = Reply(req, Packet::kRegisterReply);
        std::copy_n(req + 2, 3, r.begin() + 2);
        return r;
    case Cmd::FirmwareVersion:
        if (size != 2)
            return Fail(req);
        r = Reply(req, Packet::kFirmwareReply);
        le::WriteU16(r.data() + 2, m_settings.firmwareVersion);
        return r;
    case Cmd::PowerOff:
        if (size != 2)
            return Fail(req);
        *powerOff = true;
        return Reply(req, Packet::kPowerOffReply);
    case Cmd::Identify:
        if (size != 2)
            return Fail(req);
        r = Reply(req, Packet::kIdentifyReply);
        r[2] = m_settings.modelByte;
        return r;
    case Cmd::UnblankScreen:
    case Cmd::BlankScreen:
        if (size != 2 || !screenCommands)
            return Fail(req);
        // One case serves both commands, and the command byte picks the new state.
        m_blanked = req[0] == Byte(Cmd::BlankScreen);
        return Reply(req, Packet::kScreenReply);
    case Cmd::WriteSensorId:
        if (size != 3)
            return Fail(req);
        m_sensorId = req[2];
        return Reply(req, Packet::kWriteSensorIdReply);
    case Cmd::ReadSensorId:
        if (size != 2)
            return Fail(req);
        r = Reply(req, Packet::kReadSensorIdReply);
        r[2] = m_sensorId;
        return r;
    case Cmd::FileSystem:
        if (size < 3)
            return Fail(req);
        return HandleFile(req, size);
    default:
        return Fail(req);
    }
}

std::vector<uint8_t> SimInstrument::HandleFile(const uint8_t* req, size_t size)
{
    const uint8_t sub = req[2];
    std::string name;
    std::vector<uint8_t> r;
    // FailChunk faults count data chunks, not exchanges, and their after field is not used: chunks
    // are numbered from 1 after each OpenRead, OpenUpdate or Create. The first matching fault with
    // hits left wins.
    auto chunkFails = [this]() {
        ++m_chunkNumber;
        for (auto& f : m_settings.faults) {
            if (f.kind == SimFaultKind::FailChunk && f.value == m_chunkNumber &&
                (f.count == 0 || f.hits < f.count)) {
                ++f.hits;
                return true;
            }
        }
        return false;
    };
    switch (static_cast<Sub>(sub)) {
    case Sub::StartListing: {
        if (!NameOf(req, size, &name) || !SimFileStore::IsValidPattern(name))
            return Fail(req);
        m_listing.clear();
        m_listingPos = 0;
        for (const auto& n : m_files.List(name)) {
            // The listing stops at the first name that would push the total past 65535 bytes.
            if (m_listing.size() + n.size() + 1 > 0xFFFF)
                break; // the total travels as 16 bits
            m_listing.insert(m_listing.end(), n.begin(), n.end());
            m_listing.push_back('\n');
        }
        r = Reply(req, Packet::kListStartReply);
        le::WriteU16(r.data() + 2, static_cast<uint16_t>(m_listing.size()));
        return r;
    }
    case Sub::NextListPiece: {
        if (size != 3)
            return Fail(req);
        // Serves the listing in pieces of at most kMaxChunk bytes; once it is used up, replies
        // carry no data and are 2 bytes long.
        const size_t m = std::min(kMaxChunk, m_listing.size() - m_listingPos);
        r = Reply(req, m + 2);
        std::copy_n(m_listing.begin() + static_cast<std::ptrdiff_t>(m_listingPos), m, r.begin() + 2);
        m_listingPos += m;
        return r;
    }
    case Sub::OpenRead:
    case Sub::OpenUpdate: {
        int64_t fileSize = 0;
        // A missing file still opens, with size 0, as SimFileStore allows.
        if (!NameOf(req, size, &name) ||
            !m_files.OpenFile(
                name, sub == Byte(Sub::OpenRead) ? SimFileStore::Mode::Read : SimFileStore::Mode::Update,
                &fileSize))
            return Fail(req);
        m_chunkNumber = 0;
        r = Reply(req, Packet::kOpenReply);
        le::WriteU32(r.data() + 2, static_cast<uint32_t>(std::min<int64_t>(fileSize, INT32_MAX)));
        return r;
    }
    case Sub::Create: {
        int64_t fileSize = 0;
        if (!NameOf(req, size, &name) || !m_files.OpenFile(name, SimFileStore::Mode::Write, &fileSize))
            return Fail(req);
        m_chunkNumber = 0;
        return Reply(req, Packet::kCreateReply);
    }
    case Sub::Seek:
        // Seek refuses a negative offset or one past the end of the open file.
        if (size != 7 || !m_files.Seek(le::ReadI32(req + 3)))
            return Fail(req);
        return Reply(req, Packet::kSeekReply);
    case Sub::Read: {
        // Byte 3 is the byte count, at most kMaxChunk. A FailChunk hit refuses the read before the
        // file is touched, so the position does not move.
        if (size != 4 || req[3] > kMaxChunk || chunkFails())
            return Fail(req);
        std::vector<uint8_t> data;
        if (!m_files.ReadNext(req[3], &data))
            return Fail(req);
        r = Reply(req, data.size() + 2);
        std::copy(data.begin(), data.end(), r.begin() + 2);
        return r;
    }
    case Sub::Write:
        // The chunk data is everything after byte 2; Handle has ensured size is at least 3, so
        // size - 3 cannot wrap.
        if (size - 3 > kMaxChunk || chunkFails() || !m_files.WriteNext(req + 3, size - 3))
            return Fail(req);
        return Reply(req, Packet::kShortReply);
    case Sub::Close: // the open file or listing
        if (size != 3)
            return Fail(req);
        // Closing a file opened with Create may arm the real-time log, if that file is Log.ini.
        if (m_files.OpenMode() == SimFileStore::Mode::Write)
            ArmCheckAfterWrite(m_files.OpenName());
        m_files.CloseFile();
        // Close also ends any listing in progress.
        m_listing.clear();
        m_listingPos = 0;
        return Reply(req, Packet::kShortReply);
    case Sub::Delete:
        // Deleting a missing file succeeds, because Remove treats that as done.
        if (!NameOf(req, size, &name) || !SimFileStore::IsValidName(name) || !m_files.Remove(name))
            return Fail(req);
        return Reply(req, Packet::kShortReply);
    case Sub::Patch: { // copy the staging file into a file at an offset
        if (size != Packet::kPatchRequestLength)
            return Fail(req);
        const auto* field = req + 3;
        // The target name is a zero-terminated field of at most 14 bytes from byte 3; without a
        // zero in it the request fails.
        const auto* end = static_cast<const uint8_t*>(std::memchr(field, 0, 14));
        if (end == nullptr)
            return Fail(req);
        name.assign(reinterpret_cast<const char*>(field), static_cast<size_t>(end - field));
        const auto offset = le::ReadI32(req + 17);
        // The source is always the staging file, and Patch refuses a negative offset or one past
        // the target's end.
        if (!SimFileStore::IsValidName(name) || !m_files.Patch(kStagingFile, name, offset))
            return Fail(req);
        return Reply(req, Packet::kShortReply);
    }
    case Sub::TagDevice:
        if (size != 4)
            return Fail(req);
        m_deviceTag = req[3];
        return Reply(req, Packet::kShortReply);
    case Sub::PresencePing:
        if (size != 3)
            return Fail(req);
        return Reply(req, Packet::kPingReply);
    default:
        return Fail(req);
    }
}

// ---- real-time log recording ----

void SimInstrument::ArmCheckAfterWrite(const std::string& name)
{
    // Only Log.ini matters: when it has at least two bytes and starts with 1, the next recording
    // starts its log afresh.
    if (!SameName(name, kLogFile))
        return;
    m_files.CloseFile(); // flush before reading it back
    const auto data = m_files.ReadAll(kLogFile);
    if (data && data->size() >= 2 && (*data)[0] == 1)
        m_freshlyArmed = true; // the next recording starts the log anew
}

void SimInstrument::StartRecording()
{
    const auto data = m_files.ReadAll(kLogFile);
    // Recording needs Log.ini to start with 1 and to name a log from 1 to 30 in byte 1; anything
    // else leaves recording off. Log 7 is written to RTLOG07.dat.
    if (!data || data->size() < 2 || (*data)[0] != 1 || (*data)[1] < 1 || (*data)[1] > 30)
        return;
    m_recordingLog = (*data)[1];
    if (m_freshlyArmed) {
        char name[16];
        std::snprintf(name, sizeof name, "RTLOG%02d.dat", m_recordingLog);
        // A fresh log is emptied first, so its sample numbers start again at 1.
        m_files.WriteAll(name, {});
        m_freshlyArmed = false;
        // A freshly armed log gets its burst at once, so that it has a known length.
        if (m_settings.realTimeBurst > 0)
            AppendSamples(m_settings.realTimeBurst);
    }
    // The first periodic sample is due one interval from now.
    m_nextSampleMs = m_clock->NowMs() + m_settings.realTimeIntervalMs;
}

void SimInstrument::RecordDueSamples()
{
    if (m_recordingLog == 0 || m_hostConnections > 0)
        return;
    const uint64_t now = m_clock->NowMs();
    if (now < m_nextSampleMs)
        return;
    // One sample for each interval passed since the due time, capped. Example: interval 1000 ms,
    // due at 5000, now 7500: 2500 / 1000 + 1 = 3 samples, and the next is due at max(7500, 5000 +
    // 2000) + 1000 = 8500.
    const uint64_t due =
        std::min<uint64_t>((now - m_nextSampleMs) / m_settings.realTimeIntervalMs + 1, kMaxSamplesPerCatchUp);
    AppendSamples(due);
    m_nextSampleMs = std::max(now, m_nextSampleMs + (due - 1) * m_settings.realTimeIntervalMs) +
                     m_settings.realTimeIntervalMs;
}

void SimInstrument::AppendSamples(uint64_t count)
{
    char name[16];
    std::snprintf(name, sizeof name, "RTLOG%02d.dat", m_recordingLog);
    // Numbering continues from the 12-byte records already in the file: with 24 bytes present, the
    // first new sample is number 3.
    const int64_t existing = std::max<int64_t>(m_files.Size(name), 0);
    // Away from the host the instrument measures with its own set-up: the block at its reference gain.
    const SimTestBlock& b = m_settings.block;
    const double amplitude = std::min(b.backwallAmplitude, 200.0);
    std::vector<uint8_t> samples(count * 12);
    for (uint64_t i = 0; i < count; ++i) {
        const auto number = static_cast<int32_t>(existing / 12 + static_cast<int64_t>(i) + 1);
        // The gauge reads the plate to a hundredth, with a wobble of its last digit.
        const float thickness = amplitude >= SimFrameSynth::kDetectPercent
                                    ? static_cast<float>(b.thicknessMm + 0.01 * ((number % 3) - 1))
                                    : 0.0f;
        const float level = static_cast<float>(amplitude);
        uint8_t* p = samples.data() + i * 12;
        // Each record is the number, the thickness and the level, 4 bytes each in the host's byte
        // order.
        std::memcpy(p, &number, 4);
        std::memcpy(p + 4, &thickness, 4);
        std::memcpy(p + 8, &level, 4);
    }
    m_files.Append(name, samples.data(), samples.size());
}

// ---- log ----

bool SimInstrument::IsLockFile(const std::string& name) const
{
    // A replaced file is first staged under the host's staging name: that copy may be the lock file.
    return SameName(name, kLockFile) || SameName(name, kHostStagingCopy);
}

// Only while the lock file or its staging copy is open, request bytes from 3 on are masked for a
// Write and reply bytes from 2 on for a Read; the header bytes stay visible.
std::string SimInstrument::LogLine(const uint8_t* req, size_t size, const SimReply& reply,
                                   bool maskPayload) const
{
    // The lock file holds a password: neither what is written to it nor what is read from it is logged.
    const bool maskRequest =
        maskPayload && size > 2 && req[0] == Byte(Cmd::FileSystem) && req[2] == Byte(Sub::Write);
    const bool maskReply =
        maskPayload && size > 2 && req[0] == Byte(Cmd::FileSystem) && req[2] == Byte(Sub::Read);
    std::string line;
    char hex[4];
    for (size_t i = 0; i < size; ++i) {
        if (i > 0)
            line += ' ';
        if (maskRequest && i >= 3) {
            line += "**";
            continue;
        }
        std::snprintf(hex, sizeof hex, "%02X", req[i]);
        line += hex;
    }
    line += " => ";
    // A dropped reply is shown as none, without its delay.
    if (!reply.sent) {
        line += "none";
        return line;
    }
    for (size_t i = 0; i < reply.bytes.size(); ++i) {
        if (i > 0)
            line += ' ';
        if (maskReply && i >= 2) {
            line += "**";
            continue;
        }
        std::snprintf(hex, sizeof hex, "%02X", reply.bytes[i]);
        line += hex;
    }
    if (reply.delayMs > 0)
        line += " (after " + std::to_string(reply.delayMs) + " ms)";
    return line;
}

} // namespace torvo::sim
