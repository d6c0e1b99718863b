#pragma once
#include "FakeInstrument.h"
#include "link/CUSBInstrument.h"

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
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

class LinkTest : public ::testing::Test {
protected:
    FakeInstrument fake;
    CUSBInstrument link{FakeInstrument::EntryPoints()};

    void Open()
    {
        ASSERT_EQ(link.EnumerateDevices(), 1);
        ASSERT_EQ(link.OpenDevice(0), 1);
    }
    // Log entries from here on.
    size_t Mark() const { return fake.log.size(); }
};
