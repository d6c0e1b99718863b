#pragma once
#include "FakeInstrument.h"
#include "link/CUSBInstrument.h"
#include "link/InstrumentFileService.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Request bytes as the fake logs them.
inline std::string Hex(std::initializer_list<int> bytes)
{
    std::string s;
    char b[4];
    bool first = true;
    for (int v : bytes) {
        std::snprintf(b, sizeof b, first ? "%02x" : " %02x", v & 0xFF);
        s += b;
        first = false;
    }
    return s;
}
inline std::string RegWrite(int reg, int v)
{
    return Hex({0x43, 5, reg & 0xFF, reg >> 8, v});
}
inline std::string RegRead(int reg)
{
    return Hex({0x42, 5, reg & 0xFF, reg >> 8, 0});
}
inline std::string Named(int sub, const std::string& name)
{
    std::string s = Hex({0xA0, static_cast<int>(name.size() + 4), sub});
    char b[4];
    for (char c : name) {
        std::snprintf(b, sizeof b, " %02x", static_cast<unsigned char>(c));
        s += b;
    }
    return s + " 00";
}
inline std::string FileClose()
{
    return Hex({0xA0, 3, 0xA4});
}
inline std::string Chunk(const std::vector<uint8_t>& data)
{
    std::string s = Hex({0xA0, static_cast<int>(data.size() + 3), 0xA5});
    char b[4];
    for (uint8_t v : data) {
        std::snprintf(b, sizeof b, " %02x", v);
        s += b;
    }
    return s;
}
// The exchanges of a whole-file write of at most 50 bytes through the journal, after the pulser
// was quieted and the opening found journal and staging copy clear and read the file (so none of
// them is sized first): staging copy, journal naming what the file held (`before`, empty: nothing)
// and will hold, the file itself, and journal and staging copy cleared.
// The simulated instrument's log masks what goes to the staging copy (it may be the lock file).
inline std::vector<std::string> ExpectedWrite(const std::string& name, const std::vector<uint8_t>& data,
                                              const std::vector<uint8_t>& before, bool stagingMasked = false)
{
    const std::string staging = JournaledWrite::kStagingFile;
    const std::string journal = JournaledWrite::kJournalFile;
    const std::vector<uint8_t> journalBytes = JournaledWrite::JournalOf(
        JournaledWrite::Kind::Staged,
        {JournaledFiles::Entry::Of(name, JournaledFiles::Content::Of(before), data.data(), data.size(), 0)});
    std::string stagedChunk = Chunk(data);
    if (stagingMasked) {
        stagedChunk = Hex({0xA0, static_cast<int>(data.size() + 3), 0xA5});
        for (size_t i = 0; i < data.size(); ++i)
            stagedChunk += " **";
    }
    std::vector<std::string> e{Named(0xA2, staging), stagedChunk,         FileClose(),
                               Named(0xA2, journal), Chunk(journalBytes), FileClose()};
    if (!before.empty())
        e.push_back(Named(0xA7, name));
    e.insert(e.end(),
             {Named(0xA2, name), Chunk(data), FileClose(), Named(0xA7, journal), Named(0xA7, staging)});
    return e;
}
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// What OpenDevice and CloseDevice must send, step by step.

struct OpenCase {
    uint8_t model;
    uint8_t variant;
    uint16_t firmware;
    bool blank;
};

// What OpenDevice must send, step by step.
inline std::vector<std::string> ExpectedOpen(const OpenCase& c, size_t setupSize, int keptRegister2)
{
    std::vector<std::string> e{Hex({0x49, 2})};
    if (c.model >= 21 && c.model < 100)
        e.insert(e.end(), {RegRead(2), RegWrite(2, 0), RegRead(2), RegWrite(2, keptRegister2)});
    e.insert(e.end(), {RegWrite(12, 42), RegWrite(13, 42), RegWrite(48, 0), RegWrite(6, 0), RegWrite(7, 0),
                       RegWrite(11, 0)});
    if (c.model >= 100)
        e.push_back(RegWrite(12, 0));
    e.push_back(Hex({0x44, 2}));
    // The look for a write an earlier connection left half done; a journal it left empty and a
    // staging copy it left go unseen.
    e.insert(e.end(), {Named(0xA3, JournaledWrite::kJournalFile), FileClose(),
                       Named(0xA7, JournaledWrite::kJournalFile), Named(0xA7, JournaledWrite::kStagingFile)});
    // The same for a record it appended to a data logger.
    e.insert(e.end(), {Named(0xA3, LoggerFileEditor::kAppendJournal), FileClose(),
                       Named(0xA7, LoggerFileEditor::kAppendJournal)});
    // The look for a change of several files an earlier connection left to complete.
    e.insert(e.end(), {Named(0xA3, MultiFileChange::kPlanFile), FileClose()});
    if (c.firmware >= 298) {
        e.push_back(Named(0xA3, "setup.ini"));
        if (setupSize > 0)
            e.push_back(Hex({0xA0, 4, 0xA6, static_cast<int>(setupSize)}));
        e.push_back(FileClose());
    }
    if (c.blank && c.firmware >= 298)
        e.push_back(Hex({0x4C, 2}));
    return e;
}

// `setup` is written only when it differs from what the instrument holds (`setupChanged`), which
// was `setupBefore` (empty: nothing).
inline std::vector<std::string> ExpectedClose(const OpenCase& c, const std::vector<uint8_t>& setup,
                                              bool setupChanged, const std::vector<uint8_t>& setupBefore = {},
                                              bool stagingMasked = false)
{
    std::vector<std::string> quiet{RegWrite(11, 0)};
    if (c.model >= 100)
        quiet.push_back(RegWrite(12, 0));
    std::vector<std::string> e{RegWrite(48, 0), RegWrite(6, 0), RegWrite(7, 0)};
    e.insert(e.end(), quiet.begin(), quiet.end());
    if (c.firmware >= 298) {
        e.push_back(Hex({0x4B, 2}));
        if (setupChanged) {
            e.insert(e.end(), quiet.begin(), quiet.end());
            e.insert(e.end(), {RegWrite(6, 0), RegWrite(7, 0), RegWrite(14, 23), RegWrite(15, 0)});
            const auto write = ExpectedWrite("setup.ini", setup, setupBefore, stagingMasked);
            e.insert(e.end(), write.begin(), write.end());
        }
    }
    return e;
}

class LinkTest : public ::testing::Test
{
  protected:
    FakeInstrument fake;
    torvo::CUSBInstrument link{FakeInstrument::EntryPoints()};

    void Open()
    {
        ASSERT_EQ(link.EnumerateDevices(), 1);
        ASSERT_EQ(link.OpenDevice(0), 1);
    }
    // Log entries from here on.
    size_t Mark() const { return fake.log.size(); }
};
