#pragma once
// The data loggers on the instrument: which files hold each one and the four grid layouts.
// A logger is an index file (layout byte, then one signed 32-bit data-file offset per cell, 0 for an
// empty cell) and a data file (layout byte, 0, then set-up records with their A-scan in the order
// first written).
#include "link/MeasuringFamily.h"
#include "link/SetupRecordLayout.h"

#include <cstdint>

// DataLoggerLayout: 1 "1D" ... 4 "4D".
using DataLoggerLayout = uint8_t;

struct DataLoggerGeometry {
    DataLoggerLayout layout;
    const char* label; // as the data-logger page shows it
    int32_t dims[4];   // a x b x c x d
    int32_t digits[4]; // digits shown per axis
    int32_t cells;     // N
};

namespace DataLogger
{
constexpr int32_t kRecordSize = int32_t(SetupRecord::kAScanSize);
// Bytes in front of the first record of a data file: the layout byte and a 0.
constexpr int32_t kDataHeaderSize = 2;
constexpr const char* kStagingFile = "DLAPP.TMP";
// lParam of WM_TRANSFER_DONE and wParam of WM_PROGRESS_DONE: whether the work fell short.
constexpr intptr_t kTransferComplete = 0;
constexpr intptr_t kTransferFailed = 1;

// The layout's row of the table, nullptr outside 1..4.
const DataLoggerGeometry* Geometry(int layout);
// 1 + 4N, the size of a formatted index file; 0 outside 1..4.
int32_t IndexFileSize(int layout);
// The layout whose index file has exactly this size, 0 for none.
int LayoutOfIndexSize(int64_t size);
// File names of a logger: thickness's, anything else corrosion's.
const char* IndexFileName(MeasuringFamily logger);
const char* DataFileName(MeasuringFamily logger);
} // namespace DataLogger
