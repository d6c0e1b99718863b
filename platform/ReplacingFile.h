#pragma once
// A file written under a temporary name in its destination's folder and renamed over the
// destination once it is complete, so that a failed or interrupted write never leaves a partial
// file under the chosen name and never harms the file that was there before.
#include <string>
#include <string_view>

namespace torvo
{

class ReplacingFile
{
  public:
    explicit ReplacingFile(std::string destination);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();

    // Creates the empty temporary file; false (Error() says why) when the folder takes no new file.
    bool Create();
    // Where the content goes until Commit: a writer that opens files by name may write here.
    const std::string& TemporaryPath() const { return m_temporary; }
    // Appends to the temporary file (after Create).
    bool Write(std::string_view bytes);
    // Flushes the temporary file to disk and renames it over the destination.
    bool Commit();
    const std::string& Error() const { return m_error; }
    // The errno value behind Error(); 0 while nothing failed.
    int ErrorNumber() const { return m_errorNumber; }

  private:
    bool Fail(const char* what);

    std::string m_destination;
    std::string m_temporary;
    std::string m_error;
    int m_errorNumber = 0;
    int m_fd = -1;
    bool m_committed = false;
};

// Writes `bytes` to `path` through a ReplacingFile; false with `error` (and `errorNumber`, the errno
// value behind it, when given) set when it failed.
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error,
                        int* errorNumber = nullptr);

} // namespace torvo
