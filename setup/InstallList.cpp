/*
 * Finds icon entries by program name, ignoring case; the const lookup reuses the non-const one.
 */
#include "setup/InstallList.h"

#include "setup/Latin1.h"

namespace torvo::setup
{

CIconEntry* InstallList::FindIconEntry(std::string_view program)
{
    const std::string wanted = LowerLatin1(program);
    for (CIconEntry& entry : Icons)
        if (LowerLatin1(entry.program) == wanted)
            return &entry;
    return nullptr;
}

const CIconEntry* InstallList::FindIconEntry(std::string_view program) const
{
    return const_cast<InstallList*>(this)->FindIconEntry(program);
}

} // namespace torvo::setup
