#pragma once
// Shared by the viewer's window tests: one QApplication for the run, and the stand-in plug-ins.
#include <QApplication>

#include <string>

namespace viewer_test
{

inline void EnsureApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "viewer_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

inline std::string FakePlugInFolder(const char* kind)
{
    return std::string(TORVO_FAKE_PLUGIN_DIR) + "/" + kind;
}

} // namespace viewer_test
