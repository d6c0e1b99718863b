#pragma once
// An earlier installation of the same product, kept while a new one takes its place. Before the
// earlier one's uninstaller runs, every file it has on record (its record, its setup log and the
// use counts of shared files among them) gets a second name in a private folder: a link where the
// file system allows one, else a copy. When the new install fails after that removal, the earlier
// installation is put back as it was, so that a working installation is never replaced by none.
#include <filesystem>
#include <string>
#include <vector>

namespace torvo::setup
{

class KeptInstallation
{
  public:
    // Kept files go into `folder`, made when the first one is kept and removed with them.
    explicit KeptInstallation(std::filesystem::path folder);
    ~KeptInstallation();
    KeptInstallation(const KeptInstallation&) = delete;
    KeptInstallation& operator=(const KeptInstallation&) = delete;

    // Keeps the installation on record in `recordPath`; empty on success, else why not, and then
    // nothing of it is kept. An installation whose record or log the removal refuses is left as it
    // is by its removal too: nothing of it needs keeping.
    std::string Keep(const std::filesystem::path& recordPath);
    bool Empty() const { return m_files.empty(); }
    // Puts every kept file back where it was, with the folders it needs; why for each that could
    // not be. Nothing is kept afterwards.
    std::vector<std::string> Restore();
    // Whether a device rule was among what Restore put back.
    bool RestoredRules() const { return m_restoredRules; }
    // Lets go of what is kept: the new installation is in place.
    void Discard();

  private:
    struct File {
        std::filesystem::path original;
        std::filesystem::path kept;
    };
    std::string KeepFile(const std::filesystem::path& original);

    std::filesystem::path m_folder;
    std::vector<File> m_files;
    bool m_restoredRules = false;
};

} // namespace torvo::setup
