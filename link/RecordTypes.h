#pragma once
// The kinds of record the instrument and the programs keep, each with the extension its files
// carry on the instrument and on the PC. The order is the plug-in's numbering of its file types,
// which its host keeps: a new kind goes at the end.
#include <array>
#include <cstddef>
#include <string_view>

namespace records
{

struct RecordType {
    const char* extension; // three letters, lower case, without the dot
    int family;            // 0 flaw detection, 1 thickness, 2 corrosion
    bool secondEdition;    // a set-up of the instrument's second edition
    bool setup;            // a set-up record (the instrument catalogues these); else a logger archive
};

inline constexpr std::array<RecordType, 8> kRecordTypes = {{
    {"tfd", 0, false, true},
    {"tth", 1, false, true},
    {"tcr", 2, false, true},
    {"tdl", 1, false, false},
    {"cdl", 2, false, false},
    {"rfd", 0, true, true},
    {"rth", 1, true, true},
    {"rcr", 2, true, true},
}};

// The row numbered `index` in the table above; nullptr outside it.
constexpr const RecordType* RecordTypeAt(int index)
{
    return index >= 0 && static_cast<size_t>(index) < kRecordTypes.size()
               ? &kRecordTypes[static_cast<size_t>(index)]
               : nullptr;
}

// The row whose extension is `extension` in any case of ASCII letters; nullptr for none.
constexpr const RecordType* FindRecordType(std::string_view extension)
{
    for (const RecordType& t : kRecordTypes) {
        const std::string_view own(t.extension);
        bool same = extension.size() == own.size();
        for (size_t i = 0; same && i < own.size(); ++i) {
            const char c = extension[i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == own[i];
        }
        if (same)
            return &t;
    }
    return nullptr;
}

// The set-up record of `family` (anything but 1 or 2 counts as flaw detection) and edition.
constexpr const RecordType& SetupRecordType(int family, bool secondEdition)
{
    if (family < 0 || family > 2)
        family = 0;
    for (const RecordType& t : kRecordTypes)
        if (t.setup && t.family == family && t.secondEdition == secondEdition)
            return t;
    return kRecordTypes[0];
}

} // namespace records
