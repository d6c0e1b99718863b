#pragma once
// Small helpers for the simulated instrument's tests: a private storage folder and packet builders.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/SimInstrument.h"

namespace torvo::sim::test
{

using Bytes = std::vector<uint8_t>;

class TempDir
{
  public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "torvo-sim-XXXXXX").string();
        m_path = ::mkdtemp(tmpl.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

// [command, length, payload...] with the length byte filled in.
inline Bytes Packet(std::initializer_list<uint8_t> head, const Bytes& tail = {})
{
    Bytes p(head);
    p.insert(p.end(), tail.begin(), tail.end());
    p.insert(p.begin() + 1, static_cast<uint8_t>(p.size() + 1));
    return p;
}

// A0 n+4 sub name 00
inline Bytes NamePacket(uint8_t sub, const std::string& name)
{
    Bytes tail(name.begin(), name.end());
    tail.push_back(0);
    return Packet({0xA0, sub}, tail);
}

inline Bytes Le32(int32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// A folder of the build: from the environment when set, else beside the test program (which lives
// in <build>/tests), so the tests also run when ctest passes only part of the environment.
inline std::string BuildFolder(const char* variable, const char* leaf)
{
    if (const char* v = std::getenv(variable); v != nullptr && *v != '\0')
        return v;
    std::error_code ec;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / leaf).string();
}

inline SimSettings SettingsIn(const std::string& dir)
{
    SimSettings s;
    s.storageDir = dir;
    return s;
}

} // namespace torvo::sim::test
