// The lock page's key-sequence setting as text: five codes 1 to 18 or nothing.
#include "torvo/LockPageKeySequence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto keys = torvo::ParseKeySequence(std::string_view(reinterpret_cast<const char*>(data), size));
    if (keys)
        for (int key : *keys)
            if (key < 1 || key > 18)
                std::abort();
    return 0;
}
