#pragma once
// A private scratch folder (owner-only, unique name under the temporary folder), deleted with
// everything in it when the object goes; links inside are removed, never followed.
#include <string>

namespace torvo
{

class ScratchFolder
{
  public:
    // `tag` becomes part of the folder's name ("torvo-<tag>-XXXXXX").
    explicit ScratchFolder(const std::string& tag = "scratch");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

} // namespace torvo
