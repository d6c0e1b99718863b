#pragma once
// One member of a ZIP archive, read in place rather than unpacked: a first pass streams the whole
// member through the caller and checks its size and checksum, keeping restart points every few
// megabytes; afterwards any range is read by decrypting and inflating only from the nearest
// restart point before it. The member's raw bytes come from libzip, but the traditional PKWARE
// decryption and the inflating are done here, since libzip can seek in neither.
//
// A restart point holds what continuing there needs: the cipher's keys, the bit position inside
// the compressed stream at a block boundary, and the last 32 KB of output the next blocks may
// refer back to, kept compressed. At 2 MB apart, a 2 GB member keeps 1024 of them.
//
// The last read's place is kept: a read at or after it (the next point of a list, as a rule)
// goes on from there instead of from a restart point.
#include <zip.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZipMemberReader
{
  public:
    static constexpr uint64_t kDefaultSpacing = uint64_t(2) << 20;
    // Takes the member's next bytes, in order; false stops the pass.
    using Sink = std::function<bool(const uint8_t*, size_t)>;

    // The first pass inflates on a thread of its own and hands the output over in blocks; a
    // quarter megabyte each keeps the ring small beside the table of a large archive.
    static constexpr size_t kDefaultBlockSize = size_t(256) << 10;

    explicit ZipMemberReader(uint64_t spacing = kDefaultSpacing, size_t blockSize = kDefaultBlockSize);
    ~ZipMemberReader();
    ZipMemberReader(const ZipMemberReader&) = delete;
    ZipMemberReader& operator=(const ZipMemberReader&) = delete;

    // Reads member `index` of `archive` through `sink` from first to last byte, refusing one of
    // more than `limit` bytes. `archive` stays open and unchanged for as long as Read is used.
    // true; false with a reason in `why` (never the password), and nothing to Read; also false
    // when `sink` stopped it.
    bool Scan(zip_t* archive, zip_uint64_t index, const std::string& password, uint64_t limit,
              const Sink& sink, std::string* why);

    // Copies the member's bytes [offset, offset + n) to `out`. false when the range is not inside
    // the member, or the archive no longer holds the bytes the pass read.
    bool Read(uint64_t offset, uint8_t* out, size_t n) const;

    uint64_t Size() const { return m_size; }
    size_t RestartPoints() const { return m_points.size(); }
    void Clear();

  private:
    struct Keys {
        uint32_t k[3];
    };
    struct RestartPoint {
        uint64_t out = 0;            // member bytes before it
        uint64_t raw = 0;            // raw bytes before it, the encryption header included
        Keys keys{};                 // of the cipher before raw byte `raw`
        int bits = 0;                // of the byte before `raw` the inflater has not yet taken
        uint8_t partial = 0;         // that byte, decrypted
        std::vector<uint8_t> window; // the output before `out` the next blocks may refer to, deflated
        uint32_t windowSize = 0;     // inflated
    };
    class Decoder;
    struct OutputRing;
    struct ReadCursor;
    // The inflating side of the first pass: fills the ring's blocks and takes the restart points.
    bool Produce(Decoder& decoder, OutputRing& ring, uint64_t limit, uint64_t* total, std::string* why);

    uint64_t m_spacing;
    size_t m_blockSize; // at least the window, so that a window spans two blocks at most
    zip_t* m_archive = nullptr;
    zip_uint64_t m_index = 0;
    bool m_encrypted = false, m_deflated = false;
    uint64_t m_size = 0, m_rawSize = 0;
    std::vector<RestartPoint> m_points;
    mutable std::mutex m_readMutex;
    mutable std::unique_ptr<ReadCursor> m_cursor; // where the last read left off
};
