#pragma once
// The simulated instrument's exchange log, one line per exchange, kept to a bounded size: the
// screens exchange all the time (some 18 KB a second on the flaw screen), so a log that only grew
// would fill the disk of a machine left running. Past the limit the file becomes FILE.1 (the one
// before that goes) and a new one starts, so at most twice the limit is kept.
#include <cstdint>
#include <fstream>
#include <string>

namespace torvo::sim
{

class SimExchangeLog
{
  public:
    static constexpr uint64_t kDefaultLimit = 4u << 20;

    // Appends to `path`; false when it cannot be written. `limit` 0: no limit.
    bool Open(const std::string& path, uint64_t limit);
    void Write(const std::string& line);

  private:
    std::string m_path;
    uint64_t m_limit = 0;
    uint64_t m_size = 0;
    std::ofstream m_out;
};

} // namespace torvo::sim
