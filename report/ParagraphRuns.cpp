/*
 * Stores a paragraph's runs as one growing text buffer plus each run's start offset and font. The
 * first run's font lives in members, and later runs go into a vector that is allocated only when a
 * second run is added. operator[] cuts a run's text out of the buffer, from its start to the next
 * run's start or the end.
 */
#include "report/ParagraphRuns.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace torvo
{

TextRun ParagraphRuns::operator[](size_t index) const
{
    if (index == 0) {
        // Example: Add("ab") then Add("cde") give length 5 and a later run starting at 2, so run 0
        // covers 0 to 2 and run 1 covers 2 to 5.
        const uint32_t end = m_count > 1 ? (*m_later)[0].start : m_length;
        return {{m_text.get(), end}, m_family, m_size, m_style};
    }
    const LaterRun& run = (*m_later)[index - 1];
    const uint32_t end = index + 1 < m_count ? (*m_later)[index].start : m_length;
    return {{m_text.get() + run.start, end - run.start}, run.family, run.size, run.style};
}

void ParagraphRuns::Add(std::u16string_view text, int family, float size, int style)
{
    if (m_count == 0) {
        m_family = family;
        m_size = size;
        m_style = style;
    } else {
        if (!m_later)
            m_later = std::make_unique<std::vector<LaterRun>>();
        // The start is recorded before Append, so it is the offset where this run's text goes.
        m_later->push_back({m_length, family, size, style});
    }
    ++m_count;
    Append(text);
}

void ParagraphRuns::Append(std::u16string_view text)
{
    // The check comes before the addition, so the 32-bit length cannot wrap.
    if (text.size() > std::numeric_limits<uint32_t>::max() - m_length)
        throw std::length_error("paragraph text too long");
    const uint32_t length = m_length + static_cast<uint32_t>(text.size());
    if (length > m_capacity) {
        // The first text is taken at its size; text added to it later grows the buffer by half.
        const uint64_t grown = std::max<uint64_t>(length, uint64_t{m_capacity} * 3 / 2);
        const uint32_t capacity =
            m_capacity == 0 ? length : static_cast<uint32_t>(std::min<uint64_t>(grown, UINT32_MAX));
        auto buffer = std::make_unique_for_overwrite<char16_t[]>(capacity);
        std::copy_n(m_text.get(), m_length, buffer.get());
        m_text = std::move(buffer);
        m_capacity = capacity;
    }
    std::copy(text.begin(), text.end(), m_text.get() + m_length);
    m_length = length;
}

} // namespace torvo
