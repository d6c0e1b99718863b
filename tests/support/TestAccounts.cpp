/*
 * Drives the system account tools and id-switching calls for tests run as root. Run spawns a
 * program and waits for it, and Tool retries it while the account files are locked. TestAccounts
 * and TestAccount record what they made, so their destructors remove it. AnswerAs forks a child
 * that takes the given ids, runs a check and sends its answer over a pipe to the parent.
 */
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

// Runs a program found on the path and waits for it: its exit status, -1 when it did not end
// normally or could not start.
int Run(std::vector<std::string> arguments)
{
    // argv points into `arguments`, which is taken by value, so the strings stay alive through the
    // spawn; the null at the end is what the spawn call requires.
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program of the account tools, waited for. The account files are locked while one of them
// writes; a tool of another test at the same time makes it fail, so it is tried again.
bool Tool(const std::vector<std::string>& arguments)
{
    // Twenty attempts 250 ms apart give a locked account file about five seconds to come free
    // before the tool counts as failed.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int status = Run(arguments);
        if (status == 0)
            return true;
        // useradd and its kin end with 1 or 10 when the files are locked by another; any other
        // status is final.
        if (status != 1 && status != 10)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

std::string Named(const std::string& stem)
{
    // Adding the process id keeps names apart between test programs: stem "grp" in process 4321
    // gives "tvgrp4321".
    return "tv" + stem + std::to_string(::getpid());
}

// Removes a user made for a test; its own group goes with it, also when it is no longer its
// primary group.
void RemoveUser(const std::string& name)
{
    // The group is looked up only after userdel, so groupdel runs only when a group of the user's
    // name is still there.
    Tool({"userdel", name});
    if (::getgrnam(name.c_str()))
        Tool({"groupdel", name});
}

} // namespace

bool AccountIds(const std::string& name, uid_t& uid, gid_t& gid)
{
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    // A missing account makes getpwnam_r return 0 with found left null, so both are checked.
    if (::getpwnam_r(name.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    uid = found->pw_uid;
    gid = found->pw_gid;
    return true;
}

bool RunAs(const std::string& account, const std::string& script)
{
    uid_t uid = 0;
    gid_t gid = 0;
    return AccountIds(account, uid, gid) &&
           Run({"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                "--clear-groups", "sh", "-c", script}) == 0;
}

TestAccounts::~TestAccounts()
{
    // Users go first, newest first, since groupdel refuses a group that is still some user's
    // primary group; then the test's groups follow, in reverse order of making.
    for (auto it = m_users.rbegin(); it != m_users.rend(); ++it)
        RemoveUser(*it);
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
    uid_t uid = 0;
    gid_t gid = 0;
    return AccountIds(user, uid, gid) ? uid : static_cast<uid_t>(-1);
}

gid_t TestAccounts::Gid(const std::string& group)
{
    const struct group* entry = ::getgrnam(group.c_str());
    return entry ? entry->gr_gid : static_cast<gid_t>(-1);
}

TestAccount::TestAccount(std::string name) : m_name(std::move(name))
{
    // The ids are read again after useradd instead of trusting its status, so m_made is true
    // whenever the account exists by then, whether it was made now or before.
    if (!AccountIds(m_name, m_uid, m_gid))
        Tool({"useradd", "--system", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin",
              m_name});
    m_made = AccountIds(m_name, m_uid, m_gid);
}

TestAccount::~TestAccount()
{
    if (m_made)
        RemoveUser(m_name);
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
        // Exit codes 3 and 4 mark a failed id change or a failed write; _exit skips the exit
        // handlers the child took over from the parent.
        if (!BecomeAccount(uid, gid, groups.data(), groups.size()))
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
    // Reads until end of file, which comes only because the parent closed its own write end first;
    // EINTR retries, and any other error stops reading.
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
    // Any child failure becomes a "(failed" text carrying the raw wait status, so a test never
    // takes a partial answer for the real one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(failed: the child ended with " + std::to_string(status) + ")";
    return answer;
}

} // namespace torvo::test
