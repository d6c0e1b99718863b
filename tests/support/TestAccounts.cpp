#include "tests/support/TestAccounts.h"

#include <cerrno>
#include <chrono>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace torvo::test
{

namespace
{

// A program of the account tools, waited for. The account files are locked while one of them
// writes; a tool of another test at the same time makes it fail, so it is tried again.
bool Tool(std::vector<std::string> arguments)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return true;
        // useradd and its kin end with 1 or 10 when the files are locked by another; any other
        // status is final.
        if (!WIFEXITED(status) || (WEXITSTATUS(status) != 1 && WEXITSTATUS(status) != 10))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

std::string Named(const std::string& stem)
{
    return "tv" + stem + std::to_string(::getpid());
}

} // namespace

TestAccounts::~TestAccounts()
{
    // A user's own group goes with it, unless it is no longer its primary group.
    for (auto it = m_users.rbegin(); it != m_users.rend(); ++it) {
        Tool({"userdel", *it});
        if (::getgrnam(it->c_str()))
            Tool({"groupdel", *it});
    }
    for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it)
        Tool({"groupdel", *it});
}

std::string TestAccounts::AddGroup(const std::string& stem)
{
    const std::string name = Named(stem);
    if (!Tool({"groupadd", name}))
        return {};
    m_groups.push_back(name);
    return name;
}

std::string TestAccounts::AddUser(const std::string& stem, const std::vector<std::string>& groups,
                                  const std::string& home)
{
    const std::string name = Named(stem);
    std::vector<std::string> command{"useradd", "--no-create-home", "--user-group",     "--home-dir",
                                     home,      "--shell",          "/usr/sbin/nologin"};
    if (!groups.empty()) {
        std::string list;
        for (const std::string& g : groups)
            list += (list.empty() ? "" : ",") + g;
        command.insert(command.end(), {"--groups", list});
    }
    command.push_back(name);
    if (!Tool(command))
        return {};
    m_users.push_back(name);
    return name;
}

bool TestAccounts::SetPrimaryGroup(const std::string& user, const std::string& group)
{
    return Tool({"usermod", "--gid", group, user});
}

bool TestAccounts::AddMember(const std::string& user, const std::string& group)
{
    return Tool({"usermod", "--append", "--groups", group, user});
}

bool TestAccounts::RemoveMember(const std::string& user, const std::string& group)
{
    return Tool({"gpasswd", "--delete", user, group});
}

uid_t TestAccounts::Uid(const std::string& user)
{
    const passwd* entry = ::getpwnam(user.c_str());
    return entry ? entry->pw_uid : static_cast<uid_t>(-1);
}

gid_t TestAccounts::Gid(const std::string& group)
{
    const struct group* entry = ::getgrnam(group.c_str());
    return entry ? entry->gr_gid : static_cast<gid_t>(-1);
}

std::string AnswerAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                     const std::function<std::string()>& check)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return "(failed: no pipe)";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "(failed: no child)";
    if (pid == 0) {
        ::close(ends[0]);
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const std::string answer = check();
        for (size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(ends[1], answer.data() + done, answer.size() - done);
            if (n <= 0)
                ::_exit(4);
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(failed: the child ended with " + std::to_string(status) + ")";
    return answer;
}

} // namespace torvo::test
