#pragma once
// A fresh folder for one test, deleted (without following links) when the object goes.
#include <filesystem>
#include <string>

namespace torvo::test
{

class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    // Writes `content` to Path()/name (creating parent folders) and returns the full path.
    std::filesystem::path Write(const std::string& name, const std::string& content) const;
    // The whole content of any file; empty when it cannot be read.
    static std::string Read(const std::filesystem::path& path);

  private:
    std::filesystem::path m_path;
};

} // namespace torvo::test
