#pragma once
// Memory for the laid-out lines of one report: handed out in order and given back all at once.
// It comes in blocks of one size rather than ever larger ones, so that a long report reuses
// memory the heap already holds instead of mapping fresh pages for each doubling.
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

  private:
    void* do_allocate(size_t bytes, size_t alignment) override
    {
        void* at = m_free;
        size_t room = m_room;
        if (!std::align(alignment, bytes, at, room)) {
            const size_t size = std::max(kBlockSize, bytes + alignment);
            m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
            at = m_blocks.back().get();
            room = size;
            std::align(alignment, bytes, at, room);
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

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    void* m_free = nullptr;
    size_t m_room = 0;
};

} // namespace torvo
