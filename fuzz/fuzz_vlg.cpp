// Language database files: the reader must refuse or accept any bytes without reading outside them.
// Every input is tried as it stands and with its length word made to match, so that mutations
// reach past the length check into the records, blocks and strings.
#include "shell/CLDBReader.h"
#include "shell/VlgBuilder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace
{

void Exercise(const torvo::CLDBReader& db)
{
    size_t total = 0;
    for (int lang = -1; lang <= db.LanguageCount(); ++lang) {
        total += db.LanguageName(lang).size();
        for (int n = -1; n <= db.TextCount() + 1 && n < 64; ++n)
            total += db.GetTextOfLanguage(lang, n).size();
    }
    for (int face = -1; face <= 3; ++face)
        total += db.FaceName(face).size();
    (void)total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    torvo::CLDBReader db;
    if (db.LoadFromBytes(data, size))
        Exercise(db);

    if (size >= 4) {
        std::vector<uint8_t> fixed(data, data + size);
        const uint32_t word = static_cast<uint32_t>(size) ^ torvo::CLDBReader::kLengthMask;
        for (int i = 0; i < 4; ++i)
            fixed[size_t(i)] = static_cast<uint8_t>(word >> (8 * i));
        if (db.LoadFromBytes(fixed.data(), fixed.size())) {
            Exercise(db);
            db.SelectLanguage(db.LanguageName(db.LanguageCount() - 1));
            Exercise(db);
        }
    }

    // The same bytes as a text table for vlgtool.
    torvo::VlgBuilder builder;
    if (builder.AddTable(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt")) {
        const std::vector<uint8_t> image = builder.Build();
        if (!db.LoadFromBytes(image.data(), image.size()))
            __builtin_trap(); // what the builder writes, the reader must read
    }
    return 0;
}
