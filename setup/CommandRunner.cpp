/*
 * Starts a program given as an argument list, found through PATH by posix_spawnp, and waits for it
 * to end. The child gets this process's environment. When m_sharedFd is set, the variable named by
 * m_sharedName is replaced with that descriptor's number, and the descriptor is kept open across
 * exec. The result is the exit status, EndedBySignal of the signal, or kNotStarted when spawning
 * or waiting fails.
 */
#include "setup/CommandRunner.h"

#include <cerrno>
#include <spawn.h>
#include <string_view>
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
    // The environment as it is, with the shared descriptor's variable set to its number.
    std::vector<std::string> variables;
    const std::string prefix = m_sharedName + "=";
    for (char** entry = environ; entry && *entry; ++entry)
        if (m_sharedFd < 0 || std::string_view(*entry).substr(0, prefix.size()) != prefix)
            variables.emplace_back(*entry);
    if (m_sharedFd >= 0)
        variables.push_back(prefix + std::to_string(m_sharedFd));
    std::vector<char*> envp;
    // envp is built only after `variables` is complete, so growing the vector cannot move the
    // strings its pointers refer to.
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return kNotStarted;
    // Onto itself: the child's copy loses close-on-exec, while this process's stays closed to
    // every other program it starts.
    if (m_sharedFd >= 0 && ::posix_spawn_file_actions_adddup2(&actions, m_sharedFd, m_sharedFd) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return kNotStarted;
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return kNotStarted;
    int status = 0;
    // An interrupted wait is retried. Any other failure gives kNotStarted even though the child
    // was started.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return kNotStarted;
    }
    return WIFSIGNALED(status) ? EndedBySignal(WTERMSIG(status)) : WEXITSTATUS(status);
}

} // namespace torvo::setup
