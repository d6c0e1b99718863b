#include "plugin/ZipMemberReader.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

constexpr size_t kWindowSize = 32768;    // the farthest back a deflate block may refer
constexpr size_t kHeaderSize = 12;       // the encryption header before an encrypted member's data
constexpr size_t kChunk = 256 * 1024;    // raw bytes read at once by the first pass
constexpr size_t kReadChunk = 16 * 1024; // and by a read, which wants few past its range
constexpr size_t kReadOutput = 64 * 1024;
constexpr size_t kBlocks = 4; // in the ring between the first pass's threads

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using RawFile = std::unique_ptr<zip_file_t, FileCloser>;

RawFile OpenRaw(zip_t* archive, zip_uint64_t index, uint64_t at, std::string* why)
{
    // Encrypted and compressed, exactly as stored: the only form libzip can seek in.
    RawFile file(zip_fopen_index(archive, index, ZIP_FL_ENCRYPTED));
    if (!file) {
        *why = zip_strerror(archive);
        return nullptr;
    }
    if (at > 0 && zip_fseek(file.get(), zip_int64_t(at), SEEK_SET) != 0) {
        *why = zip_file_strerror(file.get());
        return nullptr;
    }
    return file;
}

} // namespace

struct ZipMemberReader::OutputRing {
    std::mutex mutex;
    std::condition_variable changed;
    const size_t blockSize;
    // Each made when first filled (a small member fills one), and left uninitialised: the
    // inflating thread's writes are the first touch of the pages.
    std::unique_ptr<uint8_t[]> blocks[kBlocks];
    size_t sizes[kBlocks] = {};
    uint64_t filled = 0, consumed = 0; // blocks
    bool finished = false;             // no more blocks follow
    bool stopped = false;              // the caller wants no more
    explicit OutputRing(size_t size) : blockSize(size) {}
};

// The raw member from a restart point on: read in chunks, decrypted, and inflated or copied.
class ZipMemberReader::Decoder
{
  public:
    enum Status { kMore, kEnd, kFailed };

    Decoder(const ZipMemberReader& member, size_t chunk)
        : m_member(member), m_in(std::make_unique_for_overwrite<uint8_t[]>(chunk)), m_chunk(chunk)
    {
    }
    ~Decoder()
    {
        if (m_inflating)
            inflateEnd(&m_z);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool Start(const RestartPoint& point, std::string* why)
    {
        m_file = OpenRaw(m_member.m_archive, m_member.m_index, point.raw, why);
        if (!m_file)
            return false;
        m_rawPos = point.raw;
        m_keys = m_chunkKeys = point.keys;
        m_previousByte = point.partial;
        if (!m_member.m_deflated)
            return true;
        m_inflating = inflateInit2(&m_z, -MAX_WBITS) == Z_OK;
        if (!m_inflating) {
            *why = "out of memory";
            return false;
        }
        uint8_t window[kWindowSize];
        uLongf windowSize = sizeof window;
        if (point.windowSize > 0 &&
            (uncompress(window, &windowSize, point.window.data(), uLong(point.window.size())) != Z_OK ||
             windowSize != point.windowSize)) {
            *why = "cannot resume the compressed data";
            return false;
        }
        if ((point.bits > 0 && inflatePrime(&m_z, point.bits, point.partial >> (8 - point.bits)) != Z_OK) ||
            (point.windowSize > 0 && inflateSetDictionary(&m_z, window, uInt(windowSize)) != Z_OK)) {
            *why = "cannot resume the compressed data";
            return false;
        }
        return true;
    }

    // The next output into [out, out + capacity). With `toBlocks`, inflating pauses at each
    // block boundary so that a restart point can be taken there.
    Status Next(uint8_t* out, size_t capacity, bool toBlocks, size_t* produced, std::string* why)
    {
        *produced = 0;
        if (m_z.avail_in == 0 && !Fill(why))
            return kFailed;
        if (!m_member.m_deflated) {
            if (m_z.avail_in == 0)
                return kEnd;
            const size_t n = std::min<size_t>(capacity, m_z.avail_in);
            std::memcpy(out, m_z.next_in, n);
            m_z.next_in += n;
            m_z.avail_in -= uInt(n);
            *produced = n;
            return kMore;
        }
        m_z.next_out = out;
        m_z.avail_out = uInt(capacity);
        const int result = inflate(&m_z, toBlocks ? Z_BLOCK : Z_NO_FLUSH);
        *produced = capacity - m_z.avail_out;
        switch (result) {
        case Z_STREAM_END:
            return kEnd;
        case Z_OK:
            return kMore;
        case Z_BUF_ERROR:
            if (m_rawPos < m_member.m_rawSize || m_z.avail_in > 0)
                return kMore;
            *why = "the compressed data ends early";
            return kFailed;
        case Z_MEM_ERROR:
            *why = "out of memory";
            return kFailed;
        default:
            *why = "the compressed data is damaged";
            return kFailed;
        }
    }

    // Whether the output so far ends where a restart point may be taken.
    bool AtBoundary() const
    {
        return !m_member.m_deflated || ((m_z.data_type & 128) && !(m_z.data_type & 64));
    }

    // A restart point at the current position; its `out` and `window` are the caller's.
    RestartPoint Mark() const
    {
        RestartPoint point;
        const uint8_t* const in = m_in.get();
        const auto taken = size_t(m_z.next_in - in);
        point.raw = m_rawPos - m_z.avail_in;
        point.keys = m_chunkKeys;
        if (m_member.m_encrypted)
            for (size_t i = 0; i < taken; ++i)
                Update(point.keys, in[i]);
        point.bits = m_member.m_deflated ? m_z.data_type & 7 : 0;
        if (point.bits > 0)
            point.partial = taken > 0 ? in[taken - 1] : m_previousByte;
        return point;
    }

    static Keys KeysOf(const std::string& password)
    {
        Keys keys{{305419896u, 591751049u, 878082192u}};
        for (const char c : password)
            Update(keys, uint8_t(c));
        return keys;
    }
    static uint8_t Decrypt(Keys& keys, uint8_t c)
    {
        const uint32_t t = (keys.k[2] | 2) & 0xffff;
        const auto plain = uint8_t(c ^ uint8_t((t * (t ^ 1)) >> 8));
        Update(keys, plain);
        return plain;
    }

  private:
    static uint32_t Crc(uint32_t crc, uint8_t b)
    {
        static const z_crc_t* const table = get_crc_table();
        return uint32_t(table[(crc ^ b) & 0xff]) ^ (crc >> 8);
    }
    static void Update(Keys& keys, uint8_t plain)
    {
        keys.k[0] = Crc(keys.k[0], plain);
        keys.k[1] = (keys.k[1] + (keys.k[0] & 0xff)) * 134775813u + 1;
        keys.k[2] = Crc(keys.k[2], uint8_t(keys.k[1] >> 24));
    }

    // Reads and decrypts the next chunk once the last is used up; at the member's end it leaves
    // the input empty.
    bool Fill(std::string* why)
    {
        const uint64_t left = m_member.m_rawSize - m_rawPos;
        if (left == 0)
            return true;
        uint8_t* const in = m_in.get();
        if (m_rawPos > 0 && m_z.next_in != nullptr)
            m_previousByte = in[m_z.next_in - in - 1];
        const zip_int64_t n = zip_fread(m_file.get(), in, size_t(std::min<uint64_t>(left, m_chunk)));
        if (n < 0) {
            *why = zip_file_strerror(m_file.get());
            return false;
        }
        if (n == 0) {
            *why = "the archive ends inside the member";
            return false;
        }
        m_chunkKeys = m_keys;
        if (m_member.m_encrypted)
            for (zip_int64_t i = 0; i < n; ++i)
                in[i] = Decrypt(m_keys, in[i]);
        m_rawPos += uint64_t(n);
        m_z.next_in = in;
        m_z.avail_in = uInt(n);
        return true;
    }

    const ZipMemberReader& m_member;
    RawFile m_file;
    z_stream m_z{};
    bool m_inflating = false;
    uint64_t m_rawPos = 0;
    Keys m_keys{}, m_chunkKeys{}; // after the chunk in `m_in`, and before it
    uint8_t m_previousByte = 0;   // the last of the chunk before, decrypted
    std::unique_ptr<uint8_t[]> m_in;
    size_t m_chunk;
};

struct ZipMemberReader::ReadCursor {
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<uint8_t[]> output = std::make_unique_for_overwrite<uint8_t[]>(kReadOutput);
    uint64_t outputAt = 0; // the member offset of output[0]
    size_t filled = 0;     // bytes of `output` that hold member bytes
    bool ended = false;    // the decoder is at the member's end
};

ZipMemberReader::ZipMemberReader(uint64_t spacing, size_t blockSize)
    : m_spacing(spacing), m_blockSize(std::max<size_t>(blockSize, 32768))
{
}

ZipMemberReader::~ZipMemberReader() = default;

void ZipMemberReader::Clear()
{
    {
        std::lock_guard lock(m_readMutex);
        m_cursor.reset();
    }
    m_archive = nullptr;
    m_size = m_rawSize = 0;
    std::vector<RestartPoint>().swap(m_points);
}

bool ZipMemberReader::Scan(zip_t* archive, zip_uint64_t index, const std::string& password, uint64_t limit,
                           const Sink& sink, std::string* why)
{
    Clear();
    const auto fail = [this, why](const char* reason) {
        Clear();
        if (reason)
            *why = reason;
        return false;
    };
    zip_stat_t stat;
    zip_stat_init(&stat);
    constexpr zip_uint64_t kNeeded =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & kNeeded) != kNeeded)
        return fail("the archive's directory is damaged");
    if ((stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) ||
        (stat.encryption_method != ZIP_EM_NONE && stat.encryption_method != ZIP_EM_TRAD_PKWARE))
        return fail("a member is stored in a way this reader does not know");
    if (stat.size > limit)
        return fail("a member is larger than a logger file can be");
    m_encrypted = stat.encryption_method == ZIP_EM_TRAD_PKWARE;
    m_deflated = stat.comp_method == ZIP_CM_DEFLATE;
    const uint64_t header = m_encrypted ? kHeaderSize : 0;
    if (stat.comp_size < header || (!m_deflated && stat.comp_size != stat.size + header))
        return fail("the archive's directory is damaged");
    if (m_encrypted && password.empty())
        return fail("a member needs a password");
    m_archive = archive;
    m_index = index;
    m_rawSize = stat.comp_size;

    RestartPoint start;
    start.raw = header;
    if (m_encrypted) {
        // The header's last byte repeats the checksum's top byte, or with some writers the
        // modification time's; anything else is another password.
        RawFile raw = OpenRaw(archive, index, 0, why);
        uint8_t bytes[kHeaderSize];
        if (!raw)
            return fail(nullptr);
        if (zip_fread(raw.get(), bytes, kHeaderSize) != zip_int64_t(kHeaderSize))
            return fail("the archive ends inside the member");
        start.keys = Decoder::KeysOf(password);
        for (uint8_t& b : bytes)
            b = Decoder::Decrypt(start.keys, b);
        bool matches = bytes[kHeaderSize - 1] == uint8_t(stat.crc >> 24);
        std::tm local{};
        if (!matches && (stat.valid & ZIP_STAT_MTIME) && localtime_r(&stat.mtime, &local))
            matches = bytes[kHeaderSize - 1] == uint8_t((local.tm_hour << 3) | (local.tm_min >> 3));
        if (!matches)
            return fail("wrong password");
    }

    // A small member is read in one chunk of its size.
    auto decoder = std::make_unique<Decoder>(*this, size_t(std::clamp<uint64_t>(m_rawSize, 1, kChunk)));
    if (!decoder->Start(start, why))
        return fail(nullptr);
    m_points.push_back(std::move(start));

    // Inflating runs on a thread of its own while this one checks the output and hands it on:
    // the sink stays on the caller's thread, since its progress reports may repaint windows.
    // A small member needs no more than one block of its size.
    OutputRing ring(size_t(std::clamp<uint64_t>(stat.size, kWindowSize, m_blockSize)));
    bool produced = false;
    std::string failure;
    uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    {
        // A member the ring holds whole is inflated first, on this thread: the producer then
        // never waits for a block to be handed on, and a thread would only cost its start.
        const auto produce = [&] {
            produced = Produce(*decoder, ring, std::min<uint64_t>(limit, stat.size), &total, &failure);
        };
        std::jthread producer;
        if (stat.size < kBlocks * ring.blockSize)
            produce();
        else
            producer = std::jthread(produce);
        for (uint64_t b = 0;; ++b) {
            size_t size = 0;
            {
                std::unique_lock lock(ring.mutex);
                ring.changed.wait(lock, [&] { return ring.filled > b || ring.finished; });
                if (ring.filled <= b)
                    break;
                size = ring.sizes[b % kBlocks];
            }
            const uint8_t* block = ring.blocks[b % kBlocks].get();
            crc = crc32_z(crc, block, size);
            const bool goOn = sink(block, size);
            {
                std::lock_guard lock(ring.mutex);
                ring.consumed = b + 1;
                ring.stopped = !goOn;
            }
            ring.changed.notify_all();
            if (!goOn)
                break;
        }
    }
    if (ring.stopped)
        return fail("stopped before the end");
    if (!produced) {
        *why = failure;
        return fail(nullptr);
    }
    if (total != stat.size)
        return fail("the member holds less than its directory says");
    if (uint32_t(crc) != stat.crc)
        return fail("the member's data does not match its checksum");
    m_size = total;
    return true;
}

bool ZipMemberReader::Produce(Decoder& decoder, OutputRing& ring, uint64_t limit, uint64_t* total,
                              std::string* why)
{
    for (uint64_t b = 0;; ++b) {
        {
            // A block is filled again only once the caller is done with it.
            std::unique_lock lock(ring.mutex);
            ring.changed.wait(lock, [&] { return b < ring.consumed + kBlocks || ring.stopped; });
            if (ring.stopped)
                return false;
        }
        if (!ring.blocks[b % kBlocks])
            ring.blocks[b % kBlocks] = std::make_unique_for_overwrite<uint8_t[]>(ring.blockSize);
        uint8_t* const block = ring.blocks[b % kBlocks].get();
        size_t used = 0;
        Decoder::Status status = Decoder::kMore;
        while (used < ring.blockSize && status == Decoder::kMore) {
            size_t produced = 0;
            status = decoder.Next(block + used, ring.blockSize - used, true, &produced, why);
            used += produced;
            *total += produced;
            if (*total > limit) {
                *why = "the member holds more than its directory says";
                status = Decoder::kFailed;
            }
            if (status == Decoder::kMore && *total - m_points.back().out >= m_spacing &&
                decoder.AtBoundary()) {
                RestartPoint point = decoder.Mark();
                point.out = *total;
                if (m_deflated) {
                    // The window may begin in the block before, which stays untouched while this
                    // one fills, and is full.
                    const size_t fromBefore = b > 0 && used < kWindowSize ? kWindowSize - used : 0;
                    uint8_t window[kWindowSize];
                    const size_t fromThis = std::min(used, kWindowSize);
                    if (fromBefore > 0) // the first block has none before it
                        std::memcpy(window,
                                    ring.blocks[(b + kBlocks - 1) % kBlocks].get() + ring.blockSize -
                                        fromBefore,
                                    fromBefore);
                    std::memcpy(window + fromBefore, block + used - fromThis, fromThis);
                    point.windowSize = uint32_t(fromBefore + fromThis);
                    // Kept compressed: a large member keeps a thousand of them.
                    uLongf packed = compressBound(point.windowSize);
                    point.window.resize(packed);
                    if (compress2(point.window.data(), &packed, window, point.windowSize, 1) != Z_OK) {
                        *why = "out of memory";
                        status = Decoder::kFailed;
                        break;
                    }
                    point.window.resize(packed);
                    point.window.shrink_to_fit();
                }
                m_points.push_back(std::move(point));
            }
        }
        {
            std::lock_guard lock(ring.mutex);
            ring.sizes[b % kBlocks] = used;
            ring.filled = b + 1;
            ring.finished = status != Decoder::kMore;
        }
        ring.changed.notify_all();
        if (status != Decoder::kMore)
            return status == Decoder::kEnd;
    }
}

bool ZipMemberReader::Read(uint64_t offset, uint8_t* out, size_t n) const
{
    if (!m_archive || offset > m_size || n > m_size - offset)
        return false;
    if (n == 0)
        return true;
    // The last restart point at or before the range.
    const auto after = std::upper_bound(m_points.begin(), m_points.end(), offset,
                                        [](uint64_t at, const RestartPoint& p) { return at < p.out; });
    const RestartPoint* point = &*std::prev(after);
    // Stored in the clear, any byte is its own restart point.
    RestartPoint direct;
    if (!m_deflated && !m_encrypted) {
        direct.out = direct.raw = offset;
        point = &direct;
    }
    std::lock_guard lock(m_readMutex);
    if (!m_cursor)
        m_cursor = std::make_unique<ReadCursor>();
    ReadCursor& c = *m_cursor;
    // Going on from the last read is cheaper whenever it stopped at or before the range and not
    // before the restart point.
    if (!c.decoder || offset < c.outputAt || c.outputAt + c.filled < point->out) {
        std::string why;
        c.decoder = std::make_unique<Decoder>(*this, kReadChunk);
        if (!c.decoder->Start(*point, &why)) {
            c.decoder.reset();
            return false;
        }
        c.outputAt = point->out;
        c.filled = 0;
        c.ended = false;
    }
    size_t copied = 0;
    while (copied < n) {
        const uint64_t from = offset + copied;
        if (from < c.outputAt + c.filled) {
            const auto skip = size_t(from - c.outputAt);
            const size_t take = std::min(c.filled - skip, n - copied);
            std::memcpy(out + copied, c.output.get() + skip, take);
            copied += take;
            continue;
        }
        if (c.ended)
            break;
        c.outputAt += c.filled;
        c.filled = 0;
        std::string why;
        const Decoder::Status status = c.decoder->Next(c.output.get(), kReadOutput, false, &c.filled, &why);
        if (status == Decoder::kFailed) {
            c.decoder.reset();
            return false;
        }
        c.ended = status == Decoder::kEnd;
    }
    if (copied != n) {
        c.decoder.reset();
        return false;
    }
    return true;
}
