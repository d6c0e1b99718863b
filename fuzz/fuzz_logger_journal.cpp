// The journal of a reading appended to a data logger (DLAPP.JNL) as the next connection finds it on
// the instrument, beside the logger's files: whatever a cut store, a misread or another program left
// there. The connection points the journal's cell at the record when the record arrived whole at
// its place, or leaves the cell as it was; no other cell and no byte of the data file change, a cell
// the instrument wrote (its own reading, or cleared after the journal said the cell was pointed at
// the record) stays, and the journal goes.
//   byte 0: bit 0 the corrosion logger, bit 1 a journal built for the fields below (else the rest
//           of the input is the journal), bit 2 the record arrived, bit 3 one byte of it changed,
//           bit 4 the cell already points at it, bit 5 the cell points elsewhere, bit 6 the journal
//           cut short, bit 7 one byte of the journal changed;
//   byte 1: the cell (of the first 64); bytes 2, 3: where the cut or the changed byte falls;
//   byte 4: bits 0-3 records in the data file before the append (up to 15, 64 bytes each), bit 4
//           the journal says the cell was pointed at the record, bit 5 the instrument stored its own
//           reading in the cell since, bit 6 the instrument's own reading at the record's place.
#include "fuzz/FuzzInstrument.h"
#include "link/CUSBInstrument.h"
#include "link/Checksum.h"
#include "link/DataLoggerLayout.h"
#include "link/LoggerFileEditor.h"
#include "platform/LittleEndian.h"
#include "sim/InProcessUsb.h"
#include "tests/support/InProcessInstrument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// Records of 64 bytes keep a run small; the journal names the size it was sealed for.
constexpr uint32_t kRecord = 64;
constexpr int32_t kIndexSize = 1 + 4 * 4000; // layout 1

std::shared_ptr<torvo::sim::SimInstrument>& Instrument()
{
    static std::shared_ptr<torvo::sim::SimInstrument> sim = [] {
        auto s = StartFuzzInstrument("torvo-fuzz-logger-journal");
        torvo::sim::InProcessUsbRegister(s);
        return s;
    }();
    return sim;
}

int32_t Entry(const Bytes& index, int32_t cell)
{
    return le::ReadI32(index.data() + 1 + 4 * cell);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const uint8_t mode = data[0];
    const MeasuringFamily logger = (mode & 1) ? MeasuringFamily::Corrosion : MeasuringFamily::Thickness;
    const int32_t cell = data[1] % 64;
    const size_t records = data[4] % 16;

    // The logger: `records` records, each pointed at by cell 64 + k.
    Bytes index(kIndexSize, 0);
    index[0] = 1;
    Bytes file{1, 0};
    for (size_t k = 0; k < records; ++k) {
        le::WriteU32(index.data() + 1 + 4 * (64 + k), uint32_t(file.size()));
        file.insert(file.end(), kRecord, uint8_t(k + 1));
    }
    const int32_t at = int32_t(file.size());
    Bytes record(kRecord);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i * 7 + data[2]);
    const LoggerFileEditor::Append append{logger, cell, 0, at, kRecord, Crc32(record.data(), record.size())};
    const Bytes own(kRecord, uint8_t(0xC0 | data[3]));
    if (mode & 4) {
        file.insert(file.end(), record.begin(), record.end());
        if (mode & 8)
            file[size_t(at) + data[3] % kRecord] ^= 0x40;
    } else if (data[4] & 0x40) {
        file.insert(file.end(), own.begin(), own.end());
    }
    if (mode & 16)
        le::WriteU32(index.data() + 1 + 4 * cell, uint32_t(at));
    else if (mode & 32)
        le::WriteU32(index.data() + 1 + 4 * cell, 2);
    if (data[4] & 0x20) {
        // The instrument's own reading, stored behind everything and pointed at by the cell.
        le::WriteU32(index.data() + 1 + 4 * cell, uint32_t(file.size()));
        file.insert(file.end(), own.begin(), own.end());
    }
    Bytes journal;
    if (mode & 2) {
        journal = LoggerFileEditor::EncodeAppend(append);
        if (data[4] & 0x10)
            le::AppendU32(journal, uint32_t(at));
        if (mode & 64)
            journal.resize(data[2] % journal.size());
        if ((mode & 128) && !journal.empty())
            journal[data[3] % journal.size()] ^= uint8_t(1 + (data[2] & 0x7F));
    } else {
        journal.assign(data + 5, data + size);
    }

    auto& sim = Instrument();
    torvo::sim::SimFileStore& files = sim->Files();
    files.Remove(LoggerFileEditor::kAppendJournal);
    for (const MeasuringFamily l : {MeasuringFamily::Thickness, MeasuringFamily::Corrosion}) {
        files.Remove(DataLogger::IndexFileName(l));
        files.Remove(DataLogger::DataFileName(l));
    }
    files.WriteAll(DataLogger::IndexFileName(logger), index);
    files.WriteAll(DataLogger::DataFileName(logger), file);
    files.WriteAll(LoggerFileEditor::kAppendJournal, journal);

    bool misread = false;
    const std::optional<LoggerFileEditor::Append> named = LoggerFileEditor::DecodeAppend(journal, &misread);
    if (named && misread)
        std::abort();
    if (named && (mode & 2) && !(mode & (64 | 128)) && named->entryWritten != bool(data[4] & 0x10))
        std::abort();
    {
        auto link = OpenInProcessLink(InProcessUsbEntryPoints(), FuzzLinkOptions(sim));
        if (!link)
            std::abort();
    }

    // No byte of the data file changes, and no cell but the one the journal names, which may only
    // come to point at a record that is whole at its place.
    if (files.ReadAll(DataLogger::DataFileName(logger)) != file)
        std::abort();
    const Bytes after = files.ReadAll(DataLogger::IndexFileName(logger)).value_or(Bytes{});
    if (after.size() != index.size())
        std::abort();
    for (int32_t c = 0; c < 4000; ++c) {
        if (Entry(after, c) == Entry(index, c))
            continue;
        // Never a cell the journal says was pointed at the record already: what it holds now is
        // the instrument's.
        if (!named || named->entryWritten || named->logger != logger || c != named->cell ||
            Entry(after, c) != named->at || Entry(index, c) != named->oldEntry ||
            int64_t(named->at) + named->size > int64_t(file.size()) ||
            Crc32(file.data() + named->at, named->size) != named->crc)
            std::abort();
    }
    // The journal goes: one that reads the same twice is what the instrument holds, whole or not.
    // A whole one built for a record that arrived whole, its cell as it was, points the cell at it.
    if (files.Exists(LoggerFileEditor::kAppendJournal))
        std::abort();
    if ((mode & 2) && !(mode & (64 | 128)) && (mode & 4) && !(mode & 8) && !(mode & 32) &&
        !(data[4] & 0x30) && Entry(after, cell) != at)
        std::abort();
    return 0;
}
