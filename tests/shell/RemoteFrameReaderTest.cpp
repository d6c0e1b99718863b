/*
 * Checks RemoteFrameReader on its own: frames built with Frame are fed in slices, and the status,
 * missing count and remaining input are checked after each Feed. Feed advances the pointer and
 * shrinks the count by what it consumed. That is how the tests see that a frame never takes bytes
 * of the next one.
 */
#include "torvo/RemoteFrameReader.h"
#include "support/RemoteFakes.h"

#include <gtest/gtest.h>

#include <numeric>

using remote_test::Frame;
using remote_test::Message;

namespace
{

// Feeds `stream` in slices of `slice` bytes, collecting every complete frame.
std::vector<Message> ReadAll(const std::vector<uint8_t>& stream, size_t slice, RemoteFrameReader& reader)
{
    std::vector<Message> out;
    size_t pos = 0;
    while (pos < stream.size()) {
        const uint8_t* p = stream.data() + pos;
        size_t n = std::min(slice, stream.size() - pos);
        // Feed lowers n by what it consumed, so offered minus n is how far pos moves. After
        // Complete, the rest of the slice is fed again once Clear has reset the reader.
        const size_t offered = n;
        if (reader.Feed(p, n) == RemoteFrameReader::Status::Complete) {
            out.push_back({reader.Command(), reader.Payload()});
            reader.Clear();
        }
        EXPECT_NE(reader.State(), RemoteFrameReader::Status::TooLong);
        pos += offered - n;
    }
    return out;
}

} // namespace

TEST(RemoteFrameReader, ReassemblesFramesWhateverTheSlicing)
{
    std::vector<uint8_t> big(remote::kSetupSizeWithComment);
    std::iota(big.begin(), big.end(), uint8_t(0));
    const std::vector<Message> frames = {
        {0x100A, {}}, {0x1002, {3, 0}}, {0x1008, big}, {0x1004, {}}, {0xDEADBEEF, {1, 2, 3, 4, 5}}};
    std::vector<uint8_t> stream;
    for (const Message& m : frames) {
        const auto f = Frame(m.command, m.payload);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Slices of 7, 8 and 9 bytes end just before, at and just after an eight-byte header, and
    // 1-byte slices split every field.
    for (size_t slice :
         {size_t(1), size_t(3), size_t(7), size_t(8), size_t(9), size_t(1000), stream.size()}) {
        RemoteFrameReader reader;
        EXPECT_EQ(ReadAll(stream, slice, reader), frames) << "slice " << slice;
        EXPECT_TRUE(reader.Idle());
    }
}

TEST(RemoteFrameReader, NeverTakesBytesOfTheNextFrame)
{
    auto stream = Frame(0x1003, remote_test::U32(1));
    const auto second = Frame(0x1009, remote_test::U32(0));
    stream.insert(stream.end(), second.begin(), second.end());

    RemoteFrameReader reader;
    EXPECT_EQ(reader.Missing(), 8u);
    const uint8_t* p = stream.data();
    size_t n = stream.size();
    ASSERT_EQ(reader.Feed(p, n), RemoteFrameReader::Status::Complete);
    EXPECT_EQ(n, second.size());
    EXPECT_EQ(reader.Missing(), 0u);
    // A complete frame takes nothing more until it is cleared.
    EXPECT_EQ(reader.Feed(p, n), RemoteFrameReader::Status::Complete);
    // n still equals the second frame's size: until Clear, a complete reader takes nothing more.
    EXPECT_EQ(n, second.size());
}

TEST(RemoteFrameReader, RefusesPayloadsAboveTheLimitBeforeBufferingThem)
{
    // Each length is above kMaxPayload, and 0xFFFFFFF8 plus the eight header bytes wraps a 32-bit
    // count to zero. The reader must refuse on the header alone, wanting no more bytes and holding
    // no buffer larger than the limit.
    for (uint32_t length : {remote::kMaxPayload + 1, 0x7FFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> header(8);
        remote::WriteU32(header.data(), 0x1008);
        remote::WriteU32(header.data() + 4, length);
        RemoteFrameReader reader;
        const uint8_t* p = header.data();
        size_t n = header.size();
        EXPECT_EQ(reader.Feed(p, n), RemoteFrameReader::Status::TooLong) << length;
        EXPECT_EQ(reader.Missing(), 0u);
        EXPECT_LE(reader.Payload().capacity(), size_t(remote::kMaxPayload));
    }
    // The limit itself is still a frame.
    RemoteFrameReader reader;
    const auto f = Frame(0x1008, std::vector<uint8_t>(remote::kMaxPayload, 7));
    const uint8_t* p = f.data();
    size_t n = f.size();
    EXPECT_EQ(reader.Feed(p, n), RemoteFrameReader::Status::Complete);
}
