/*
 * Reads the comment that follows a set-up record straight from a file on the PC's disk.
 */
#include "viewer/RecordComment.h"

#include "viewer/CViewerLink.h"

#include "link/RecordTypes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace torvo::viewer
{

bool TypeHasComment(int type)
{
    // The plug-in numbers its types as the record types are listed; set-ups carry the comment.
    const records::RecordType* known = records::RecordTypeAt(type);
    return known && known->setup;
}

std::string ReadRecordComment(const std::string& path)
{
    constexpr off_t kOffset = CViewerLink::kCommentOffset;
    constexpr size_t kBytes = CViewerLink::kCommentBytes;
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; the S_ISREG check below
    // then turns such a file away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::vector<uint8_t> bytes(kBytes);
    struct stat st {
    };
    // A file that ends before kOffset + kBytes, or a short pread, gives empty text.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kOffset + off_t(kBytes) &&
                    ::pread(fd, bytes.data(), kBytes, kOffset) == static_cast<ssize_t>(kBytes);
    ::close(fd);
    return ok ? CViewerLink::CommentText(bytes) : std::string();
}

} // namespace torvo::viewer
