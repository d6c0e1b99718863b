#pragma once
// Shared by the whole-program tests: the Qt core application, build folders, file contents, and
// the environment that gives a started program a home, settings and runtime folder of its own.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace e2e
{
// Sends `signal` to a program this test started. One that has ended has no id any more, and
// kill(0) would signal this test's whole process group, ctest with it.
inline bool SignalProgram(const QProcess& program, int signal)
{
    const qint64 pid = program.processId();
    return pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

inline void EnsureApp()
{
    static int argc = 1;
    static char name[] = "e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

inline std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

inline std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes config, home, storage and an owner-only run folder under `tmp`.
inline void MakeProgramFolders(const std::filesystem::path& tmp)
{
    namespace fs = std::filesystem;
    for (const char* d : {"config", "home", "storage", "run"})
        fs::create_directories(tmp / d);
    fs::permissions(tmp / "run", fs::perms::owner_all, fs::perm_options::replace);
}

// Those folders, and the environment that points a program at them and at the simulated
// instrument's socket.
inline QProcessEnvironment ProgramEnvironment(const std::filesystem::path& tmp, const std::string& socket)
{
    MakeProgramFolders(tmp);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString((tmp / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((tmp / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((tmp / "run").string()));
    env.insert("TORVO_USB_SIM", QString::fromStdString(socket));
    return env;
}

} // namespace e2e
