#pragma once
// The texts of the instrument-settings page: eight titled sections in four bands of two, each with
// a left and a right column of "name = value" rows, formatted from an InstrumentViewRecord. The
// window measures and draws them; everything that decides what a row says is here.
#include "plugin/InstrumentViewRecord.h"

#include <array>
#include <string>
#include <vector>

class ITextSource;

struct InstrumentViewSection {
    std::u16string title; // with its ':'
    int leftX = 0;        // the title and the left column
    int rightX = 0;
    std::vector<std::u16string> left, right;
};

struct InstrumentViewBand {
    InstrumentViewSection first; // its left column decides where the next band starts
    InstrumentViewSection second;
};

using InstrumentViewPage = std::array<InstrumentViewBand, 4>;

// `texts` gives the plug-in's language by its own numbers.
InstrumentViewPage BuildInstrumentViewPage(const InstrumentViewRecord& record, bool imperial,
                                           const ITextSource& texts);
