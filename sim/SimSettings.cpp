/*
 * Reads the simulator's text configuration into SimSettings, one "key = value" line at a time,
 * with '#' starting a comment. Numeric values are range-checked as they are stored. Reflector and
 * fault lines go through word-level parsers, and fault kinds come from a fixed name table.
 * ParseSimConfig applies every line to a copy and commits it only if all lines pass, so a bad file
 * leaves the settings untouched. Its error names the source and the 1-based line number.
 */
#include "sim/SimSettings.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace torvo::sim
{

namespace
{

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// from_chars rejects a leading '+', so one is skipped: "+2.5" reads as 2.5. "+-2" and a lone "+"
// keep it and fail. Bounds are inclusive, and inf or nan parse but are refused by the isfinite
// test.
bool ParseDouble(const std::string& text, double lo, double hi, double* out)
{
    // "2.5" whatever the locale: strtod would stop at the point under a German one.
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (text.empty() || ec != std::errc() || end != last || !std::isfinite(v) || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

bool ParseUnsigned(const std::string& text, uint64_t hi, uint64_t* out)
{
    // Signs are refused because strtoull would turn "-1" into the largest value.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 also makes a leading zero octal: "010" stores 8, not 10. An out-of-range number sets
    // ERANGE and is refused.
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0); // 0x.. allowed
    if (errno != 0 || end != text.c_str() + text.size() || v > hi)
        return false;
    *out = v;
    return true;
}

template <typename T> bool ParseInto(const std::string& text, uint64_t hi, T* out)
{
    uint64_t v = 0;
    if (!ParseUnsigned(text, hi, &v))
        return false;
    *out = static_cast<T>(v);
    return true;
}

// "noreply command=0x41 sub=0xA6 after=3 count=1 value=2"
bool ParseFault(const std::string& text, SimFault* fault, std::string* error)
{
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || !ParseSimFaultKind(word, &fault->kind)) {
        *error = "unknown fault kind '" + word + "'";
        return false;
    }
    // Kind-specific defaults come first, so a later field such as "value=3" or "command=0x44"
    // still overrides them.
    if (fault->kind == SimFaultKind::ShortReply || fault->kind == SimFaultKind::LongReply)
        fault->value = 1;
    if (fault->kind == SimFaultKind::NotReady)
        fault->command = 0x41;
    while (in >> word) {
        const auto eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string val = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        // A word without '=', or with an unknown key, leaves ok false, so it fails instead of
        // being ignored.
        bool ok = false;
        if (key == "command")
            ok = ParseInto(val, 255, &fault->command);
        else if (key == "sub")
            ok = ParseInto(val, 255, &fault->sub);
        else if (key == "after")
            ok = ParseInto(val, 0xFFFFFFFFu, &fault->after);
        else if (key == "count")
            ok = ParseInto(val, 0xFFFFFFFFu, &fault->count);
        else if (key == "value" || key == "ms" || key == "bytes" || key == "n")
            ok = ParseInto(val, 0xFFFFFFFFu, &fault->value);
        if (!ok) {
            *error = "bad fault field '" + word + "'";
            return false;
        }
    }
    // The check runs after all fields, so "chunk" with no n field is refused.
    if (fault->kind == SimFaultKind::FailChunk && fault->value == 0) {
        *error = "a chunk fault needs n=1 or more";
        return false;
    }
    return true;
}

} // namespace

bool ParseSimFaultKind(const std::string& word, SimFaultKind* kind)
{
    static const struct {
        const char* name;
        SimFaultKind kind;
    } table[] = {
        {"noreply", SimFaultKind::NoReply},   {"short", SimFaultKind::ShortReply},
        {"long", SimFaultKind::LongReply},    {"delay", SimFaultKind::Delay},
        {"chunk", SimFaultKind::FailChunk},   {"unplug", SimFaultKind::Unplug},
        {"notready", SimFaultKind::NotReady},
    };
    for (const auto& row : table) {
        // Matching is exact and case-sensitive: "NoReply" is unknown.
        if (word == row.name) {
            *kind = row.kind;
            return true;
        }
    }
    return false;
}

bool ApplySimConfigLine(const std::string& rawLine, SimSettings* s, bool* reflectorsReplaced,
                        std::string* error)
{
    std::string line = rawLine;
    // Any '#' cuts the line, so no value can contain one.
    if (const auto hash = line.find('#'); hash != std::string::npos)
        line.erase(hash);
    line = Trim(line);
    if (line.empty())
        return true;
    // The split is at the first '=' only, so a fault value keeps its own "after=3" style fields
    // intact.
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
        *error = "expected key = value";
        return false;
    }
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    SimTestBlock& b = s->block;
    double d = 0;
    bool ok = false;
    if (key == "model")
        ok = ParseInto(value, 255, &s->modelByte);
    else if (key == "firmware")
        ok = ParseInto(value, 65535, &s->firmwareVersion);
    else if (key == "variant")
        ok = ParseInto(value, 255, &s->hardwareVariant);
    else if (key == "register85")
        ok = ParseInto(value, 255, &s->register85);
    else if (key == "sensor_id")
        ok = ParseInto(value, 255, &s->sensorId);
    else if (key == "rtlog.interval_ms")
        ok = ParseInto(value, 86400000, &s->realTimeIntervalMs) && s->realTimeIntervalMs > 0;
    else if (key == "rtlog.samples")
        ok = ParseInto(value, 1000000, &s->realTimeBurst);
    else if (key == "block.thickness_mm")
        ok = ParseDouble(value, 0.1, 1000, &b.thicknessMm);
    else if (key == "block.velocity")
        ok = ParseDouble(value, 500, 20000, &b.velocity);
    else if (key == "block.probe") {
        // delayLine is written even for an invalid word, which then still fails the line.
        ok = value == "contact" || value == "delayline";
        b.delayLine = value == "delayline";
        // The 8 µs default applies only while the delay is still 0, so a nonzero probe_delay_us
        // given earlier survives, and one given later overrides it.
        if (b.delayLine && b.probeDelayUs == 0)
            b.probeDelayUs = 8.0;
    } else if (key == "block.probe_delay_us")
        ok = ParseDouble(value, 0, 500, &b.probeDelayUs);
    else if (key == "block.attenuation_db_per_mm")
        ok = ParseDouble(value, 0, 10, &b.attenuationDbPerMm);
    else if (key == "block.backwall_percent")
        ok = ParseDouble(value, 0, 1000, &b.backwallAmplitude);
    else if (key == "block.reference_gain_db")
        ok = ParseDouble(value, 0, 127.5, &b.referenceGainDb);
    else if (key == "block.frequency_mhz")
        ok = ParseDouble(value, 0.5, 50, &b.frequencyMhz);
    else if (key == "block.noise_percent")
        ok = ParseDouble(value, 0, 100, &b.noiseAmplitude);
    else if (key == "block.seed")
        ok = ParseInto(value, UINT64_MAX, &b.seed);
    else if (key == "block.reflector") {
        // "depth_mm amplitude_percent"; the first one in a file replaces the default pair.
        std::istringstream in(value);
        std::string depth, amp, rest;
        SimReflector r;
        // Exactly two words are required: "5 80" passes, "5 80 x" fails on the third word.
        ok = static_cast<bool>(in >> depth >> amp) && !(in >> rest) && ParseDouble(depth, 0, 1000, &d);
        r.depthMm = d;
        ok = ok && ParseDouble(amp, 0, 1000, &r.amplitude);
        if (ok) {
            // The first valid reflector of a parse clears the defaults; later ones append.
            if (!*reflectorsReplaced)
                b.reflectors.clear();
            *reflectorsReplaced = true;
            // The cap is checked after that clear, so sixteen reflector lines pass and the
            // seventeenth fails.
            if (b.reflectors.size() >= 16) {
                *error = "at most 16 reflectors";
                return false;
            }
            b.reflectors.push_back(r);
        }
    } else if (key == "block.reflectors" && value == "none") {
        b.reflectors.clear();
        *reflectorsReplaced = true;
        ok = true;
    } else if (key == "fault") {
        SimFault f;
        // ParseFault writes its own message, so it is returned as is.
        if (!ParseFault(value, &f, error))
            return false;
        if (s->faults.size() >= 64) {
            *error = "at most 64 faults";
            return false;
        }
        s->faults.push_back(f);
        ok = true;
    } else {
        *error = "unknown key '" + key + "'";
        return false;
    }
    if (!ok) {
        *error = "bad value for '" + key + "': '" + value + "'";
        return false;
    }
    return true;
}

bool ParseSimConfig(std::istream& in, const std::string& source, SimSettings* settings, std::string* error)
{
    // Lines are applied to this copy, and *settings changes only after the last line passes.
    SimSettings work = *settings;
    // Reset on each call, so the first reflector of a second file replaces those of the first.
    bool replaced = false;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string why;
        if (!ApplySimConfigLine(line, &work, &replaced, &why)) {
            *error = source + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    *settings = std::move(work);
    return true;
}

bool LoadSimConfig(const std::string& path, SimSettings* settings, std::string* error)
{
    // Only a failed open is caught here; read or parse problems come back from ParseSimConfig with
    // a line number.
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    return ParseSimConfig(in, path, settings, error);
}

} // namespace torvo::sim
