/*
 * Keeps report fonts in a list searched linearly; an entry's index serves as its handle until
 * Clear.
 */
#include "report/CFontCollection.h"

#include <cmath>

namespace torvo
{

CFontCollection::~CFontCollection()
{
    Clear();
}

int CFontCollection::GetFont(int slot, float size, int style)
{
    // Any slot outside 0..2 is stored as 0.
    if (slot < 0 || slot > 2)
        slot = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        // Sizes within 0.01 pt share an entry: 10.0 and 10.004 give the same index.
        if (e.slot == slot && e.style == style && std::fabs(e.size - size) < 0.01f)
            return static_cast<int>(i);
    }
    m_entries.push_back({slot, size, style});
    return static_cast<int>(m_entries.size() - 1);
}

const CFontCollection::Entry* CFontCollection::GetFontAt(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &m_entries[static_cast<size_t>(index)];
}

void CFontCollection::Clear()
{
    m_entries.clear();
}

} // namespace torvo
