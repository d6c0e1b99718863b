#pragma once
// The report font cache: fonts by family slot, size and style, made once per print job and shared
// by every paragraph of that report (in its layout context). Entries describe the font; the drawing
// layer makes the actual font object from the language's family for the slot.
#include <vector>

namespace torvo
{

class CFontCollection
{
  public:
    struct Entry {
        int slot = 0;      // the language's font family 0, 1 or 2
        float size = 0.0f; // points
        int style = 0;     // bits: 1 bold, 2 italic, 4 underline
    };

    CFontCollection() = default;
    CFontCollection(const CFontCollection&) = delete;
    CFontCollection& operator=(const CFontCollection&) = delete;
    virtual ~CFontCollection();

    // Index of the entry with this slot and style and a size less than 0.01 pt away, appended when
    // there is none. A slot outside 0..2 is taken as 0.
    int GetFont(int slot, float size, int style);
    // The entry at `index`, or null outside the cache.
    const Entry* GetFontAt(int index) const;
    // Empties the cache; indexes given out before are no longer valid.
    void Clear();
    int Count() const { return static_cast<int>(m_entries.size()); }

  private:
    std::vector<Entry> m_entries;
};

} // namespace torvo
