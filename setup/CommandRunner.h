#pragma once
// Starts a program with an argument list (no shell reads it) and waits for its end.
#include <string>
#include <vector>

namespace torvo::setup
{

class ICommandRunner
{
  public:
    virtual ~ICommandRunner() = default;
    // The program's exit status; -1 when it cannot be started or does not end normally.
    virtual int Run(const std::vector<std::string>& arguments) = 0;
};

// Runs programs as child processes; a program named without a folder is looked up in PATH.
class ProcessRunner : public ICommandRunner
{
  public:
    int Run(const std::vector<std::string>& arguments) override;
};

} // namespace torvo::setup
