#pragma once
// The installer carries every file it installs in one ZIP archive built into the program. It is
// unpacked into a private folder of its own (mode 0700, a fresh name under WorkingFolderBase()),
// never a shared one, and removed when the installer ends.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace torvo::setup
{

struct UnpackResult {
    bool ok = true;
    std::vector<std::string> errors; // one per member that could not be unpacked, or the archive's own
};

// Extracts every member of the archive into `folder`. Members are plain file names (the archive
// holds no folders); a member with any other name, a link, or a name met twice is refused and
// reported. A member's executable bits are kept; set-id bits never are.
UnpackResult UnpackArchive(std::span<const uint8_t> archive, const std::filesystem::path& folder);

// Where working folders are made: one place whatever the environment says, so that every run
// finds what a killed run left.
std::filesystem::path WorkingFolderBase();

class PrivateFolder
{
  public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Creates a fresh folder under WorkingFolderBase() and holds a lock on it while it lives; empty
    // on success, else why not.
    std::string Create(const std::string& stem);
    // Removes the folder with everything in it (never following a link); empty on success.
    std::string Remove();
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
    int m_lock = -1;
};

// Removes the folders that Create made for `stem` and that no living process holds any more (left
// by an installer that was killed), as far as they belong to the running user.
void RemoveAbandonedFolders(const std::string& stem);

} // namespace torvo::setup
