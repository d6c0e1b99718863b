#pragma once
// Acting as another local account for real, as root: commands run as that account through setpriv
// (its own group, no others), and test accounts made for a test and removed after it.
#include "support/Shell.h"

#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace torvo::test
{

// The account's uid and primary gid; false when there is no such account.
inline bool AccountIds(const std::string& name, uid_t& uid, gid_t& gid)
{
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwnam_r(name.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    uid = found->pw_uid;
    gid = found->pw_gid;
    return true;
}

// Runs `script` with sh as `account`; true when it ended with status 0.
inline bool RunAs(const std::string& account, const std::string& script)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (!AccountIds(account, uid, gid))
        return false;
    const std::string reuid = "--reuid=" + std::to_string(uid);
    const std::string regid = "--regid=" + std::to_string(gid);
    const char* argv[] = {"setpriv", reuid.c_str(), regid.c_str(),  "--clear-groups",
                          "sh",      "-c",          script.c_str(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = -1;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// An account made for the test (no home, no login), removed again when the object goes; one left
// by a test that was killed is used again.
class TestAccount
{
  public:
    explicit TestAccount(std::string name) : m_name(std::move(name))
    {
        uid_t uid = 0;
        gid_t gid = 0;
        if (!AccountIds(m_name, uid, gid))
            Shell("/usr/sbin/useradd --system --no-create-home --user-group --shell /usr/sbin/nologin " +
                  m_name);
        m_made = AccountIds(m_name, m_uid, m_gid);
    }
    ~TestAccount()
    {
        if (m_made)
            Shell("/usr/sbin/userdel " + m_name);
    }
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;

    bool Made() const { return m_made; }
    const std::string& Name() const { return m_name; }
    uid_t Uid() const { return m_uid; }
    gid_t Gid() const { return m_gid; }

  private:
    std::string m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_made = false;
};

} // namespace torvo::test
