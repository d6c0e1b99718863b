#pragma once
// The language database the tests of one test program share, where the programs own theirs in
// their context.
#include "shell/CLDBReader.h"

namespace torvo
{

inline CLDBReader& LanguageDb()
{
    static CLDBReader db;
    return db;
}

} // namespace torvo
