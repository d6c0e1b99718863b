#pragma once
// Private folders for the files a fuzz target needs besides its input: in memory when the system
// has such a folder, removed with everything in them when the process ends.
//
// A run that crashes (a finding, a signal, a kill) ends without its exit handlers, so its folder
// stays. Each folder is therefore locked by its process for as long as it lives (an flock on the
// folder itself, taken before the folder gets its name), and every later run of a target removes
// the folders of its stem whose lock nobody holds: runs side by side (libFuzzer's jobs, several
// users) keep theirs, and no process id that the system may reuse is trusted.
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fuzz_folder
{

// Where the folders go: in memory first, since the programs under test write their files durably
// (each synced to the disk), which on a disk would take most of every run.
inline std::vector<std::filesystem::path> Bases()
{
    return {"/dev/shm", std::filesystem::temp_directory_path()};
}

// The folders of `stem` under `base` that no live process holds (ours only; links are not
// followed, and a folder held by a run that is still going is left to it).
inline void RemoveAbandoned(const std::filesystem::path& base, const std::string& stem)
{
    DIR* dir = ::opendir(base.c_str());
    if (!dir)
        return;
    const std::string prefix = stem + ".";
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (std::string(e->d_name).rfind(prefix, 0) == 0)
            names.emplace_back(e->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::filesystem::path path = base / name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {
        };
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        ::close(fd);
    }
}

// A new folder `base`/`stem`.XXXXXX, held by this process until it ends; empty when none can be
// made there.
inline std::string MakeHeld(const std::filesystem::path& base, const std::string& stem)
{
    // Made under a hidden name, locked, and only then given the name that others look for, so
    // that no run ever finds it unlocked.
    std::string hidden = (base / ("." + stem + ".XXXXXX")).string();
    if (!::mkdtemp(hidden.data()))
        return {};
    const int fd = ::open(hidden.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        ::rmdir(hidden.c_str());
        return {};
    }
    const std::string suffix = hidden.substr(hidden.size() - 6);
    const std::string named = (base / (stem + "." + suffix)).string();
    if (::rename(hidden.c_str(), named.c_str()) != 0) {
        ::close(fd);
        ::rmdir(hidden.c_str());
        return {};
    }
    // The descriptor stays open (and the lock held) for the life of the process.
    return named;
}

// The folders this process made, removed at exit. Never destroyed itself: the exit handler that
// removes them runs after the destructors of statics made later than it.
inline std::vector<std::string>& Made()
{
    static auto* made = new std::vector<std::string>;
    return *made;
}

} // namespace fuzz_folder

// A new private folder for `stem` (one per call), removed at exit; abandoned folders of earlier
// runs of the same stem go first. Aborts when no folder can be made at all.
inline std::string MakeFuzzFolder(const std::string& stem)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    static const bool registered = [] {
        std::atexit([] {
            for (const std::string& folder : fuzz_folder::Made()) {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            }
        });
        return true;
    }();
    static_cast<void>(registered);
    for (const std::filesystem::path& base : fuzz_folder::Bases()) {
        fuzz_folder::RemoveAbandoned(base, stem);
        if (std::string folder = fuzz_folder::MakeHeld(base, stem); !folder.empty()) {
            fuzz_folder::Made().push_back(folder);
            return folder;
        }
    }
    std::abort();
}

// The one folder of `stem` for this process, made on first use.
inline const std::string& FuzzTempFolder(const char* stem)
{
    static std::mutex lock;
    // Never destroyed: targets keep references to these names in statics of their own.
    static auto* folders = new std::map<std::string, std::string>;
    const std::lock_guard<std::mutex> hold(lock);
    auto found = folders->find(stem);
    if (found == folders->end())
        found = folders->emplace(stem, MakeFuzzFolder(stem)).first;
    return found->second;
}
