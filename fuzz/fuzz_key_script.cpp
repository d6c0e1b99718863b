// The key script given to the operating program for unattended runs: any text is turned into steps
// within their limits or refused with a reason.
#include "torvo/ui/CKeyScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString spec = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto steps = CKeyScript::Parse(spec, error);
    if (!steps) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (steps->size() > size)
        std::abort();
    for (const CKeyScript::Step& s : *steps) {
        const int kinds = (s.qtKey != 0) + s.click + (s.qtKey == 0 && !s.click);
        if (kinds != 1 || s.waitMs < 0 || s.waitMs > 60000 || s.x < 0 || s.x > 10000 || s.y < 0 ||
            s.y > 10000)
            std::abort();
    }
    return 0;
}
