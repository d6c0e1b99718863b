#pragma once
// Where the built programs and their data files (language files, the DGS catalogue) are: the
// folder ctest names, or build/bin below the source tree for a test run by hand from there.
#include <cstdlib>
#include <string>

namespace torvo::test
{

inline std::string BinDir()
{
    const char* bin = std::getenv("TORVO_BIN_DIR");
    return bin && *bin ? bin : "build/bin";
}

} // namespace torvo::test
