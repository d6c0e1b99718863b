// The installer's command line: any arguments (split at zero bytes) are taken or refused with a
// reason, and the options taken configure a session (nothing is installed here).
#include "setup/SetupSession.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }
    torvo::setup::SetupOptions options;
    const torvo::setup::SetupOptionsResult r = torvo::setup::ParseSetupOptions(arguments, options);
    if (r.ok != r.error.empty())
        std::abort();
    if (r.ok) {
        if ((!options.prefix.empty() && !arguments.empty() && options.prefix.size() > size) ||
            (options.scope && *options.scope != torvo::setup::InstallScope::System &&
             *options.scope != torvo::setup::InstallScope::User))
            std::abort();
        torvo::setup::SetupSession session;
        session.Configure(options);
    }
    return 0;
}
