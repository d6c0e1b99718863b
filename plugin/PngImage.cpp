/*
 * Builds a whole PNG file in memory. Each pixel word holds alpha in its top byte, then red, green
 * and blue. The pixels become unfiltered scanlines, which zlib compresses. The result is wrapped
 * after the PNG signature in IHDR, IDAT and IEND chunks, and PutChunk frames each chunk with its
 * length and CRC.
 */
#include "plugin/PngImage.h"

#include <zlib.h>

namespace torvo
{
namespace
{

void PutBigEndian(std::string& out, uint32_t v)
{
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// A chunk is the big-endian length of its data alone, then the four type bytes, then the data,
// then a CRC-32 over the type and data but not the length; `start` marks where the type begins.
void PutChunk(std::string& out, const char (&type)[5], const std::string& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    PutBigEndian(out, static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(out.size() - start))));
}

} // namespace

std::string EncodePng(const ReportImage& image)
{
    if (!image.IsValid())
        return {};
    // A single pixel with alpha below 0xFF switches the whole image to four channels.
    bool opaque = true;
    for (uint32_t p : image.pixels)
        opaque = opaque && (p >> 24) == 0xFF;
    const size_t channels = opaque ? 3 : 4;

    // Rows with filter type 0 (none): the deflate stream does well enough on A-scan pictures.
    const size_t width = static_cast<size_t>(image.width);
    std::string raw;
    // One filter byte plus the channel bytes per row: a 100×50 opaque image needs 50 × (1 + 300) =
    // 15050 raw bytes.
    raw.reserve(static_cast<size_t>(image.height) * (1 + width * channels));
    for (int y = 0; y < image.height; ++y) {
        // Every scanline must begin with its filter-type byte, here 0.
        raw += '\0';
        const uint32_t* row = image.pixels.data() + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x) {
            raw += static_cast<char>(row[x] >> 16);
            raw += static_cast<char>(row[x] >> 8);
            raw += static_cast<char>(row[x]);
            if (!opaque)
                raw += static_cast<char>(row[x] >> 24);
        }
    }
    // compressBound gives the worst-case output size, so compress2 always has room; on success it
    // rewrites packedSize with the real length, and the buffer is trimmed to that.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(image.width));
    PutBigEndian(header, static_cast<uint32_t>(image.height));
    header += static_cast<char>(8);              // bits per channel
    header += static_cast<char>(opaque ? 2 : 6); // colour type: RGB or RGBA
    header.append(3, '\0');                      // deflate, adaptive filtering, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    // IEND carries no data, so its chunk is a zero length, the type and the CRC of the type alone.
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace torvo
