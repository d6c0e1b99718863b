#pragma once
// One simulated instrument per storage folder: two serving the same files would overwrite each
// other's, and the second would take over the first one's socket. The serving instrument holds a
// lock on a file of the folder for as long as it runs; the file names its socket, so that another
// program (a second run of the start script) can use that instrument instead of starting one.
#include <optional>
#include <string>

namespace torvo::sim
{

class SimStorageLock
{
  public:
    // In the storage folder; a name starting with '.' is no instrument file.
    static constexpr const char* kFileName = ".serving";

    SimStorageLock() = default;
    SimStorageLock(const SimStorageLock&) = delete;
    SimStorageLock& operator=(const SimStorageLock&) = delete;
    ~SimStorageLock(); // the lock goes with the process too

    enum class Result { Taken, HeldElsewhere, Failed };
    // Takes the lock of `storageDir` (created when missing). `error`: why it failed.
    Result Take(const std::string& storageDir, std::string* error);
    // Names the socket the instrument serves, once it listens: from then on Serving() finds it.
    bool NameSocket(const std::string& socket);

    // The socket of the instrument that serves `storageDir` now, if one does and listens already.
    static std::optional<std::string> Serving(const std::string& storageDir);

  private:
    int m_fd = -1;
};

} // namespace torvo::sim
