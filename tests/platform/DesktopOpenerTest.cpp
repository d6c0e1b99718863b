// Whether a file handed to the desktop found a program, judged from the desktop's launcher and, where
// its status says no more than "failed", from the application the desktop names for the type.
// Stand-ins for both tools lie on PATH.
#include "platform/qt/DesktopOpener.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using torvo::DesktopOpening;

namespace
{

struct Case {
    const char* what;
    const char* launcher; // body of xdg-open; nullptr: there is none
    const char* mime;     // body of xdg-mime; nullptr: there is none
    DesktopOpening expected;
};

TEST(DesktopOpener, SaysNoProgramOnlyWhenNothingOpensTheFile)
{
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const Case cases[] = {
        {"a program took it", "exit 0", nullptr, DesktopOpening::Opened},
        {"no launcher", nullptr, nullptr, DesktopOpening::NoProgram},
        {"no way to open it", "exit 3", nullptr, DesktopOpening::NoProgram},
        // Without a known desktop the launcher waits for the program, and passes on its failure.
        {"the program started ended in error", "exit 4", "echo libreoffice-calc.desktop",
         DesktopOpening::Unknown},
        {"the desktop's opener knows no program", "exit 4", "exit 0", DesktopOpening::NoProgram},
        {"the desktop says there is no default", "exit 4",
         "echo 'No default applications for \"application/x-test\"'", DesktopOpening::NoProgram},
        {"failed, and no way to ask", "exit 4", nullptr, DesktopOpening::Unknown},
        {"failed, and the question too", "exit 4", "exit 5", DesktopOpening::Unknown},
        {"the launcher was killed", "kill -9 $$", nullptr, DesktopOpening::Unknown},
        {"the file is missing", "exit 2", nullptr, DesktopOpening::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        torvo::test::TempDir tools;
        const auto tool = [&](const char* toolName, const char* body) {
            if (!body)
                return;
            const fs::path script =
                tools.Write(toolName, std::string("#!/bin/sh\necho \"$@\" >> \"") +
                                          (tools / "asked").string() + "\"\n" + body + "\n");
            fs::permissions(script, fs::perms::owner_all);
        };
        tool("xdg-open", c.launcher);
        tool("xdg-mime", c.mime);
        const torvo::test::ScopedEnv path("PATH", tools.Path().string());

        std::optional<DesktopOpening> got;
        QObject owner;
        QEventLoop loop;
        torvo::OpenWithDesktop(
            QStringLiteral("/tmp/book.xlsx"), &owner,
            [&](DesktopOpening opening) {
                EXPECT_FALSE(got) << "told twice";
                got = opening;
                loop.quit();
            },
            false);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a guard against hanging only
        if (!got)
            loop.exec();
        ASSERT_TRUE(got) << "nothing was told";
        EXPECT_EQ(*got, c.expected);
        if (c.mime && c.launcher && std::string(c.launcher) == "exit 4") {
            EXPECT_NE(
                torvo::test::TempDir::Read(tools / "asked")
                    .find("query default application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
                std::string::npos);
        }
    }
}

// Once its owner is gone, a launch tells nothing.
TEST(DesktopOpener, TellsNothingOnceItsOwnerIsGone)
{
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    torvo::test::TempDir tools;
    const fs::path script = tools.Write("xdg-open", "#!/bin/sh\nexit 3\n");
    fs::permissions(script, fs::perms::owner_all);
    const torvo::test::ScopedEnv path("PATH", tools.Path().string());
    bool told = false;
    {
        QObject owner;
        torvo::OpenWithDesktop(
            QStringLiteral("/tmp/book.xlsx"), &owner, [&](DesktopOpening) { told = true; }, false);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
}

// Root starts none of the desktop's programs, whatever the desktop would pick: it is told, later,
// that nothing was opened, and neither tool ran. Nor does a root launch tell an owner that is gone.
TEST(DesktopOpener, RootStartsNothing)
{
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    torvo::test::TempDir tools;
    for (const char* tool : {"xdg-open", "xdg-mime"}) {
        const fs::path script =
            tools.Write(tool, "#!/bin/sh\ntouch \"" + (tools / "ran").string() + "\"\nexit 0\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    const torvo::test::ScopedEnv path("PATH", tools.Path().string());
    std::optional<DesktopOpening> got;
    QObject owner;
    bool gone = false;
    {
        QObject passing;
        torvo::OpenWithDesktop(
            QStringLiteral("/tmp/book.xlsx"), &passing, [&](DesktopOpening) { gone = true; }, true);
    }
    torvo::OpenWithDesktop(
        QStringLiteral("/tmp/book.xlsx"), &owner, [&](DesktopOpening opening) { got = opening; }, true);
    EXPECT_FALSE(got) << "told before the event loop ran";
    for (int i = 0; i < 20 && !got; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, DesktopOpening::NotAsRoot);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(fs::exists(tools / "ran"));
}

} // namespace
