#pragma once
// A measured word of a laid-out line.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torvo
{

// Kept to 24 bytes: a long report holds hundreds of thousands of them, and their size is what
// decides whether its layout stays in the cache.
struct LineWord {
    // Longer words are laid out as several adjoining pieces.
    static constexpr size_t kMaxLength = UINT16_MAX;

    LineWord() = default;
    LineWord(std::u16string_view text, int fontId, float textWidth, float space, float shift)
        : start(text.data()), length(static_cast<uint16_t>(text.size())), font(static_cast<uint16_t>(fontId)),
          width(textWidth), spaceAfter(space), offset(shift)
    {
    }

    std::u16string_view Text() const { return {start, length}; }

    // Into the text runs of the paragraph that was laid out (a continuation's words point into its
    // source's runs): laying out allocates nothing per word. The runs stay as they are while the
    // document holds its objects.
    const char16_t* start = nullptr;
    uint16_t length = 0;
    uint16_t font = 0;  // index into the report font cache, which holds a few fonts
    float width = 0.0f; // mm
    float spaceAfter = 0.0f;
    float offset = 0.0f; // from the line's top to the word's top, mm (ascent until aligned)
};

static_assert(sizeof(LineWord) == 24);

} // namespace torvo
