#pragma once
// A small scripted instrument behind the seven USB entry points, for link tests: registers, a file
// store, an exchange log and faults on demand. One instance at a time (the entry points are plain
// functions).
#include "link/UsbEntryPoints.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class FakeInstrument
{
  public:
    enum class Fault { None, NoReply, ShortReply, LongReply, WriteFails };

    FakeInstrument();
    ~FakeInstrument();
    static UsbEntryPoints EntryPoints();

    // Identity.
    uint8_t modelByte = 50;
    uint16_t firmware = 317;
    uint8_t variantAnswer = 0; // what register 2 reads after 0 was written to it
    uint8_t sensorId = 7;
    // Devices on the bus: one flag per instance, whether its read pipe opens.
    std::vector<bool> devices{true};

    // Registers as written; reads come from `results` first.
    std::map<uint16_t, uint8_t> registers;
    std::map<uint16_t, uint8_t> results;
    std::vector<std::pair<uint16_t, uint8_t>> registerWrites;
    uint8_t frameStatus = 0x03;
    std::function<uint8_t(int sample)> sample = [](int i) { return static_cast<uint8_t>(i & 0xFF); };

    // Files, matched without regard to case.
    void PutFile(const std::string& name, std::vector<uint8_t> data);
    std::optional<std::vector<uint8_t>> File(const std::string& name) const;
    std::vector<std::string> FileNames() const;
    void SetReportedSize(const std::string& name, int32_t size) { m_reportedSize[Key(name)] = size; }

    // Every request as hex ("43 05 0c 00 2a"), in order.
    std::vector<std::string> log;
    std::vector<std::string> LogSince(size_t from) const { return {log.begin() + long(from), log.end()}; }
    size_t exchanges = 0;
    bool lengthByteMismatch = false;

    // Faults: the exchange with this number (0-based) gets `fault`; from `unplugAt` on every call fails.
    std::map<size_t, Fault> faults;
    std::function<Fault(const std::vector<uint8_t>& request)> faultFor;
    std::optional<size_t> unplugAt;
    int openPipes = 0;
    // Replaces the name list the instrument builds for a listing.
    std::optional<std::string> listing;

  private:
    friend struct FakeInstrumentApi;
    static std::string Key(const std::string& name);
    std::vector<uint8_t> Handle(const std::vector<uint8_t>& req);
    std::vector<uint8_t> HandleFile(const std::vector<uint8_t>& req);
    bool Unplugged() const { return unplugAt && exchanges >= *unplugAt; }

    struct Stored {
        std::string name;
        std::vector<uint8_t> data;
    };
    std::map<std::string, Stored> m_files;
    std::map<std::string, int32_t> m_reportedSize;
    std::vector<uint8_t> m_pendingReply;
    bool m_haveReply = false;
    Fault m_pendingFault = Fault::None;
    std::string m_openFile;
    size_t m_position = 0;
    std::string m_listing;
    size_t m_listingAt = 0;
    bool m_reg2Cleared = false;
};
