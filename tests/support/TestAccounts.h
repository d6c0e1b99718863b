#pragma once
// Acting as other local accounts for real, as root: their ids looked up, accounts made for a test
// and removed after it (with useradd and its kin), and commands or checks run as an account.
#include <cstddef>
#include <functional>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace torvo::test
{

// The account's uid and primary gid; false when there is no such account.
bool AccountIds(const std::string& name, uid_t& uid, gid_t& gid);

// In a child just forked: becomes `uid` with primary group `gid` and `groups` besides (none
// other), for good. Only system calls, so that it is safe in the child of a process with threads.
inline bool BecomeAccount(uid_t uid, gid_t gid, const gid_t* groups = nullptr, size_t count = 0)
{
    return ::syscall(SYS_setgroups, count, groups) == 0 && ::syscall(SYS_setresgid, gid, gid, gid) == 0 &&
           ::syscall(SYS_setresuid, uid, uid, uid) == 0 && ::geteuid() == uid;
}

// Runs `script` with sh as `account` through setpriv (its own group, no others); true when it
// ended with status 0.
bool RunAs(const std::string& account, const std::string& script);

// Local accounts made for one test: each account gets a group of its own, and groups of the
// test's own may be shared. Removed when the object goes. Names carry the process id, so tests
// running at once never share an account.

class TestAccounts
{
  public:
    TestAccounts() = default;
    ~TestAccounts();
    TestAccounts(const TestAccounts&) = delete;
    TestAccounts& operator=(const TestAccounts&) = delete;

    // The group `stem` (its full name is returned); empty when it cannot be made.
    std::string AddGroup(const std::string& stem);
    // The user `stem` with a group of the same name as its primary group, also a member of
    // `groups` (full names), its home folder `home` (not made); empty when it cannot be made.
    std::string AddUser(const std::string& stem, const std::vector<std::string>& groups = {},
                        const std::string& home = "/nonexistent");
    // Makes `group` the primary group of `user`.
    bool SetPrimaryGroup(const std::string& user, const std::string& group);
    // Makes `user` a member of `group`, or no longer one.
    bool AddMember(const std::string& user, const std::string& group);
    bool RemoveMember(const std::string& user, const std::string& group);

    static uid_t Uid(const std::string& user);
    static gid_t Gid(const std::string& group);

  private:
    std::vector<std::string> m_users, m_groups;
};

// One account of a fixed name made for the test (a system account: no home, no login), removed
// again when the object goes; each test names its own, since tests of other programs run at once
// and the removal would pull it from under them. One left by a test that was killed is used again.
class TestAccount
{
  public:
    explicit TestAccount(std::string name);
    ~TestAccount();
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

// Runs `check` in a child process as `uid`, with primary group `gid` and `groups` besides, and
// returns what it answered; "(failed ...)" when the child could not become that user or ended badly.
std::string AnswerAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                     const std::function<std::string()>& check);

} // namespace torvo::test
