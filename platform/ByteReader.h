#pragma once
// A bounds-checked cursor over a file image for the parsers of outside files: every read checks
// that its bytes are there, and once a read runs past the end every later read fails too, so a
// parser may check a run of reads once.
#include "platform/LittleEndian.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ByteReader
{
  public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Remaining() const { return m_size - m_pos; }
    // Moves the cursor to `pos`, which may be the end; false beyond it.
    bool Seek(uint64_t pos)
    {
        if (m_failed || pos > m_size)
            return Fail();
        m_pos = static_cast<size_t>(pos);
        return true;
    }
    bool Skip(uint64_t n) { return n <= Remaining() ? Seek(m_pos + n) : Fail(); }

    bool U16(uint16_t& out) { return Read(2, out, le::ReadU16); }
    bool I16(int16_t& out) { return Read(2, out, le::ReadI16); }
    bool U32(uint32_t& out) { return Read(4, out, le::ReadU32); }
    bool F32(float& out) { return Read(4, out, le::ReadF32); }
    template <size_t N> bool F32s(std::array<float, N>& out)
    {
        for (float& v : out)
            if (!F32(v))
                return false;
        return true;
    }
    bool Bytes(std::vector<uint8_t>& out, uint64_t n)
    {
        const uint8_t* p = Take(n);
        if (!p)
            return false;
        out.assign(p, p + n);
        return true;
    }
    // A 16-bit unit count and that many UTF-16 units; the text ends at the first zero unit.
    bool CountedUtf16(std::u16string& out)
    {
        uint16_t n = 0;
        if (!U16(n))
            return false;
        const uint8_t* p = Take(uint64_t(n) * 2);
        if (!p)
            return false;
        out.clear();
        for (uint16_t i = 0; i < n; ++i) {
            const char16_t unit = static_cast<char16_t>(le::ReadU16(p + 2 * i));
            if (unit == 0)
                break;
            out += unit;
        }
        return true;
    }

  private:
    bool Fail()
    {
        m_failed = true;
        return false;
    }
    // The next `n` bytes, the cursor moved past them; nullptr when they are not all there.
    const uint8_t* Take(uint64_t n)
    {
        if (m_failed || n > Remaining()) {
            Fail();
            return nullptr;
        }
        const uint8_t* p = m_data + m_pos;
        m_pos += static_cast<size_t>(n);
        return p;
    }
    template <typename T, typename Decode> bool Read(size_t n, T& out, Decode decode)
    {
        const uint8_t* p = Take(n);
        if (!p)
            return false;
        out = decode(p);
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
};
