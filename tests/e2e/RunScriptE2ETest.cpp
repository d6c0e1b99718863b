// scripts/run on a fresh clone: it builds the program it is asked to run. The script runs from a
// copy of the scripts folder whose install step does nothing and whose build step makes each target
// it is given as a small program that notes that it ran.
#include "E2ESupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>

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

} // namespace
