#pragma once
// Whether a logger on the instrument is formatted as Init.ini says: its index file must be the
// layout's size and both files must begin with the layout byte, or the logger cannot store a cell.
#include "link/MeasuringFamily.h"

class InstrumentFileService;

namespace DataLogger
{

enum class FilesState {
    kSound,   // both files there, of the layout
    kMissing, // the index or the data file is absent (or empty)
    kDamaged, // there, but not of the layout
    kNoLink,  // the instrument did not answer
};

// Checks the index and data file of the logger `kind` against `layout` (1..4);
// a layout outside 1..4 reads as damaged. Opens and closes the files; reads one byte of each.
FilesState CheckFiles(InstrumentFileService& files, MeasuringFamily kind, int layout);

} // namespace DataLogger
