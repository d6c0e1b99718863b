#pragma once
// The runs of a paragraph: their texts one after another in one buffer, and the font of each. A
// paragraph of one run, which most are, holds its font in place and takes one allocation, for its
// text; a long report has tens of thousands of paragraphs, and laying it out reads every one.
#include "report/TextRun.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace torvo
{

class ParagraphRuns
{
  public:
    class Iterator
    {
      public:
        using value_type = TextRun;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(const ParagraphRuns* runs, size_t index) : m_runs(runs), m_index(index) {}
        TextRun operator*() const { return (*m_runs)[m_index]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

      private:
        const ParagraphRuns* m_runs = nullptr;
        size_t m_index = 0;
    };

    ParagraphRuns() = default;
    ParagraphRuns(const ParagraphRuns&) = delete;
    ParagraphRuns& operator=(const ParagraphRuns&) = delete;

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // The text is a view into this object: valid until text is added.
    TextRun operator[](size_t index) const;
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, m_count}; }

    // A new run in the given font.
    void Add(std::u16string_view text, int family, float size, int style);
    // More text for the last run; there must be one.
    void Append(std::u16string_view text);

  private:
    struct LaterRun {
        uint32_t start = 0; // in the text
        int family = 0;
        float size = 12.0f;
        int style = 0;
    };

    std::unique_ptr<char16_t[]> m_text;
    // The runs after the first; most paragraphs have none.
    std::unique_ptr<std::vector<LaterRun>> m_later;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    // The first run's font.
    int m_family = 0;
    float m_size = 12.0f;
    int m_style = 0;
};

} // namespace torvo
