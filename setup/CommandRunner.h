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
    // The program's exit status (0 to 255); kNotStarted when it cannot be started, or
    // EndedBySignal(n) when signal n ended it.
    virtual int Run(const std::vector<std::string>& arguments) = 0;
    // The programs started from now on inherit descriptor `fd` and find its number in the variable
    // `name`; a negative `fd` ends that. The process's own environment is left alone, since other
    // threads read it.
    virtual void ShareDescriptor(const std::string& name, int fd)
    {
        m_sharedName = name;
        m_sharedFd = fd;
    }

    static constexpr int kNotStarted = -1;
    static constexpr int EndedBySignal(int signal) { return kNotStarted - signal; }
    // The signal that ended the program, or 0 when it ended by itself or never started.
    static constexpr int SignalOf(int status) { return status < kNotStarted ? kNotStarted - status : 0; }

  protected:
    std::string m_sharedName;
    int m_sharedFd = -1;
};

// Runs programs as child processes; a program named without a folder is looked up in PATH.
class ProcessRunner : public ICommandRunner
{
  public:
    int Run(const std::vector<std::string>& arguments) override;
};

} // namespace torvo::setup
