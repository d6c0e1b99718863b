// mkdgs: compiles the DGS diagram and probe catalogue from its text source into the binary dgs.bin
// that the operating program reads beside its executable.
//
//   mkdgs -o OUTPUT SOURCE
//
// The output is little-endian: f32[14] sizes, f32[21] distances, f32[21] reference gains,
// f32[14][21] reflector gains, i16 probe count, then per probe i16 name length, the UTF-16LE name
// and eight f32 (frequency, diameter, delay path, correction, range code, delay velocity, material
// velocity, angle).
#include "platform/LittleEndian.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Counts fixed by the output format: the size axis has 14 entries and the distance axis 21, so the
// reflector table holds 14 × 21 gains.
constexpr size_t kSizes = 14;
constexpr size_t kDistances = 21;

// One probe line: the name as UTF-16 and its eight numbers in source order, which Encode writes
// unchanged.
struct Probe {
    std::u16string name;
    float values[8] = {};
};

// rows[i] holds the 21 gains of the i-th row line and rowSizes[i] the size that led it;
// ParseSource checks rowSizes against sizes, and Encode writes rows in file order.
struct Catalogue {
    std::vector<float> sizes, distances, reference;
    std::vector<float> rowSizes;
    std::vector<std::vector<float>> rows;
    std::vector<Probe> probes;
};

// Accepts a token only when all of it is one float. from_chars rejects a leading '+', so it is
// skipped first; trailing text such as "1.5x" or an out-of-range value fails.
bool ParseFloat(const std::string& token, float& out)
{
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last;
}

// Plain UTF-8 to UTF-16 for the probe names (they are ASCII in practice).
bool Utf8ToUtf16(const std::string& in, std::u16string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        uint32_t cp = 0;
        size_t extra = 0;
        // Only one- to three-byte sequences are accepted, so every code point fits one char16_t;
        // four-byte leads and stray continuation bytes return false.
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else {
            return false; // beyond the basic plane or not UTF-8
        }
        // All continuation bytes must lie inside the string, so a lone 0xC3 at the end fails here.
        if (i + extra >= in.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            // Each continuation adds six bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        out.push_back(static_cast<char16_t>(cp));
        i += extra + 1;
    }
    return true;
}

bool Fail(const std::string& where, int line, const std::string& what)
{
    std::fprintf(stderr, "mkdgs: %s:%d: %s\n", where.c_str(), line, what.c_str());
    return false;
}

// Consumes every remaining whitespace-separated token; the first non-number stops with false.
bool ReadNumbers(std::istringstream& in, std::vector<float>& out)
{
    std::string token;
    while (in >> token) {
        float v = 0;
        if (!ParseFloat(token, v))
            return false;
        out.push_back(v);
    }
    return true;
}

bool ParseSource(const std::string& path, Catalogue& cat)
{
    std::ifstream file(path);
    if (!file)
        return Fail(path, 0, "cannot be opened");
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        // Drops a trailing carriage return so files with CRLF endings parse the same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        // Blank lines and lines whose first non-blank character is '#' are skipped; a '#' later in
        // a line is not a comment and fails as a number.
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream in(line.substr(start));
        std::string keyword;
        in >> keyword;
        std::vector<float> numbers;
        if (keyword == "sizes" || keyword == "distances" || keyword == "reference" || keyword == "row") {
            if (!ReadNumbers(in, numbers))
                return Fail(path, number, "not a number");
            // sizes needs 14 numbers, row needs 22 (its size, then 21 gains), and distances and
            // reference need 21 each.
            const size_t want = keyword == "sizes" ? kSizes : keyword == "row" ? kDistances + 1 : kDistances;
            if (numbers.size() != want)
                return Fail(path, number, keyword + ": expected " + std::to_string(want) + " numbers");
            // A repeated sizes, distances or reference line replaces the earlier one, while each
            // row line adds a row.
            if (keyword == "sizes")
                cat.sizes = numbers;
            else if (keyword == "distances")
                cat.distances = numbers;
            else if (keyword == "reference")
                cat.reference = numbers;
            else {
                cat.rowSizes.push_back(numbers.front());
                cat.rows.emplace_back(numbers.begin() + 1, numbers.end());
            }
        } else if (keyword == "probe") {
            // The name is cut from the raw line rather than the token stream, so it may contain
            // spaces: probe "P 5" followed by eight numbers gives the name P 5.
            const std::string rest = line.substr(start + keyword.size());
            const size_t open = rest.find('"');
            const size_t close = open == std::string::npos ? open : rest.find('"', open + 1);
            if (close == std::string::npos)
                return Fail(path, number, "probe: the name must be quoted");
            Probe probe;
            // The name is written with an i16 length, so it must be 1 to 32767 UTF-16 units.
            if (!Utf8ToUtf16(rest.substr(open + 1, close - open - 1), probe.name) || probe.name.empty() ||
                probe.name.size() > 0x7FFF)
                return Fail(path, number, "probe: unusable name");
            std::istringstream values(rest.substr(close + 1));
            if (!ReadNumbers(values, numbers) || numbers.size() != 8)
                return Fail(path, number, "probe: expected 8 numbers after the name");
            std::copy(numbers.begin(), numbers.end(), probe.values);
            cat.probes.push_back(std::move(probe));
        } else {
            return Fail(path, number, "unknown keyword \"" + keyword + "\"");
        }
    }
    // These checks run after the whole file is read, so they report the last line's number.
    if (cat.sizes.empty() || cat.distances.empty() || cat.reference.empty())
        return Fail(path, number, "sizes, distances and reference are all needed");
    if (cat.rows.size() != kSizes)
        return Fail(path, number, "expected one row per size");
    // Both vectors hold 14 entries here. The comparison is exact on parsed floats, so 2 and 2.0
    // match but 2 and 2.5 do not.
    for (size_t i = 0; i < kSizes; ++i)
        if (cat.rowSizes[i] != cat.sizes[i])
            return Fail(path, number, "rows must follow the order of the sizes");
    if (cat.probes.empty() || cat.probes.size() > 0x7FFF)
        return Fail(path, number, "expected 1 to 32767 probes");
    return true;
}

// The fixed part is (14 + 21 + 21 + 14 × 21) × 4 = 1400 bytes. Then comes a two-byte count and,
// per probe, 2 + 2 × name length + 32 bytes, e.g. 38 for a two-letter name.
std::vector<uint8_t> Encode(const Catalogue& cat)
{
    std::vector<uint8_t> out;
    for (const auto* list : {&cat.sizes, &cat.distances, &cat.reference})
        for (float v : *list)
            le::AppendF32(out, v);
    for (const auto& row : cat.rows)
        for (float v : row)
            le::AppendF32(out, v);
    // ParseSource capped the probe count and name lengths at 0x7FFF, so these casts keep their
    // values.
    le::AppendU16(out, static_cast<uint16_t>(cat.probes.size()));
    for (const Probe& p : cat.probes) {
        le::AppendU16(out, static_cast<uint16_t>(p.name.size()));
        for (char16_t c : p.name)
            le::AppendU16(out, static_cast<uint16_t>(c));
        for (float v : p.values)
            le::AppendF32(out, v);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Misuse exits with 2, and parse or write errors exit with 1.
    if (argc != 4 || std::strcmp(argv[1], "-o") != 0) {
        std::fprintf(stderr, "usage: mkdgs -o OUTPUT SOURCE\n");
        return 2;
    }
    Catalogue cat;
    if (!ParseSource(argv[3], cat))
        return 1;
    const std::vector<uint8_t> bytes = Encode(cat);
    // The output is opened only after parsing succeeded, so a bad source leaves an existing file
    // untouched.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // A failed open leaves the stream failed and close reports a failed flush, so this one check
    // catches both.
    if (!out) {
        std::fprintf(stderr, "mkdgs: %s cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
