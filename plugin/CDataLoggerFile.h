#pragma once
// A data-logger archive (tdl thickness, cdl corrosion) as the review window shows it: the logger's
// index and data file read from the password-protected ZIP archive, one point per occupied cell with
// its grid coordinates, its reading and its units, the list labels and record names, single records
// on demand, and the point table as an Excel workbook.
//
// Only the two members the kind expects are read from the archive (matched by base name without
// regard to case; names with a path are ignored), and nothing is unpacked to disk: the archive stays
// open while the window is, and a record is read from the data member in place.
#include "link/MeasuringFamily.h"
#include "link/SetupRecordLayout.h"
#include "link/UnitSystem.h"
#include "plugin/ZipMemberReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ITextSource;

// One occupied cell. The largest archive holds 1,280,000 of them, so a point keeps only what its
// coordinates cannot give: they follow from the cell index and the layout (Coordinates).
struct LoggerPoint {
    float value = 0;             // thickness or corrosion thickness, in the record's units
    uint32_t recordOffset = 0;   // of the record in the data file
    uint32_t cellIndex : 30 = 0; // position in the index, from 0
    uint32_t unitFlag : 1 = 0;   // the record's own units, as UnitSystemFlag gives them
    uint32_t damaged : 1 = 0;    // the record does not lie wholly inside the data file

    UnitSystem Units() const { return UnitSystemFromFlag(unitFlag); }
};

class CDataLoggerFile
{
  public:
    // Data rows of one worksheet: a sheet has 1,048,576 rows, the first holds the axis names.
    static constexpr size_t kExcelRowsPerSheet = 1048575;
    static constexpr size_t kRecordSize = SetupRecord::kAScanSize;
    // Percent 0..100, called whenever the whole percentage changes; the caller may let its window
    // repaint from inside.
    using Progress = std::function<void(int percent)>;
    // The same for a load, which stops, loading nothing, once it returns false.
    using LoadProgress = std::function<bool(int percent)>;

    CDataLoggerFile() = default;
    // Restart points in the data member `restartSpacing` bytes apart rather than the reader's
    // default, so that a small archive has several.
    explicit CDataLoggerFile(uint64_t restartSpacing) : m_data(restartSpacing) {}
    ~CDataLoggerFile();
    CDataLoggerFile(const CDataLoggerFile&) = delete;
    CDataLoggerFile& operator=(const CDataLoggerFile&) = delete;

    // Reads the archive. `workFolder` is a private folder of the caller's that outlives this
    // object's use of it; the workbook is built there. 1 loaded (the point count may be 0);
    // 0 with a reason in `error` (never the password) and an empty table, also when `progress`
    // stopped it.
    int LoadArchive(const std::string& archivePath, const std::string& workFolder, MeasuringFamily kind,
                    const std::string& password, const LoadProgress& progress, std::string* error);
    // The same from an archive in memory, which must stay there until Close.
    int LoadArchive(const uint8_t* bytes, size_t size, const std::string& workFolder, MeasuringFamily kind,
                    const std::string& password, const LoadProgress& progress, std::string* error);

    size_t PointCount() const { return m_points.size(); }
    const LoggerPoint& Point(size_t i) const { return m_points[i]; }
    // X, Y, Z, Rt of point i; the axes the layout does not use are 0.
    std::array<int32_t, 4> Coordinates(size_t i) const;
    int Layout() const { return m_layout; }
    MeasuringFamily GetKind() const { return m_kind; }
    const std::string& WorkFolder() const { return m_workFolder; }
    // The units of the last point's record: the units the window's model starts in.
    UnitSystem Units() const { return m_points.empty() ? UnitSystem::Metric : m_points.back().Units(); }

    // The value as the label shows it, with its trailing space ("5.250 "); decimals by the kind,
    // the point's units and the value's size.
    std::string ValueText(size_t i) const;
    static int ValueDecimals(MeasuringFamily kind, UnitSystem units, float value);
    // "X=12, Y=3, D=5.250  mm": the used axes, then the value and the unit text (9 mm, 14 in).
    // A damaged point reads "D=---".
    std::u16string PointLabel(size_t i, const ITextSource& texts) const;
    // "###TDL_X12_Y3.tth" ("###CDL_..., .tcr" for corrosion).
    std::string PointFileName(size_t i) const;
    // The point's record (kRecordSize bytes); empty when the point is damaged or the archive no longer
    // holds what it held when loaded.
    std::vector<uint8_t> ReadPointRecord(size_t i) const;

    // The point table as an .xlsx workbook at `path`: sheet "DataLogger", row 1 the used axes and
    // "D", one point a row, values as numbers shown with the label's decimals; past
    // `rowsPerSheet` points further sheets "DataLogger 2", ... follow. 1 written; 0 with a reason
    // and `path` as it was. Progress follows the rows up to half way; the other half is the
    // workbook's packing when it is closed, which reports nothing until done. Reads the table
    // only, so it may run on another thread while this one's readers go on.
    int ExportToExcel(const std::string& path, std::string* error, const Progress& progress = {},
                      size_t rowsPerSheet = kExcelRowsPerSheet) const;
    // The workbook is written by a library linked in: always there.
    static int IsExcelAvailable() { return 1; }

    // Frees the table and closes the archive.
    void Close();

  private:
    int Fail(const std::string& why, std::string* error);
    // Reads the archive just opened.
    int Read(const std::string& password, const LoadProgress& progress, std::string* error);

    struct ZipCloser {
        void operator()(zip_t* archive) const { zip_discard(archive); }
    };

    std::vector<LoggerPoint> m_points;
    std::string m_workFolder;
    std::unique_ptr<zip_t, ZipCloser> m_archive;
    ZipMemberReader m_data;
    int m_layout = 0;
    MeasuringFamily m_kind = MeasuringFamily::Thickness;
};
