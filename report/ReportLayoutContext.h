#pragma once
// What the objects of one report share while it is laid out and drawn: the page they are placed
// on, the font cache and the store of laid-out lines. Each report has its own, so that two reports
// can be laid out at once.
#include "report/CFontCollection.h"
#include "report/LineStore.h"
#include "report/ReportPageState.h"
#include "report/TextLine.h"

#include <vector>

namespace torvo
{

struct ReportLayoutContext {
    ReportPageState page;
    CFontCollection fonts;
    // The lines and words of the laid-out paragraphs, which point into it until it is rewound.
    // Laying out takes them from its blocks rather than an allocation per line.
    LineStore lineStore;
    // Reused by each paragraph while it is broken into lines.
    std::vector<LineWord> wordScratch;
    std::vector<TextLine> lineScratch;
};

} // namespace torvo
