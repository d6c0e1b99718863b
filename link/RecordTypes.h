#pragma once
// The kinds of record the instrument and the programs keep, each with the extension its files
// carry on the instrument and on the PC. The order is the plug-in's numbering of its file types,
// which its host keeps: a new kind goes at the end.
#include "link/MeasuringFamily.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace records
{

struct RecordType {
    const char* extension; // three letters, lower case, without the dot
    MeasuringFamily family;
    bool secondEdition; // a set-up of the instrument's second edition
    bool setup;         // a set-up record (the instrument catalogues these); else a logger archive
};

inline constexpr std::array<RecordType, 8> kRecordTypes = {{
    {"tfd", MeasuringFamily::FlawDetection, false, true},
    {"tth", MeasuringFamily::Thickness, false, true},
    {"tcr", MeasuringFamily::Corrosion, false, true},
    {"tdl", MeasuringFamily::Thickness, false, false},
    {"cdl", MeasuringFamily::Corrosion, false, false},
    {"rfd", MeasuringFamily::FlawDetection, true, true},
    {"rth", MeasuringFamily::Thickness, true, true},
    {"rcr", MeasuringFamily::Corrosion, true, true},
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

// The set-up record of `family` and edition.
constexpr const RecordType& SetupRecordType(MeasuringFamily family, bool secondEdition)
{
    for (const RecordType& t : kRecordTypes)
        if (t.setup && t.family == family && t.secondEdition == secondEdition)
            return t;
    return kRecordTypes[0];
}

// The logger archive of `family` (thickness or corrosion).
constexpr const RecordType& LoggerArchiveType(MeasuringFamily family)
{
    for (const RecordType& t : kRecordTypes)
        if (!t.setup && t.family == family)
            return t;
    return kRecordTypes[3]; // a family without an archive of its own: the thickness one
}

} // namespace records
