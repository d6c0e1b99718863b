// scripts/run on a fresh clone: it builds the program it is asked to run. The script runs from a
// copy of the scripts folder whose install step does nothing and whose build step makes each target
// it is given as a small program that notes that it ran.
#include "E2ESupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

void WriteScript(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

TEST(RunScript, BuildsTheProgramItRunsFromAFreshClone)
{
    e2e::EnsureApp();
    const fs::path source = fs::path(e2e::EnvOr("TORVO_SOURCE_DIR", "."));
    if (!fs::exists(source / "scripts" / "run"))
        GTEST_SKIP() << "scripts/run is not there";
    struct Case {
        QStringList arguments;
        const char* program;
    } cases[] = {
        {{"--usb"}, "Torvo"},
        {{"--usb", "viewer"}, "TorvoViewer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        torvo::test::TempDir tmp;
        const fs::path repo = tmp / "clone";
        fs::create_directories(repo / "scripts");
        fs::copy_file(source / "scripts" / "run", repo / "scripts" / "run");
        WriteScript(repo / "scripts" / "install-deps", "#!/bin/sh\nexit 0\n");
        WriteScript(repo / "scripts" / "build",
                    "#!/bin/sh\ndir=$1; shift\nmkdir -p \"$dir/bin\"\nfor target; do\n"
                    "  printf '#!/bin/sh\\necho %s \"$@\" >> \"%s\"\\n' \"$target\" \"$PWD/ran\" "
                    "> \"$dir/bin/$target\"\n  chmod +x \"$dir/bin/$target\"\ndone\n");

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        run.setProcessEnvironment(env);
        run.start("bash", QStringList{QString::fromStdString((repo / "scripts" / "run").string())}
                              << c.arguments << "--extra");
        ASSERT_TRUE(run.waitForStarted(10000));
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        EXPECT_EQ(e2e::ReadAll(repo / "ran"), std::string(c.program) + " --extra\n");
    }
}

// At its end the script looks for the viewers it started, several times; a program started per
// running process made that take half a minute on a busy machine. The look is one pass of the
// shell's own: no program runs for it, and it finds exactly the viewers of its instrument.
TEST(RunScript, FindsItsViewersWithoutAProgramPerProcess)
{
    e2e::EnsureApp();
    const fs::path source = fs::path(e2e::EnvOr("TORVO_SOURCE_DIR", "."));
    if (!fs::exists(source / "scripts" / "run"))
        GTEST_SKIP() << "scripts/run is not there";
    torvo::test::TempDir tmp;
    // Stand-ins for the viewer: a sleeping program under its name, one on this instrument and
    // one on another.
    const fs::path viewer = tmp / "TorvoViewer";
    fs::copy_file("/bin/sleep", viewer);
    const fs::path mine = tmp / "mine.sock", other = tmp / "other.sock";
    QProcess ours, theirs;
    for (auto [process, socket] : {std::pair{&ours, mine}, std::pair{&theirs, other}}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TORVO_USB_SIM", QString::fromStdString(socket.string()));
        process->setProcessEnvironment(env);
        process->start(QString::fromStdString(viewer.string()), {"60"});
        ASSERT_TRUE(process->waitForStarted(10000));
    }
    // Every program the look could start notes that it ran.
    const fs::path stubs = tmp / "stubs";
    fs::create_directories(stubs);
    for (const char* name : {"cat", "tr", "grep", "ps", "pgrep", "awk", "sed", "sleep"})
        WriteScript(stubs / name,
                    "#!/bin/sh\necho " + std::string(name) + " >> \"" + (tmp / "ran").string() + "\"\n");
    QProcess look;
    look.start("bash", {"-c", QString::fromStdString("eval \"$(sed -n '/^viewers_here() {/,/^}/p' \"" +
                                                     (source / "scripts" / "run").string() +
                                                     "\")\"\nsocket=" + mine.string() +
                                                     "\nPATH=" + stubs.string() + "\nviewers_here\n")});
    ASSERT_TRUE(look.waitForFinished(60000));
    EXPECT_EQ(look.readAllStandardOutput().toStdString(), std::to_string(ours.processId()) + "\n");
    EXPECT_FALSE(fs::exists(tmp / "ran")) << e2e::ReadAll(tmp / "ran");
    for (QProcess* process : {&ours, &theirs}) {
        process->kill();
        process->waitForFinished(10000);
    }
}

} // namespace
