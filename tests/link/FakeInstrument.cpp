/*
 * Emulates the instrument behind the USB entry-point table. EntryPoints hands out static functions
 * that reach the one live FakeInstrument through g_fake, which the constructor sets and the
 * destructor clears. Each Write logs the request, numbers it as an exchange, picks a fault and
 * computes the reply at once through Handle, which passes 0xA0 requests on to HandleFile. The next
 * Read delivers that reply, altered by the fault. Every reply starts with the command byte and a
 * length byte counting the whole reply. Files live in a map keyed by upper-cased name, and each
 * entry keeps the spelling last stored so listings can show it.
 */
#include "FakeInstrument.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Set only by the constructor and cleared by the destructor, so the entry points serve whichever
// instance was built last; with none alive, Count reports 0 and Open fails.
FakeInstrument* g_fake = nullptr;

// Lowercase two-digit bytes joined by single spaces, e.g. {0x43, 5} gives "43 05"; the four-byte
// buffer holds a space, two digits and the terminator.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", bytes[i]);
        s += b;
    }
    return s;
}

// Case-insensitive listing filter with three forms: "*.*" matches everything, a pattern starting
// with '.' matches names ending in it (".tfd" matches "FILE_100.TFD"), and anything else must
// equal the whole name, so "*.zzz" matches only a file literally named that.
bool Matches(const std::string& pattern, const std::string& name)
{
    std::string p, n;
    for (char c : pattern)
        p += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char c : name)
        n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (p == "*.*")
        return true;
    if (!p.empty() && p[0] == '.')
        return n.size() >= p.size() && n.compare(n.size() - p.size(), p.size(), p) == 0;
    return p == n;
}
} // namespace

struct FakeInstrumentApi {
    static uint32_t Version() { return 1; }
    static uint32_t Count(const char*) { return g_fake ? static_cast<uint32_t>(g_fake->devices.size()) : 0; }
    static UsbHandle Open(uint32_t instance, const char*, const char*, uint32_t direction, uint32_t)
    {
        if (!g_fake || instance >= g_fake->devices.size() || g_fake->Unplugged())
            return kInvalidUsbHandle;
        // Direction 1 is the read pipe and also needs the instance's flag in devices; handles
        // encode instance and direction (instance 0 reading gives 0x101), though no other entry
        // point looks at them.
        if (direction == 1 && !g_fake->devices[instance])
            return kInvalidUsbHandle;
        ++g_fake->openPipes;
        return static_cast<UsbHandle>(0x100 + instance * 2 + direction);
    }
    static uint32_t Write(UsbHandle, const void* data, uint32_t length, uint32_t* sent, uint32_t)
    {
        FakeInstrument& f = *g_fake;
        const std::vector<uint8_t> req(static_cast<const uint8_t*>(data),
                                       static_cast<const uint8_t*>(data) + length);
        // An unplugged write still counts as an exchange and drops any pending reply, so the next
        // Read returns 0, and Unplugged stays true from unplugAt on.
        if (f.Unplugged()) {
            ++f.exchanges;
            f.m_haveReply = false;
            return 0;
        }
        // Exchanges are numbered from 0 in send order, and the faults map is keyed on this number.
        const size_t number = f.exchanges++;
        f.log.push_back(Hex(req));
        // The second byte must equal the whole request length, header included, e.g. 5 for "43 05
        // 0c 00 2a".
        if (length < 2 || req[1] != length)
            f.lengthByteMismatch = true;
        FakeInstrument::Fault fault = FakeInstrument::Fault::None;
        // A fault scheduled for this exchange number takes precedence over faultFor.
        if (auto it = f.faults.find(number); it != f.faults.end())
            fault = it->second;
        else if (f.faultFor)
            fault = f.faultFor(req);
        // Handle is not run, so registers and files stay untouched, though the request has already
        // been logged and counted.
        if (fault == FakeInstrument::Fault::WriteFails)
            return 0;
        // The reply is computed at write time, so any state change happens even when the fault
        // later withholds or alters the reply.
        f.m_pendingReply = f.Handle(req);
        f.m_haveReply = true;
        f.m_pendingFault = fault;
        if (sent)
            *sent = length;
        return 1;
    }
    static uint32_t Read(UsbHandle, void* data, uint32_t length, uint32_t* received, uint32_t)
    {
        FakeInstrument& f = *g_fake;
        if (!f.m_haveReply)
            return 0;
        // Each reply is delivered at most once; a second Read without a new Write returns 0.
        f.m_haveReply = false;
        std::vector<uint8_t> reply = f.m_pendingReply;
        switch (f.m_pendingFault) {
        case FakeInstrument::Fault::NoReply:
            return 0;
        case FakeInstrument::Fault::ShortReply:
            // Drops the last byte but never goes below one byte.
            reply.resize(reply.size() > 1 ? reply.size() - 1 : 1);
            break;
        case FakeInstrument::Fault::LongReply:
            reply.push_back(0xEE);
            break;
        default:
            break;
        }
        // Copies only what the buffer holds but reports the full reply size, so a caller can see a
        // reply that outgrew its buffer.
        std::memcpy(data, reply.data(), std::min<size_t>(length, reply.size()));
        *received = static_cast<uint32_t>(reply.size());
        return 1;
    }
    static uint32_t Close(UsbHandle)
    {
        if (g_fake)
            --g_fake->openPipes;
        return 1;
    }
};

FakeInstrument::FakeInstrument()
{
    g_fake = this;
}

FakeInstrument::~FakeInstrument()
{
    g_fake = nullptr;
}

UsbEntryPoints FakeInstrument::EntryPoints()
{
    UsbEntryPoints e;
    e.getDllVersion = &FakeInstrumentApi::Version;
    e.getDeviceCount = &FakeInstrumentApi::Count;
    e.open = &FakeInstrumentApi::Open;
    e.write = &FakeInstrumentApi::Write;
    e.read = &FakeInstrumentApi::Read;
    // Interrupt reads share Read, so they also consume the single pending reply.
    e.readInt = &FakeInstrumentApi::Read;
    e.close = &FakeInstrumentApi::Close;
    return e;
}

std::string FakeInstrument::Key(const std::string& name)
{
    std::string k;
    for (char c : name)
        k += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

void FakeInstrument::PutFile(const std::string& name, std::vector<uint8_t> data)
{
    // Replaces any file whose name differs only in case, and later listings show the new spelling.
    m_files[Key(name)] = Stored{name, std::move(data)};
}

std::optional<std::vector<uint8_t>> FakeInstrument::File(const std::string& name) const
{
    // Returns a copy; nullopt means an absent name, while an empty file gives an empty vector.
    auto it = m_files.find(Key(name));
    if (it == m_files.end())
        return std::nullopt;
    return it->second.data;
}

std::vector<std::string> FakeInstrument::FileNames() const
{
    std::vector<std::string> names;
    // In the order of the upper-cased keys, not of insertion.
    for (const auto& [k, f] : m_files)
        names.push_back(f.name);
    return names;
}

std::vector<uint8_t> FakeInstrument::Handle(const std::vector<uint8_t>& req)
{
    const uint8_t cmd = req[0];
    // Register addresses are 16-bit little-endian in bytes 2 and 3.
    auto reg = [&] { return static_cast<uint16_t>(req[2] | (req[3] << 8)); };
    switch (cmd) {
    case 0x41:
        return {cmd, 3, frameStatus};
    // Byte 2 picks a block of 40 samples: block 3 yields sample(120) to sample(159), and the
    // length byte 42 is 2 header bytes plus 40.
    case 0x28: {
        std::vector<uint8_t> r{cmd, 42};
        for (int i = 0; i < 40; ++i)
            r.push_back(sample(req[2] * 40 + i));
        return r;
    }
    case 0x42: {
        const uint16_t r = reg();
        uint8_t v = 0;
        // Lookup order: results, then variantAnswer for register 2 while its last write was 0,
        // then the last written value, else 0.
        if (auto it = results.find(r); it != results.end())
            v = it->second;
        else if (r == 2 && m_reg2Cleared)
            v = variantAnswer;
        else if (auto w = registers.find(r); w != registers.end())
            v = w->second;
        return {cmd, 5, req[2], req[3], v};
    }
    case 0x43:
        registers[reg()] = req[4];
        registerWrites.emplace_back(reg(), req[4]);
        // Only register 2 switches the variant answer, and any non-zero write turns it back off.
        if (reg() == 2)
            m_reg2Cleared = req[4] == 0;
        return {cmd, 5, req[2], req[3], req[4]};
    case 0x44:
        // Little-endian, so 317 (0x013D) goes out as 3d 01.
        return {cmd, 4, static_cast<uint8_t>(firmware & 0xFF), static_cast<uint8_t>(firmware >> 8)};
    case 0x46:
        return {cmd, 3, 0};
    case 0x49:
        return {cmd, 3, modelByte};
    case 0x4B:
    case 0x4C:
        return {cmd, 2};
    case 0x54:
        sensorId = req[2];
        return {cmd, 2};
    case 0x55:
        return {cmd, 3, sensorId};
    case 0xA0:
        return HandleFile(req);
    default:
        return {cmd};
    }
}

std::vector<uint8_t> FakeInstrument::HandleFile(const std::vector<uint8_t>& req)
{
    const uint8_t sub = req[2];
    // Names run from byte 3 up to a NUL. One open file and one position serve reads, writes and
    // seeks alike, and 32-bit values are little-endian.
    auto name = [&] { return std::string(reinterpret_cast<const char*>(req.data() + 3)); };
    auto le32 = [](int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        return std::vector<uint8_t>{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    };
    switch (sub) {
    case 0xA8: {
        // Each listing request restarts the piece reader; a set listing override replaces the
        // built text wholesale and so also ignores the pattern.
        m_listing.clear();
        m_listingAt = 0;
        for (const auto& [k, f] : m_files)
            if (Matches(name(), f.name))
                m_listing += f.name + "\n";
        if (listing)
            m_listing = *listing;
        return {0xA0, 4, uint8_t(m_listing.size()), uint8_t(m_listing.size() >> 8)};
    }
    case 0xA1: {
        std::vector<uint8_t> r{0xA0, 0};
        // Pieces of at most 50 bytes whose length byte stays 0, unlike other replies; 156 bytes
        // come as 50, 50, 50, 6, and after the end each further request returns an empty piece.
        const size_t m = std::min<size_t>(50, m_listing.size() - m_listingAt);
        r.insert(r.end(), m_listing.begin() + long(m_listingAt), m_listing.begin() + long(m_listingAt + m));
        m_listingAt += m;
        return r;
    }
    case 0xA3:
    case 0xB4: {
        m_openFile = Key(name());
        m_position = 0;
        // 0xB4 creates a missing file; 0xA3 reports size 0 for a missing name without creating it.
        if (sub == 0xB4 && !m_files.count(m_openFile))
            m_files[m_openFile] = Stored{name(), {}};
        int32_t size = m_files.count(m_openFile) ? int32_t(m_files[m_openFile].data.size()) : 0;
        // A size set with SetReportedSize overrides the real one, letting tests report sizes no
        // file has, such as -1.
        if (auto it = m_reportedSize.find(m_openFile); it != m_reportedSize.end())
            size = it->second;
        std::vector<uint8_t> r{0xA0, 6};
        auto s = le32(size);
        r.insert(r.end(), s.begin(), s.end());
        return r;
    }
    case 0xA2:
        m_openFile = Key(name());
        // Create always truncates, replacing both content and spelling.
        m_files[m_openFile] = Stored{name(), {}};
        m_position = 0;
        return {0xA0, 3, 0};
    case 0xB5:
        // Seek offset in bytes 3 to 6, e.g. 0e 06 00 00 is 1550.
        m_position = static_cast<size_t>(req[3] | (req[4] << 8) | (req[5] << 16) | (req[6] << 24));
        return {0xA0, 3, 0};
    case 0xA6: {
        std::vector<uint8_t> r{0xA0, 0};
        const auto& d = m_files[m_openFile].data;
        // Reads up to req[3] bytes from the position and returns no data at or past the end, so
        // 50, 50, 20 read a 120-byte file exactly.
        const size_t m = std::min<size_t>(req[3], d.size() > m_position ? d.size() - m_position : 0);
        r.insert(r.end(), d.begin() + long(m_position), d.begin() + long(m_position + m));
        m_position += m;
        return r;
    }
    case 0xA5: {
        auto& d = m_files[m_openFile].data;
        // Every byte after the 3-byte header is data; writing past the end grows the file and
        // zero-fills any gap.
        const size_t m = req.size() - 3;
        if (d.size() < m_position + m)
            d.resize(m_position + m);
        std::memcpy(d.data() + m_position, req.data() + 3, m);
        m_position += m;
        return {0xA0, 2};
    }
    case 0xA4:
        m_openFile.clear();
        return {0xA0, 2};
    case 0xA7:
        // Deleting an absent name still answers success.
        m_files.erase(Key(name()));
        return {0xA0, 2};
    case 0xB7: {
        const std::string target = Key(name());
        // Target name starts at byte 3 and the 32-bit offset at byte 17, leaving 14 bytes for the
        // name. The whole DLAPP.TMP staging file is copied into the target at that offset, growing
        // the target as needed; a missing staging file is created empty and copies nothing.
        const size_t off = static_cast<size_t>(req[17] | (req[18] << 8) | (req[19] << 16) | (req[20] << 24));
        const auto staging = m_files[Key("DLAPP.TMP")].data;
        auto& d = m_files[target].data;
        if (d.size() < off + staging.size())
            d.resize(off + staging.size());
        std::copy(staging.begin(), staging.end(), d.begin() + long(off));
        return {0xA0, 2};
    }
    case 0xB1:
        return {0xA0, 2};
    case 0xB2:
        return {0xA0, 4, 0, 0};
    default:
        return {0xA0};
    }
}
