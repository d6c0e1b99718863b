#pragma once
// A report document written into a Word document instead of being printed: the word processor
// does the layout, so only the page breaks the report's builder added appear, each followed by
// the page title again.
#include "plugin/CWordDocument.h"
#include "report/CPrinter.h"

#include <functional>
#include <string>

namespace torvo
{

// The font family name of a report font slot (0..2) in the current language.
using FontFaceNames = std::function<std::u16string(int slot)>;

// 1 when the report was written into `word`, 0 when it holds nothing.
int PrintToWord(const CPrinter& report, CWordDocument& word, const FontFaceNames& faces);

} // namespace torvo
