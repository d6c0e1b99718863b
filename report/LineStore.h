#pragma once
// Memory for the laid-out lines of one report: handed out in order and taken back by rewinding to
// a mark. It comes in blocks of one size rather than ever larger ones, and keeps its blocks when it
// rewinds, so that printing a long report object by object reuses the same few blocks while they
// are still in the cache.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <vector>

namespace torvo
{

class LineStore : public std::pmr::memory_resource
{
  public:
    static constexpr size_t kBlockSize = 64 * 1024;

    // A position in the store: what was handed out before it stays where it is.
    struct Mark {
        size_t block = 0; // the block after the last one in use
        std::byte* free = nullptr;
        size_t room = 0;
    };

    Mark Position() const { return {m_block, m_free, m_room}; }
    // Hands memory out again from `mark` on: whatever was handed out after it is no longer valid.
    void Rewind(const Mark& mark)
    {
        m_block = mark.block;
        m_free = mark.free;
        m_room = mark.room;
    }
    size_t BlockCount() const { return m_blocks.size(); }

  private:
    struct Block {
        std::unique_ptr<std::byte[]> memory;
        size_t size = 0;
    };

    void* do_allocate(size_t bytes, size_t alignment) override
    {
        void* at = m_free;
        size_t room = m_room;
        while (!std::align(alignment, bytes, at, room)) {
            // The next block kept from before a rewind, or a new one; a block too small for a large
            // request is passed over and stays for later.
            if (m_block == m_blocks.size()) {
                const size_t size = std::max(kBlockSize, bytes + alignment);
                m_blocks.push_back({std::make_unique_for_overwrite<std::byte[]>(size), size});
            }
            const Block& block = m_blocks[m_block++];
            at = block.memory.get();
            room = block.size;
        }
        m_free = static_cast<std::byte*>(at) + bytes;
        m_room = room - bytes;
        return at;
    }
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }

    std::vector<Block> m_blocks;
    size_t m_block = 0;
    std::byte* m_free = nullptr;
    size_t m_room = 0;
};

} // namespace torvo
