#pragma once
// A link to an in-process simulated instrument, for the data-logger tests, and a window that
// records what the transfers post to it.
#include "link/CUSBInstrument.h"
#include "link/UsbEntryPoints.h"
#include "platform/WindowMessage.h"
#include "sim/InProcessUsb.h"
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

inline UsbEntryPoints InProcessUsbEntryPoints()
{
    using namespace torvo::sim;
    UsbEntryPoints e;
    e.getDllVersion = &InProcessGetDLLVersion;
    e.getDeviceCount = &InProcessGetDeviceCount;
    e.open = &InProcessOpen;
    e.write = &InProcessWrite;
    e.read = &InProcessRead;
    e.readInt = &InProcessReadInt;
    e.close = &InProcessClose;
    return e;
}

class DataLoggerSim : public ::testing::Test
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
        settings.storageDir = (dir.Path() / ("sim" + std::to_string(++starts))).string();
        sim = std::make_shared<torvo::sim::SimInstrument>(settings);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        RecordRequests(*sim, log);
        torvo::sim::InProcessUsbRegister(sim);
        link = std::make_unique<torvo::CUSBInstrument>(InProcessUsbEntryPoints());
        ASSERT_EQ(link->EnumerateDevices(), 1);
        ASSERT_EQ(link->OpenDevice(0), 1);
        log.clear();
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
    int starts = 0;
    std::shared_ptr<torvo::sim::SimInstrument> sim;
    std::unique_ptr<torvo::CUSBInstrument> link;
    std::vector<std::string> log;
};
