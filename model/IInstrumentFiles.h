#pragma once
// The instrument's files as the set-up model keeps its family set-ups and held traces there. The
// instrument link implements it; tests use the simulated instrument or a fake.
#include <cstdint>
#include <string_view>
#include <vector>

class IInstrumentFiles
{
  public:
    virtual ~IInstrumentFiles() = default;

    // Writes (replaces) the file; 1 when it was written whole.
    virtual int WriteFile(std::string_view name, const uint8_t* data, int32_t size) = 0;
    // Reads the whole file into `out`; its size, 0 for a file that is absent or empty, negative
    // when the link failed.
    virtual int32_t ReadFile(std::string_view name, std::vector<uint8_t>& out) = 0;
    virtual int DeleteFile(std::string_view name) = 0;
};
