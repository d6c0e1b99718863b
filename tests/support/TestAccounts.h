#pragma once
// Local accounts made for one test, to act as other users for real: each account gets a group of
// its own, and groups of the test's own may be shared. Made with useradd/groupadd (root only) and
// removed when the object goes. Names carry the process id, so tests running at once never share
// an account.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace torvo::test
{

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

// Runs `check` in a child process as `uid`, with primary group `gid` and `groups` besides, and
// returns what it answered; "(failed ...)" when the child could not become that user or ended badly.
std::string AnswerAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                     const std::function<std::string()>& check);

} // namespace torvo::test
