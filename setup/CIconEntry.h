#pragma once
// One shortcut of the install list.
#include <string>

namespace torvo::setup
{

struct CIconEntry {
    std::string program;     // the program's file name, lower-cased
    std::string description; // the shortcut's name
    std::string fullPath;    // the installed program's path; empty until the install sets it
};

} // namespace torvo::setup
