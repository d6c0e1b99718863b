#include "sim/SimInstrument.h"

#include "platform/InstrumentProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
constexpr uint64_t kMaxSamplesPerCatchUp = 100000;

bool SameName(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void PutLe(std::vector<uint8_t>& v, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// A zero-terminated name filling the request from byte 3 to its last byte.
bool NameOf(const uint8_t* req, size_t size, std::string* name)
{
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

SimInstrument::SimInstrument(SimSettings settings, std::shared_ptr<SimClock> clock)
    : settings_(std::move(settings)), clock_(clock ? std::move(clock) : std::make_shared<VirtualClock>())
{
    synth_.SetBlock(settings_.block);
    sensorId_ = settings_.sensorId;
}

SimInstrument::~SimInstrument() = default;

bool SimInstrument::Start(std::string* error)
{
    std::lock_guard lock(mutex_);
    if (!files_.Open(settings_.storageDir, error))
        return false;
    if (!files_.Exists(kInitFile)) {
        // Metric, both logger cursors at the first cell, both loggers in layout 1.
        std::vector<uint8_t> init(20, 0);
        init[18] = 1;
        init[19] = 1;
        if (!files_.WriteAll(kInitFile, init)) {
            *error = settings_.storageDir + ": cannot create " + kInitFile;
            return false;
        }
    }
    return true;
}

bool SimInstrument::IsPresent() const
{
    std::lock_guard lock(mutex_);
    return powered_ && plugged_;
}

bool SimInstrument::IsPoweredOn() const
{
    std::lock_guard lock(mutex_);
    return powered_;
}

void SimInstrument::ResetVolatileState()
{
    writeBank_.fill(0);
    counts_.fill(0);
    capture_ = {};
    hasFrame_ = false;
    blanked_ = false;
    listing_.clear();
    listingPos_ = 0;
    files_.CloseFile();
}

void SimInstrument::PowerOn()
{
    std::lock_guard lock(mutex_);
    if (!powered_) {
        powered_ = true;
        ResetVolatileState();
    }
}

void SimInstrument::Unplug()
{
    std::lock_guard lock(mutex_);
    plugged_ = false;
    files_.CloseFile();
    if (hostConnections_ > 0) {
        hostConnections_ = 0;
        StartRecording();
    }
}

void SimInstrument::Plug()
{
    std::lock_guard lock(mutex_);
    plugged_ = true;
}

void SimInstrument::HostConnected()
{
    std::lock_guard lock(mutex_);
    if (hostConnections_++ == 0 && recordingLog_ != 0) {
        RecordDueSamples();
        recordingLog_ = 0;
    }
}

void SimInstrument::HostDisconnected()
{
    std::lock_guard lock(mutex_);
    if (hostConnections_ == 0)
        return;
    if (--hostConnections_ == 0) {
        files_.CloseFile();
        listing_.clear();
        StartRecording();
    }
}

void SimInstrument::AddFault(const SimFault& fault)
{
    std::lock_guard lock(mutex_);
    settings_.faults.push_back(fault);
}

void SimInstrument::ClearFaults()
{
    std::lock_guard lock(mutex_);
    settings_.faults.clear();
}

void SimInstrument::AdvanceClock(uint64_t ms)
{
    std::lock_guard lock(mutex_);
    if (auto* virt = dynamic_cast<VirtualClock*>(clock_.get()))
        virt->Advance(ms);
    RecordDueSamples();
}

void SimInstrument::SetLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(mutex_);
    log_ = std::move(sink);
}

void SimInstrument::SetTestBlock(const SimTestBlock& block)
{
    std::lock_guard lock(mutex_);
    settings_.block = block;
    synth_.SetBlock(block);
}

uint8_t SimInstrument::WrittenRegister(uint16_t reg) const
{
    std::lock_guard lock(mutex_);
    return writeBank_[reg];
}

uint8_t SimInstrument::ReadRegister(uint16_t reg) const
{
    std::lock_guard lock(mutex_);
    return ReadRegisterLocked(reg);
}

bool SimInstrument::ScreenBlanked() const
{
    std::lock_guard lock(mutex_);
    return blanked_;
}

uint8_t SimInstrument::SensorId() const
{
    std::lock_guard lock(mutex_);
    return sensorId_;
}

uint8_t SimInstrument::DeviceTag() const
{
    std::lock_guard lock(mutex_);
    return deviceTag_;
}

uint64_t SimInstrument::Exchanges() const
{
    std::lock_guard lock(mutex_);
    return exchanges_;
}

// ---- registers ----

uint8_t SimInstrument::ReadRegisterLocked(uint16_t reg) const
{
    const auto le = [](uint32_t v, int byte) { return static_cast<uint8_t>(v >> (8 * byte)); };
    const auto& a = capture_.a;
    const auto& b = capture_.b;
    // The gate registers read back the results of the last capture.
    const auto in = [reg](uint16_t first, int bytes) { return reg >= first && reg < first + bytes; };
    if (reg == Reg::kVariantProbe)
        return settings_.hardwareVariant; // the variant probe reads it back whatever was written
    if (reg == Reg::kAcquire)
        return static_cast<uint8_t>((hasFrame_ ? 3 : 0) | (a.flankValid ? 4 : 0) | (b.flankValid ? 8 : 0));
    if (in(Reg::kGateAThreshold, 2))
        return le(std::min<uint32_t>(a.amplitudeCode, 65535), reg - Reg::kGateAThreshold);
    if (in(Reg::kGateAStart, 3))
        return le(a.flankTicks, reg - Reg::kGateAStart);
    if (in(Reg::kGateAEnd, 3))
        return le(a.peakTicks, reg - Reg::kGateAEnd);
    if (in(Reg::kGateBThreshold, 2))
        return le(std::min<uint32_t>(b.amplitudeCode, 65535), reg - Reg::kGateBThreshold);
    if (in(Reg::kGateBStart, 3))
        return le(b.flankTicks, reg - Reg::kGateBStart);
    if (in(Reg::kGateBEnd, 3))
        return le(b.peakTicks, reg - Reg::kGateBEnd);
    if (reg == Reg::kCapability85)
        return settings_.register85;
    if (reg >= Reg::kCounts && reg <= Reg::kCountsEnd)
        return counts_[reg];
    return writeBank_[reg];
}

void SimInstrument::WriteRegisterLocked(uint16_t reg, uint8_t value)
{
    const uint8_t old = writeBank_[reg];
    writeBank_[reg] = value;
    if (reg == Reg::kAcquire && value == 1)
        CaptureFrame(); // the acquisition trigger: 0 then 1
    if (reg == Reg::kControl && (value & Reg::kControlLatchCounts) != 0 &&
        (old & Reg::kControlLatchCounts) == 0)
        LatchCounts();
}

void SimInstrument::CaptureFrame()
{
    const auto w = [this](uint16_t reg, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint32_t>(writeBank_[static_cast<size_t>(reg + i)]) << (8 * i);
        return v;
    };
    SimFrameSynth::Setup s;
    s.rangeTicks = w(Reg::kRange, 3);
    s.delayTicks = w(Reg::kDelay, 2);
    s.gainDb = writeBank_[Reg::kGain] / 2.0;
    s.displayCode = writeBank_[Reg::kDisplayMode];
    s.rejectCode = writeBank_[Reg::kReject];
    s.a = {w(Reg::kGateAStart, 3), w(Reg::kGateAEnd, 3), writeBank_[Reg::kGateAThreshold]};
    s.b = {w(Reg::kGateBStart, 2), w(Reg::kGateBEnd, 3), writeBank_[Reg::kGateBThreshold]};
    capture_ = synth_.Acquire(s, ++frameNumber_);
    hasFrame_ = true;
}

void SimInstrument::LatchCounts()
{
    const auto put = [this](uint16_t reg, uint32_t v) {
        for (int i = 0; i < 3; ++i)
            counts_[static_cast<size_t>(reg + i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The thickness count holds the plate's round trip in both families.
    put(Reg::kThicknessCount, capture_.thicknessCount);
    put(Reg::kEchoCount1, capture_.echoCount1);
    put(Reg::kEchoCount2, capture_.echoCount2);
    put(Reg::kDelayedEchoCount, capture_.delayedEchoCount);
}

// ---- packets ----

std::vector<uint8_t> SimInstrument::Reply(const uint8_t* req, size_t length) const
{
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
    std::lock_guard lock(mutex_);
    ++exchanges_;
    SimReply reply;
    const bool maskPayload = IsLockFile(files_.OpenName());
    if (!powered_ || !plugged_) {
        if (log_)
            log_(LogLine(request, size, reply, maskPayload));
        return reply;
    }

    // Which faults hit this exchange.
    const int command = size > 0 ? request[0] : -1;
    const int sub = size > 2 && command == Byte(Cmd::FileSystem) ? request[2] : -1;
    std::vector<SimFault*> hits;
    bool notReady = false;
    for (auto& f : settings_.faults) {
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
    for (SimFault* f : hits) {
        if (f->kind == SimFaultKind::Unplug) {
            plugged_ = false;
            files_.CloseFile();
            if (log_)
                log_(LogLine(request, size, reply, maskPayload));
            return reply;
        }
    }

    bool powerOff = false;
    reply.bytes = Handle(request, size, &powerOff);
    if (notReady && command == Byte(Cmd::FrameStatus) && reply.bytes.size() == Packet::kFrameStatusReply)
        reply.bytes[2] = 0x01; // busy: no new frame yet
    reply.sent = true;
    for (SimFault* f : hits) {
        switch (f->kind) {
        case SimFaultKind::NoReply:
            reply.sent = false;
            break;
        case SimFaultKind::ShortReply:
            reply.bytes.resize(
                std::max<size_t>(1, reply.bytes.size() - std::min<size_t>(f->value, reply.bytes.size())));
            break;
        case SimFaultKind::LongReply:
            reply.bytes.resize(std::min(kMaxPacket, reply.bytes.size() + f->value), 0);
            break;
        case SimFaultKind::Delay:
            reply.delayMs += f->value;
            break;
        default:
            break;
        }
    }
    if (!reply.sent)
        reply.bytes.clear();
    if (log_)
        log_(LogLine(request, size, reply, maskPayload));
    if (powerOff) {
        powered_ = false;
        ResetVolatileState();
    }
    return reply;
}

std::vector<uint8_t> SimInstrument::Handle(const uint8_t* req, size_t size, bool* powerOff)
{
    static const uint8_t empty = 0;
    if (size == 0)
        return Fail(&empty);
    if (size < 2 || size > kMaxPacket || req[1] != size)
        return Fail(req);
    const bool screenCommands = settings_.firmwareVersion >= kFirmwareScreenCommands;
    std::vector<uint8_t> r;
    switch (static_cast<Cmd>(req[0])) {
    case Cmd::FrameStatus:
        if (size != 2)
            return Fail(req);
        r = Reply(req, Packet::kFrameStatusReply);
        r[2] = hasFrame_ ? 0x03 : 0x00;
        return r;
    case Cmd::AScanBlock: // block k of 40 samples
        if (size != 3 || req[2] > 7)
            return Fail(req);
        r = Reply(req, Packet::kAScanBlockReply);
        std::copy_n(capture_.samples.begin() + 40 * req[2], 40, r.begin() + 2);
        return r;
    case Cmd::ReadRegister:
        if (size != 5)
            return Fail(req);
        r = Reply(req, Packet::kRegisterReply);
        r[2] = req[2];
        r[3] = req[3];
        r[4] = ReadRegisterLocked(static_cast<uint16_t>(GetLe(req + 2, 2)));
        return r;
    case Cmd::WriteRegister:
        if (size != 5)
            return Fail(req);
        WriteRegisterLocked(static_cast<uint16_t>(GetLe(req + 2, 2)), req[4]);
        r = Reply(req, Packet::kRegisterReply);
        std::copy_n(req + 2, 3, r.begin() + 2);
        return r;
    case Cmd::FirmwareVersion:
        if (size != 2)
            return Fail(req);
        r = Reply(req, Packet::kFirmwareReply);
        PutLe(r, 2, settings_.firmwareVersion, 2);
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
        r[2] = settings_.modelByte;
        return r;
    case Cmd::UnblankScreen:
    case Cmd::BlankScreen:
        if (size != 2 || !screenCommands)
            return Fail(req);
        blanked_ = req[0] == Byte(Cmd::BlankScreen);
        return Reply(req, Packet::kScreenReply);
    case Cmd::WriteSensorId:
        if (size != 3)
            return Fail(req);
        sensorId_ = req[2];
        return Reply(req, Packet::kWriteSensorIdReply);
    case Cmd::ReadSensorId:
        if (size != 2)
            return Fail(req);
        r = Reply(req, Packet::kReadSensorIdReply);
        r[2] = sensorId_;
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
    auto chunkFails = [this]() {
        ++chunkNumber_;
        for (auto& f : settings_.faults) {
            if (f.kind == SimFaultKind::FailChunk && f.value == chunkNumber_ &&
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
        listing_.clear();
        listingPos_ = 0;
        for (const auto& n : files_.List(name)) {
            if (listing_.size() + n.size() + 1 > 0xFFFF)
                break; // the total travels as 16 bits
            listing_.insert(listing_.end(), n.begin(), n.end());
            listing_.push_back('\n');
        }
        r = Reply(req, Packet::kListStartReply);
        PutLe(r, 2, static_cast<uint32_t>(listing_.size()), 2);
        return r;
    }
    case Sub::NextListPiece: {
        if (size != 3)
            return Fail(req);
        const size_t m = std::min(kMaxChunk, listing_.size() - listingPos_);
        r = Reply(req, m + 2);
        std::copy_n(listing_.begin() + static_cast<std::ptrdiff_t>(listingPos_), m, r.begin() + 2);
        listingPos_ += m;
        return r;
    }
    case Sub::OpenRead:
    case Sub::OpenUpdate: {
        int64_t fileSize = 0;
        if (!NameOf(req, size, &name) ||
            !files_.OpenFile(
                name, sub == Byte(Sub::OpenRead) ? SimFileStore::Mode::Read : SimFileStore::Mode::Update,
                &fileSize))
            return Fail(req);
        chunkNumber_ = 0;
        r = Reply(req, Packet::kOpenReply);
        PutLe(r, 2, static_cast<uint32_t>(std::min<int64_t>(fileSize, INT32_MAX)), 4);
        return r;
    }
    case Sub::Create: {
        int64_t fileSize = 0;
        if (!NameOf(req, size, &name) || !files_.OpenFile(name, SimFileStore::Mode::Write, &fileSize))
            return Fail(req);
        chunkNumber_ = 0;
        return Reply(req, Packet::kCreateReply);
    }
    case Sub::Seek:
        if (size != 7 || !files_.Seek(static_cast<int32_t>(GetLe(req + 3, 4))))
            return Fail(req);
        return Reply(req, Packet::kSeekReply);
    case Sub::Read: {
        if (size != 4 || req[3] > kMaxChunk || chunkFails())
            return Fail(req);
        std::vector<uint8_t> data;
        if (!files_.ReadNext(req[3], &data))
            return Fail(req);
        r = Reply(req, data.size() + 2);
        std::copy(data.begin(), data.end(), r.begin() + 2);
        return r;
    }
    case Sub::Write:
        if (size - 3 > kMaxChunk || chunkFails() || !files_.WriteNext(req + 3, size - 3))
            return Fail(req);
        return Reply(req, Packet::kShortReply);
    case Sub::Close: // the open file or listing
        if (size != 3)
            return Fail(req);
        if (files_.OpenMode() == SimFileStore::Mode::Write)
            ArmCheckAfterWrite(files_.OpenName());
        files_.CloseFile();
        listing_.clear();
        listingPos_ = 0;
        return Reply(req, Packet::kShortReply);
    case Sub::Delete:
        if (!NameOf(req, size, &name) || !SimFileStore::IsValidName(name) || !files_.Remove(name))
            return Fail(req);
        return Reply(req, Packet::kShortReply);
    case Sub::Patch: { // copy the staging file into a file at an offset
        if (size != Packet::kPatchRequestLength)
            return Fail(req);
        const auto* field = req + 3;
        const auto* end = static_cast<const uint8_t*>(std::memchr(field, 0, 14));
        if (end == nullptr)
            return Fail(req);
        name.assign(reinterpret_cast<const char*>(field), static_cast<size_t>(end - field));
        const auto offset = static_cast<int32_t>(GetLe(req + 17, 4));
        if (!SimFileStore::IsValidName(name) || !files_.Patch(kStagingFile, name, offset))
            return Fail(req);
        return Reply(req, Packet::kShortReply);
    }
    case Sub::TagDevice:
        if (size != 4)
            return Fail(req);
        deviceTag_ = req[3];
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
    if (!SameName(name, kLogFile))
        return;
    files_.CloseFile(); // flush before reading it back
    const auto data = files_.ReadAll(kLogFile);
    if (data && data->size() >= 2 && (*data)[0] == 1)
        freshlyArmed_ = true; // the next recording starts the log anew
}

void SimInstrument::StartRecording()
{
    const auto data = files_.ReadAll(kLogFile);
    if (!data || data->size() < 2 || (*data)[0] != 1 || (*data)[1] < 1 || (*data)[1] > 30)
        return;
    recordingLog_ = (*data)[1];
    if (freshlyArmed_) {
        char name[16];
        std::snprintf(name, sizeof name, "RTLOG%02d.dat", recordingLog_);
        files_.WriteAll(name, {});
        freshlyArmed_ = false;
        // A freshly armed log gets its burst at once, so that it has a known length.
        if (settings_.realTimeBurst > 0)
            AppendSamples(settings_.realTimeBurst);
    }
    nextSampleMs_ = clock_->NowMs() + settings_.realTimeIntervalMs;
}

void SimInstrument::RecordDueSamples()
{
    if (recordingLog_ == 0 || hostConnections_ > 0)
        return;
    const uint64_t now = clock_->NowMs();
    if (now < nextSampleMs_)
        return;
    const uint64_t due =
        std::min<uint64_t>((now - nextSampleMs_) / settings_.realTimeIntervalMs + 1, kMaxSamplesPerCatchUp);
    AppendSamples(due);
    nextSampleMs_ = std::max(now, nextSampleMs_ + (due - 1) * settings_.realTimeIntervalMs) +
                    settings_.realTimeIntervalMs;
}

void SimInstrument::AppendSamples(uint64_t count)
{
    char name[16];
    std::snprintf(name, sizeof name, "RTLOG%02d.dat", recordingLog_);
    const int64_t existing = std::max<int64_t>(files_.Size(name), 0);
    // Away from the host the instrument measures with its own set-up: the block at its reference gain.
    const SimTestBlock& b = settings_.block;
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
        std::memcpy(p, &number, 4);
        std::memcpy(p + 4, &thickness, 4);
        std::memcpy(p + 8, &level, 4);
    }
    files_.Append(name, samples.data(), samples.size());
}

// ---- log ----

bool SimInstrument::IsLockFile(const std::string& name) const
{
    return SameName(name, kLockFile);
}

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
