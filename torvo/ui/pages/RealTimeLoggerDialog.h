#pragma once
// How the miscellaneous page runs the real-time logger dialog: a function that runs it modally
// over `parent` and returns 1 when it ended with OK (the program then goes to the start page).
// The program gives one to the page factory at start-up; without one the button tells the
// operator the logger is not available.
#include <functional>

class QWidget;

using RealTimeLoggerDialogRunner = std::function<int(QWidget* parent)>;
