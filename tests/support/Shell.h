#pragma once
// Runs a shell command, as tests do to check our files with the system's own tools (zip, unzip).
#include <cstdio>
#include <string>

namespace torvo::test
{

// The command's standard output (its errors are dropped); `status`, when given, gets what pclose
// gives, -1 when the command could not be started.
inline std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int code = pipe ? pclose(pipe) : -1;
    if (status)
        *status = code;
    return out;
}

// `s` in single quotes, for a path without quotes of its own.
inline std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

} // namespace torvo::test
