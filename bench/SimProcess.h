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
        m_dir = ::mkdtemp(tmpl.data());
        m_socket = m_dir + "/sim.sock";
        std::vector<std::string> args = {BuildDir() + "/bin/torvo-instrument-sim", "--socket", m_socket,
                                         "--storage", m_dir + "/store"};
        if (withLog) {
            m_log = m_dir + "/exchange.log";
            args.insert(args.end(), {"--log", m_log});
        }
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        for (int i = 0; i < 500 && m_pid > 0 && !std::filesystem::exists(m_socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SimProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& Socket() const { return m_socket; }
    bool Running() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    // Exchanges logged so far (0 without the log).
    long Exchanges() const
    {
        std::ifstream in(m_log);
        long lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        return lines;
    }

  private:
    std::string m_dir;
    std::string m_socket;
    std::string m_log;
    pid_t m_pid = -1;
};

} // namespace torvo::bench
