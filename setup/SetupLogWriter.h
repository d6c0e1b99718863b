#pragma once
// Writes the setup log line by line while the install runs, so that whatever was installed before
// a failure is on record. Every call returns 1 on success and a negative code on failure.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace torvo::setup
{

class SetupLogWriter
{
  public:
    static constexpr int kOk = 1;
    static constexpr int kCannotCreate = -1; // the file cannot be created in the target folder
    static constexpr int kNotWritable = -2;  // a character above U+00FF; nothing of the line is written
    static constexpr int kWriteFailed = -3;  // the system refused the write
    static constexpr int kNotOpen = -4;

    SetupLogWriter() = default;
    ~SetupLogWriter();
    SetupLogWriter(const SetupLogWriter&) = delete;
    SetupLogWriter& operator=(const SetupLogWriter&) = delete;

    // Creates or overwrites "setup.log" in `targetFolder`; a link there that leads out of the
    // folder is refused.
    int Open(const std::filesystem::path& targetFolder);
    // One line (UTF-8 text, without its line end).
    int WriteLine(std::string_view line);
    int Close();

    bool IsOpen() const { return m_file != nullptr; }
    const std::string& LastError() const { return m_error; }
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::FILE* m_file = nullptr;
    std::filesystem::path m_path;
    std::string m_error;
};

} // namespace torvo::setup
