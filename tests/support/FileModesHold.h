#pragma once
// Root opens a file whatever its mode. For as long as a FileModesHold lives, the calling thread goes
// without the capabilities that let it, so that a mode set in a test counts as it does for a user.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace torvo::test
{

class FileModesHold
{
  public:
    FileModesHold()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~FileModesHold()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    FileModesHold(const FileModesHold&) = delete;
    FileModesHold& operator=(const FileModesHold&) = delete;

    // Whether a file's mode now decides what this thread may do with it.
    bool Holds() const { return ::geteuid() != 0 || m_dropped; }

  private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

} // namespace torvo::test
