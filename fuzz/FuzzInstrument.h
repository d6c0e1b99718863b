#pragma once
// A simulated instrument for fuzz targets, created once per process over a scratch folder that
// goes at exit.
#include "sim/SimInstrument.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

inline std::shared_ptr<torvo::sim::SimInstrument> StartFuzzInstrument(const char* name)
{
    static std::string dir;
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    torvo::sim::SimSettings s;
    s.storageDir = ::mkdtemp(tmpl.data());
    dir = s.storageDir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    auto instrument = std::make_shared<torvo::sim::SimInstrument>(s);
    std::string error;
    if (!instrument->Start(&error))
        std::abort();
    return instrument;
}
