#include "setup/CommandRunner.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace torvo::setup
{

int ProcessRunner::Run(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return kNotStarted;
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return kNotStarted;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return kNotStarted;
    }
    return WIFSIGNALED(status) ? EndedBySignal(WTERMSIG(status)) : WEXITSTATUS(status);
}

} // namespace torvo::setup
