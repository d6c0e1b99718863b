// The sensor-ID field as the operator may fill it: the value read must be the decimal number at the
// start of the text, saturated at the 32-bit limits, whatever follows it.
#include "torvo/ui/pages/CSensorIDDlg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace
{

// The C library's reading of a decimal number (the same white space, one sign, saturation at its
// own wider limits), brought to 32 bits.
int32_t Reference(std::string_view text)
{
    const std::string copy(text);
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (CSensorIDDlg::ParseId(text) != Reference(text))
        std::abort();
    return 0;
}
