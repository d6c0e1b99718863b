#include "report/LineStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using torvo::LineStore;

// Rewinding hands the same memory out again, keeps what lies below the mark, and passes over a kept
// block that is too small for a request without losing it.
TEST(LineStore, RewindingReusesItsBlocksAndKeepsWhatLiesBelowTheMark)
{
    LineStore store;
    auto* kept = static_cast<char*>(store.allocate(16, 8));
    std::memcpy(kept, "below the mark", 15);
    const LineStore::Mark mark = store.Position();

    void* first = store.allocate(LineStore::kBlockSize / 2, 8);
    void* second = store.allocate(LineStore::kBlockSize / 2, 8); // does not fit beside: a second block
    ASSERT_EQ(store.BlockCount(), 2u);

    store.Rewind(mark);
    EXPECT_EQ(store.allocate(LineStore::kBlockSize / 2, 8), first);
    EXPECT_EQ(store.allocate(LineStore::kBlockSize / 2, 8), second);
    EXPECT_EQ(store.BlockCount(), 2u);
    EXPECT_STREQ(kept, "below the mark");

    store.Rewind(mark);
    auto* large = static_cast<std::byte*>(store.allocate(3 * LineStore::kBlockSize, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 64, 0u);
    std::memset(large, 0, 3 * LineStore::kBlockSize); // all of it is the caller's
    EXPECT_EQ(store.BlockCount(), 3u);
    store.Rewind(mark);
    EXPECT_EQ(store.allocate(LineStore::kBlockSize / 2, 8), first);
    EXPECT_EQ(store.allocate(LineStore::kBlockSize / 2, 8), second);
    // The third block, big enough; asked with the same alignment it hands out the same address
    // whatever alignment the heap gave the block itself.
    EXPECT_EQ(store.allocate(2 * LineStore::kBlockSize, 64), large);
    EXPECT_STREQ(kept, "below the mark");
}
