/*
 * Opens "setup.log" inside the target folder through ResolveInside, then writes each UTF-8 line as
 * single-byte text ended by CR LF and flushes it at once. m_error holds the message of the last
 * failure and is cleared by a successful Open. Open closes any file still open, so one writer can
 * be opened again.
 */
#include "setup/SetupLogWriter.h"

#include "setup/Latin1.h"
#include "setup/SafePath.h"
#include "setup/SetupTexts.h"

#include <cerrno>
#include <cstring>

namespace torvo::setup
{

SetupLogWriter::~SetupLogWriter()
{
    Close();
}

int SetupLogWriter::Open(const std::filesystem::path& targetFolder)
{
    Close();
    // A link named "setup.log" is resolved here, so one leading out of the folder is refused
    // before fopen; "wb" empties an existing log.
    const ResolvedPath resolved = ResolveInside(targetFolder, "setup.log");
    if (!resolved.ok) {
        m_error = resolved.error;
        return kCannotCreate;
    }
    m_path = resolved.path;
    m_file = std::fopen(m_path.c_str(), "wb");
    if (!m_file) {
        m_error = "cannot create \"" + m_path.string() + "\": " + SystemReason(errno);
        return kCannotCreate;
    }
    m_error.clear();
    return kOk;
}

int SetupLogWriter::WriteLine(std::string_view line)
{
    if (!m_file) {
        m_error = "the setup log is not open";
        return kNotOpen;
    }
    std::optional<std::string> bytes = Utf8ToLatin1(line);
    if (!bytes) {
        // A substitute character would make the uninstaller look for a different file.
        m_error = "\"" + std::string(line) + "\" holds a character the setup log cannot hold";
        return kNotWritable;
    }
    // The line end is added after the conversion, so the file always holds CR LF whatever the
    // caller passed.
    bytes->append("\r\n");
    // Each line reaches the file at once: a killed install leaves its log as far as it got.
    if (std::fwrite(bytes->data(), 1, bytes->size(), m_file) != bytes->size() || std::fflush(m_file) != 0) {
        m_error = "cannot write \"" + m_path.string() + "\": " + SystemReason(errno);
        return kWriteFailed;
    }
    return kOk;
}

int SetupLogWriter::Close()
{
    if (!m_file)
        return kOk;
    // m_file is cleared even when fclose fails, so a second Close, or the destructor, returns kOk.
    const bool failed = std::fclose(m_file) != 0;
    m_file = nullptr;
    if (failed) {
        m_error = "cannot write \"" + m_path.string() + "\": " + SystemReason(errno);
        return kWriteFailed;
    }
    return kOk;
}

} // namespace torvo::setup
