#pragma once
// A simulated instrument for fuzz targets, created once per process over a scratch folder (in
// memory when it can be) that goes at exit.
#include "sim/SimInstrument.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

inline std::shared_ptr<torvo::sim::SimInstrument> StartFuzzInstrument(const char* name)
{
    static std::string dir;
    // In memory where the system has such a folder, as FuzzTempFolder: the instrument's files are
    // rewritten chunk by chunk in every run.
    for (const std::filesystem::path& base :
         {std::filesystem::path("/dev/shm"), std::filesystem::temp_directory_path()}) {
        std::string tmpl = (base / (std::string(name) + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data())) {
            dir = tmpl;
            break;
        }
    }
    if (dir.empty())
        std::abort();
    torvo::sim::SimSettings s;
    s.storageDir = dir;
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
