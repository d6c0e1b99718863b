#pragma once
// The simulated instrument as its own process, started the way scripts/run starts it, in a
// scratch folder that goes with it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace torvo::bench
{

// The build folder: benchmarks live in <build>/bench.
inline std::string BuildDir()
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path().string();
}

class SimProcess
{
  public:
    // `withLog`: the exchange log that scripts/run keeps, one line per exchange.
    explicit SimProcess(bool withLog = false)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "torvo-bench-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        socket_ = dir_ + "/sim.sock";
        std::vector<std::string> args = {BuildDir() + "/bin/torvo-instrument-sim", "--socket", socket_,
                                         "--storage", dir_ + "/store"};
        if (withLog) {
            log_ = dir_ + "/exchange.log";
            args.insert(args.end(), {"--log", log_});
        }
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        for (int i = 0; i < 500 && pid_ > 0 && !std::filesystem::exists(socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SimProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& Socket() const { return socket_; }
    bool Running() const { return pid_ > 0 && std::filesystem::exists(socket_); }
    // Exchanges logged so far (0 without the log).
    long Exchanges() const
    {
        std::ifstream in(log_);
        long lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        return lines;
    }

  private:
    std::string dir_;
    std::string socket_;
    std::string log_;
    pid_t pid_ = -1;
};

} // namespace torvo::bench
