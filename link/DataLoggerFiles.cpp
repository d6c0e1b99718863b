/*
 * Works out the state of a logger's file pair by opening each file for its size and first byte,
 * then testing both against the expected layout. A link failure on either file outranks every
 * other result.
 */
#include "link/DataLoggerFiles.h"

#include "link/DataLoggerLayout.h"
#include "link/InstrumentFileService.h"

#include <vector>

namespace DataLogger
{
namespace
{

// Size of the file (0 when absent) and its first byte; false when the link failed.
bool SizeAndFirstByte(InstrumentFileService& files, const char* name, int32_t& size, int& first)
{
    size = files.OpenInstrumentFile(name);
    if (size < 0)
        return false;
    // -1 stands for an empty file, and no layout byte can match it.
    first = -1;
    if (size > 0) {
        std::vector<uint8_t> byte;
        const int32_t got = files.ReadInstrumentFileAt(0, 1, byte);
        if (got != 1 || byte.empty()) {
            files.CloseInstrumentFile();
            return false;
        }
        first = byte[0];
    }
    files.CloseInstrumentFile();
    return true;
}

} // namespace

FilesState CheckFiles(InstrumentFileService& files, MeasuringFamily kind, int layout)
{
    int32_t indexSize = 0, dataSize = 0;
    int indexLayout = -1, dataLayout = -1;
    if (!SizeAndFirstByte(files, IndexFileName(kind), indexSize, indexLayout) ||
        !SizeAndFirstByte(files, DataFileName(kind), dataSize, dataLayout))
        return FilesState::kNoLink;
    // An empty file counts as missing, and this test comes before any layout test.
    if (indexSize == 0 || dataSize == 0)
        return FilesState::kMissing;
    // Example: layout 2 needs an index of exactly 160001 bytes whose first byte is 2.
    if (!Geometry(layout) || indexSize != IndexFileSize(layout) || indexLayout != layout ||
        dataSize < kDataHeaderSize || dataLayout != layout)
        return FilesState::kDamaged;
    return FilesState::kSound;
}

} // namespace DataLogger
