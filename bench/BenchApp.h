#pragma once
// The one application object that a benchmark of window classes needs (offscreen unless the
// environment names another platform).
#include <QApplication>

inline void EnsureBenchApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}
