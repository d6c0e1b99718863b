#pragma once
// A link to an in-process simulated instrument, for the data-logger tests, and a window that
// records what the transfers post to it.
#include "link/CUSBInstrument.h"
#include "link/UsbEntryPoints.h"
#include "platform/WindowMessage.h"
#include "sim/InProcessUsb.h"
#include "support/InProcessInstrument.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

struct RecordingWindow : torvo::IMessageTarget {
    std::vector<torvo::WindowMessage> posted;
    bool PostMessage(uint32_t code, uintptr_t wParam, intptr_t lParam) override
    {
        posted.push_back({code, wParam, lParam});
        return true;
    }
    intptr_t SendMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
    std::vector<torvo::WindowMessage> Of(uint32_t code) const
    {
        std::vector<torvo::WindowMessage> out;
        for (const auto& m : posted)
            if (m.code == code)
                out.push_back(m);
        return out;
    }
};

// Keeps the requests of the simulated instrument's exchange log in `log`, in lower case, without
// their replies.
inline void RecordRequests(torvo::sim::SimInstrument& sim, std::vector<std::string>& log)
{
    sim.SetLogSink([&log](const std::string& line) {
        std::string request = line.substr(0, line.find(" => "));
        for (char& c : request)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        log.push_back(request);
    });
}

// The in-process instrument of a test: its requests kept in `log`, its files at hand.
class RecordedInstrument
{
  protected:
    // Starts and registers a fresh instrument on a storage folder of its own under `root`.
    void StartRecorded(const std::filesystem::path& root, torvo::sim::SimSettings settings)
    {
        settings.storageDir = (root / ("sim" + std::to_string(++starts))).string();
        std::string error;
        sim = StartInProcessInstrument(settings, &error);
        ASSERT_TRUE(sim) << error;
        RecordRequests(*sim, log);
    }
    std::vector<uint8_t> File(const std::string& name) const
    {
        return sim->Files().ReadAll(name).value_or(std::vector<uint8_t>{});
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(sim->Files().WriteAll(name, bytes));
    }
    // Requests logged so far that begin with `prefix` ("a0 35 a5" is a 50-byte write chunk).
    size_t Count(const std::string& prefix) const
    {
        return size_t(std::count_if(log.begin(), log.end(),
                                    [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    int starts = 0;
    std::shared_ptr<torvo::sim::SimInstrument> sim;
    std::vector<std::string> log;
};

class DataLoggerSim : public ::testing::Test, protected RecordedInstrument
{
  protected:
    void SetUp() override { Start(); }
    void TearDown() override
    {
        link.reset();
        torvo::sim::InProcessUsbReset();
    }
    void Start(torvo::sim::SimSettings settings = {})
    {
        link.reset();
        torvo::sim::InProcessUsbReset();
        StartRecorded(dir.Path(), settings);
        link = OpenInProcessLink();
        ASSERT_TRUE(link);
        log.clear();
    }

  public:
    static torvo::sim::SimFault Fault(torvo::sim::SimFaultKind kind, int command, int sub, uint32_t value = 1,
                                      uint32_t after = 0)
    {
        torvo::sim::SimFault f;
        f.kind = kind;
        f.command = command;
        f.sub = sub;
        f.after = after;
        f.count = 1;
        f.value = value;
        return f;
    }

  protected:
    torvo::test::TempDir dir;
    std::unique_ptr<torvo::CUSBInstrument> link;
};
