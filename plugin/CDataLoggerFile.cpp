#include "plugin/CDataLoggerFile.h"

#include "link/DataLoggerLayout.h"
#include "link/LoggerArchive.h"
#include "link/RecordTypes.h"
#include "model/ITextSource.h"
#include "platform/LittleEndian.h"
#include "platform/NumberFormat.h"
#include "platform/NumericLocale.h"
#include "platform/RegularFile.h"
#include "plugin/CKamselPP.h"
#include "plugin/PlugInTexts.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kAxisNames[4] = {"X", "Y", "Z", "Rt"};
// Offsets are signed 32-bit on the instrument: nothing past 2 GiB can be referenced.
constexpr uint64_t kMaxDataSize = uint64_t(1) << 31;

std::string ZipErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    return why;
}

bool SameNameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b))
            return false;
    }
    return *a == *b;
}

int Percent(int from, int span, uint64_t done, uint64_t total)
{
    if (total == 0)
        return from + span;
    return from + torvo::RoundToInt32(double(span) * double(done) / double(total));
}

// Reports a percentage only when it changes; the first value compared against is 0. Set is false
// once the report asked to stop.
class ProgressSteps
{
  public:
    explicit ProgressSteps(CDataLoggerFile::LoadProgress report) : m_report(std::move(report)) {}
    explicit ProgressSteps(const CDataLoggerFile::Progress& report)
    {
        if (report)
            m_report = [&report](int percent) {
                report(percent);
                return true;
            };
    }
    bool Set(int percent)
    {
        if (percent == m_last || !m_report)
            return true;
        m_last = percent;
        return m_report(percent);
    }

  private:
    CDataLoggerFile::LoadProgress m_report;
    int m_last = 0;
};

void Append(std::u16string& out, const std::string& ascii)
{
    out.insert(out.end(), ascii.begin(), ascii.end());
}

// Takes each point's record out of the data file's bytes as they stream past, in the order of
// the records' offsets, so that the data file is read once however large. A point whose record
// the stream never completes stays damaged.
class RecordScanner
{
  public:
    RecordScanner(std::vector<LoggerPoint>& points, MeasuringFamily kind) : m_points(points), m_kind(kind)
    {
        for (LoggerPoint& p : points)
            p.damaged = true;
        // The logger writes its records in cell order as a rule: then the points are their own
        // order, and the largest archive needs no further 5 MB for one.
        const auto byOffset = [&points](uint32_t a, uint32_t b) {
            return points[a].recordOffset < points[b].recordOffset;
        };
        const bool inOrder =
            std::is_sorted(points.begin(), points.end(), [](const LoggerPoint& a, const LoggerPoint& b) {
                return a.recordOffset < b.recordOffset;
            });
        if (inOrder)
            return;
        m_order.resize(points.size());
        for (size_t i = 0; i < m_order.size(); ++i)
            m_order[i] = uint32_t(i);
        std::stable_sort(m_order.begin(), m_order.end(), byOffset);
    }

    void Feed(const uint8_t* bytes, size_t n)
    {
        const uint64_t end = m_position + n;
        for (; m_next < m_points.size(); ++m_next) {
            LoggerPoint& point = m_points[m_order.empty() ? m_next : m_order[m_next]];
            const uint64_t start = point.recordOffset;
            if (start + kRecord > end)
                break;
            // A record not complete before this chunk began started within the kept tail.
            const size_t fromTail = start < m_position ? size_t(m_position - start) : 0;
            if (fromTail > 0)
                std::memcpy(m_record, m_tail.data() + m_tail.size() - fromTail, fromTail);
            std::memcpy(m_record + fromTail, bytes + (start + fromTail - m_position), kRecord - fromTail);
            Evaluate(point);
        }
        if (n >= kRecord) {
            m_tail.assign(bytes + n - kRecord, bytes + n);
        } else {
            m_tail.insert(m_tail.end(), bytes, bytes + n);
            if (m_tail.size() > kRecord)
                m_tail.erase(m_tail.begin(), m_tail.end() - std::ptrdiff_t(kRecord));
        }
        m_position = end;
    }

  private:
    static constexpr size_t kRecord = CDataLoggerFile::kRecordSize;

    void Evaluate(LoggerPoint& point) const
    {
        point.unitFlag = UnitSystemFromFlag(m_record[SetupRecord::kUnitsOffset]) == UnitSystem::Imperial;
        point.value = m_kind == MeasuringFamily::Corrosion ? CKamselPP::CorrosionOfRecord(m_record, kRecord)
                                                           : CKamselPP::ThicknessOfRecord(m_record, kRecord);
        point.damaged = !std::isfinite(point.value) ? 1 : 0;
        if (point.damaged)
            point.value = 0;
    }

    std::vector<LoggerPoint>& m_points;
    const MeasuringFamily m_kind;
    std::vector<uint32_t> m_order; // points by record offset; empty: in their own order
    size_t m_next = 0;             // the first of them not taken yet
    uint64_t m_position = 0;       // bytes of the data file seen
    std::vector<uint8_t> m_tail;   // its last bytes, at most one record's worth
    uint8_t m_record[kRecord] = {};
};

// Walks the index as it streams past: its layout byte, then each cell's 32-bit record offset,
// handing on the occupied cells (offset not 0) in cell order.
class IndexWalker
{
  public:
    using Cell = std::function<void(uint32_t cell, uint32_t offset)>;
    explicit IndexWalker(Cell cell) : m_cell(std::move(cell)) {}

    ZipMemberReader::Sink Sink()
    {
        return [this](const uint8_t* p, size_t n) {
            Feed(p, n);
            return true;
        };
    }
    uint64_t Size() const { return m_size; }
    uint8_t Layout() const { return m_layout; }

  private:
    void Feed(const uint8_t* p, size_t n)
    {
        if (n > 0 && m_size == 0) {
            m_layout = *p++;
            --n;
            m_size = 1;
        }
        m_size += n;
        while (n > 0) {
            if (m_have == 0) {
                for (; n >= 4; p += 4, n -= 4)
                    Offset(le::ReadU32(p));
                if (n == 0)
                    break;
            }
            m_part[m_have++] = *p++;
            --n;
            if (m_have == 4) {
                Offset(le::ReadU32(m_part));
                m_have = 0;
            }
        }
    }
    void Offset(uint32_t offset)
    {
        if (offset != 0)
            m_cell(m_next, offset);
        ++m_next;
    }

    Cell m_cell;
    uint64_t m_size = 0;
    uint8_t m_layout = 0;
    uint8_t m_part[4] = {};
    int m_have = 0;
    uint32_t m_next = 0; // the next cell's index
};

} // namespace

CDataLoggerFile::~CDataLoggerFile()
{
    Close();
}

void CDataLoggerFile::Close()
{
    std::vector<LoggerPoint>().swap(m_points);
    m_data.Clear();
    m_archive.reset();
    m_layout = 0;
}

int CDataLoggerFile::Fail(const std::string& why, std::string* error)
{
    Close();
    if (error)
        *error = why;
    return 0;
}

int CDataLoggerFile::LoadArchive(const std::string& archivePath, const std::string& workFolder,
                                 MeasuringFamily kind, const std::string& password,
                                 const LoadProgress& progress, std::string* error)
{
    Close();
    m_kind = kind == MeasuringFamily::Corrosion ? MeasuringFamily::Corrosion : MeasuringFamily::Thickness;
    m_workFolder = workFolder;
    const int fd = torvo::OpenRegularFile(archivePath);
    if (fd < 0)
        return Fail("cannot open " + archivePath + ": " +
                        (errno == EINVAL ? std::string("not a regular file") : std::strerror(errno)),
                    error);
    int code = 0;
    m_archive.reset(zip_fdopen(fd, 0, &code));
    if (!m_archive) {
        ::close(fd); // zip_fdopen keeps it only when it succeeds
        return Fail("cannot open " + archivePath + ": " + ZipErrorText(code), error);
    }
    return Read(password, progress, error);
}

int CDataLoggerFile::LoadArchive(const uint8_t* bytes, size_t size, const std::string& workFolder,
                                 MeasuringFamily kind, const std::string& password,
                                 const LoadProgress& progress, std::string* error)
{
    Close();
    m_kind = kind == MeasuringFamily::Corrosion ? MeasuringFamily::Corrosion : MeasuringFamily::Thickness;
    m_workFolder = workFolder;
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &e);
    if (source)
        m_archive.reset(zip_open_from_source(source, ZIP_RDONLY, &e));
    if (!m_archive) {
        if (source)
            zip_source_free(source);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        return Fail("cannot open the archive: " + why, error);
    }
    zip_error_fini(&e);
    return Read(password, progress, error);
}

int CDataLoggerFile::Read(const std::string& password, const LoadProgress& progress, std::string* error)
{
    zip_t* const archive = m_archive.get();

    // The two members by base name. A name with a path in it is never one of them: nothing of the
    // archive's own naming reaches the file system.
    const char* wanted[2] = {DataLogger::IndexFileName(m_kind), DataLogger::DataFileName(m_kind)};
    zip_int64_t found[2] = {-1, -1};
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
        if (!name || std::strpbrk(name, "/\\:"))
            continue;
        for (int m = 0; m < 2; ++m) {
            if (!SameNameIgnoringCase(name, wanted[m]))
                continue;
            if (found[m] >= 0)
                return Fail(std::string("the archive holds ") + wanted[m] + " twice", error);
            found[m] = i;
        }
    }
    for (int m = 0; m < 2; ++m)
        if (found[m] < 0)
            return Fail(std::string("the archive holds no ") + wanted[m], error);

    // The index, exactly the size its layout byte gives, is streamed twice rather than held (5 MB
    // at the largest layout beside the table): once to count the occupied cells, so that the
    // table is allocated once at its size, and once to fill it.
    const uint64_t largestIndex = uint64_t(DataLogger::IndexFileSize(4));
    std::string why;
    size_t occupied = 0;
    IndexWalker counting([&occupied](uint32_t, uint32_t) { ++occupied; });
    if (!ZipMemberReader().Scan(archive, zip_uint64_t(found[0]), password, largestIndex, counting.Sink(),
                                &why))
        return Fail(std::string(wanted[0]) + ": " + why, error);
    const DataLoggerGeometry* geometry =
        counting.Size() == 0 ? nullptr : DataLogger::Geometry(counting.Layout());
    if (!geometry)
        return Fail(std::string(wanted[0]) + ": no layout of 1 to 4", error);
    if (counting.Size() != uint64_t(DataLogger::IndexFileSize(geometry->layout)))
        return Fail(std::string(wanted[0]) + ": " + std::to_string(counting.Size()) +
                        " bytes do not make an index of its layout",
                    error);
    m_layout = geometry->layout;
    m_points.reserve(occupied);
    IndexWalker collecting([this](uint32_t cell, uint32_t offset) {
        LoggerPoint p;
        p.cellIndex = cell & 0x3FFFFFFFu; // at most 1,280,000 cells: 30 bits hold every index
        p.recordOffset = offset;
        m_points.push_back(p);
    });
    if (!ZipMemberReader().Scan(archive, zip_uint64_t(found[0]), password, largestIndex, collecting.Sink(),
                                &why))
        return Fail(std::string(wanted[0]) + ": " + why, error);

    // The data file: read once through, each point's reading taken from its record on the way
    // past; records are read again from the archive on demand. Records beyond one per cell can
    // only be leftovers, so twice that is room enough.
    const uint64_t dataLimit = std::min(kMaxDataSize, uint64_t(DataLogger::kDataHeaderSize) +
                                                          2 * uint64_t(geometry->cells) * kRecordSize);
    zip_stat_t stat;
    zip_stat_init(&stat);
    const uint64_t expected =
        zip_stat_index(archive, zip_uint64_t(found[1]), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            ? stat.size
            : 0;
    RecordScanner scanner(m_points, m_kind);
    ProgressSteps steps(progress);
    uint64_t read = 0;
    const auto toScanner = [&](const uint8_t* p, size_t n) {
        scanner.Feed(p, n);
        read += n;
        return steps.Set(Percent(0, 100, std::min(read, expected), expected));
    };
    if (!m_data.Scan(archive, zip_uint64_t(found[1]), password, dataLimit, toScanner, &why))
        return Fail(std::string(wanted[1]) + ": " + why, error);
    // However few the points (one, or none at all), the load ends at the whole.
    if (!steps.Set(100))
        return Fail("stopped before the end", error);
    return 1;
}

std::array<int32_t, 4> CDataLoggerFile::Coordinates(size_t i) const
{
    std::array<int32_t, 4> axes{};
    const DataLoggerGeometry* g = DataLogger::Geometry(m_layout);
    if (!g)
        return axes;
    // Cell k's coordinate on axis a: the last used axis runs fastest.
    uint32_t k = m_points[i].cellIndex;
    for (int a = m_layout - 1; a >= 0; --a) {
        axes[size_t(a)] = int32_t(k % uint32_t(g->dims[a]));
        k /= uint32_t(g->dims[a]);
    }
    return axes;
}

int CDataLoggerFile::ValueDecimals(MeasuringFamily kind, UnitSystem units, float value)
{
    // Limits and decimals below, between and from them, by kind and units.
    struct Row {
        float first, second;
        int decimals[3];
    };
    static constexpr Row kRows[2][2] = {
        {{10.0f, 100.0f, {3, 2, 1}}, {0.5f, 100.0f, {4, 3, 2}}},       // thickness mm, in
        {{10.0f, HUGE_VALF, {2, 1, 1}}, {0.5f, HUGE_VALF, {3, 2, 2}}}, // corrosion mm, in
    };
    const Row& r = kRows[kind == MeasuringFamily::Corrosion ? 1 : 0][units == UnitSystem::Imperial ? 1 : 0];
    return r.decimals[value < r.first ? 0 : value < r.second ? 1 : 2];
}

std::string CDataLoggerFile::ValueText(size_t i) const
{
    const LoggerPoint& p = m_points[i];
    return torvo::FormatFixed(p.value, ValueDecimals(m_kind, p.Units(), p.value)) + " ";
}

std::u16string CDataLoggerFile::PointLabel(size_t i, const ITextSource& texts) const
{
    const LoggerPoint& p = m_points[i];
    const std::array<int32_t, 4> coordinates = Coordinates(i);
    std::u16string label;
    for (int a = 0; a < m_layout; ++a)
        Append(label, std::string(kAxisNames[a]) + "=" + std::to_string(coordinates[a]) + ", ");
    if (p.damaged) {
        Append(label, "D=---");
        return label;
    }
    // The value text ends in its own space before the unit.
    Append(label, "D=" + ValueText(i));
    label += texts.GetText(p.Units() == UnitSystem::Imperial ? PlugInText::kIn : PlugInText::kMm);
    return label;
}

std::string CDataLoggerFile::PointFileName(size_t i) const
{
    const std::array<int32_t, 4> coordinates = Coordinates(i);
    std::string name = m_kind == MeasuringFamily::Corrosion ? "###CDL" : "###TDL";
    for (int a = 0; a < m_layout; ++a)
        name += std::string("_") + kAxisNames[a] + std::to_string(coordinates[a]);
    return name + "." + records::SetupRecordType(m_kind, false).extension;
}

std::vector<uint8_t> CDataLoggerFile::ReadPointRecord(size_t i) const
{
    if (i >= m_points.size() || m_points[i].damaged)
        return {};
    std::vector<uint8_t> record(kRecordSize);
    if (!m_data.Read(m_points[i].recordOffset, record.data(), record.size()))
        return {};
    return record;
}

int CDataLoggerFile::ExportToExcel(const std::string& path, std::string* error, const Progress& progress,
                                   size_t rowsPerSheet) const
{
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return 0;
    };
    if (m_layout == 0 || m_workFolder.empty())
        return fail("no archive is loaded");
    rowsPerSheet = rowsPerSheet == 0 ? kExcelRowsPerSheet : std::min(rowsPerSheet, kExcelRowsPerSheet);
    // The workbook library prints its numbers (cells, page margins) through the C library, which
    // a German host would make write "25,13": spreadsheets then read 25 or refuse the file. The
    // export runs on a thread of its own, so the plain numbers are set for this thread alone.
    const torvo::ScopedCNumbers plainNumbers;

    // Built in the work folder and put in place whole, so that a failure leaves `path` as it was.
    const std::string built = (fs::path(m_workFolder) / "export.xlsx").string();
    std::string tmpdir = m_workFolder;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook* book = workbook_new_opt(built.c_str(), &options);
    if (!book)
        return fail("cannot create the workbook");

    const auto format = [book](const char* numbers) {
        lxw_format* f = workbook_add_format(book);
        format_set_align(f, LXW_ALIGN_CENTER);
        if (numbers)
            format_set_num_format(f, numbers);
        return f;
    };
    lxw_format* text = format(nullptr);
    lxw_format* whole = format("0");
    lxw_format* decimals[5] = {whole, format("0.0"), format("0.00"), format("0.000"), format("0.0000")};

    lxw_error status = LXW_NO_ERROR;
    const auto keep = [&status](lxw_error e) {
        if (status == LXW_NO_ERROR)
            status = e;
    };
    // Writing the rows takes about as long as packing them when the workbook closes.
    constexpr int kRowsShare = 50;
    ProgressSteps steps(progress);
    size_t start = 0;
    for (int sheet = 1; status == LXW_NO_ERROR && (sheet == 1 || start < m_points.size()); ++sheet) {
        const std::string name = sheet == 1 ? "DataLogger" : "DataLogger " + std::to_string(sheet);
        lxw_worksheet* ws = workbook_add_worksheet(book, name.c_str());
        if (!ws) {
            keep(LXW_ERROR_MEMORY_MALLOC_FAILED);
            break;
        }
        for (int a = 0; a < m_layout; ++a)
            keep(worksheet_write_string(ws, 0, lxw_col_t(a), kAxisNames[a], text));
        keep(worksheet_write_string(ws, 0, lxw_col_t(m_layout), "D", text));
        const size_t end = std::min(m_points.size(), start + rowsPerSheet);
        for (size_t j = start; j < end && status == LXW_NO_ERROR; ++j) {
            const LoggerPoint& p = m_points[j];
            const auto row = lxw_row_t(j - start + 1);
            const std::array<int32_t, 4> coordinates = Coordinates(j);
            for (int a = 0; a < m_layout; ++a)
                keep(worksheet_write_number(ws, row, lxw_col_t(a), coordinates[a], whole));
            if (p.damaged) {
                keep(worksheet_write_string(ws, row, lxw_col_t(m_layout), "---", text));
                continue;
            }
            // The number the label shows, so that the cell and the list agree to the last digit.
            const std::string shown = ValueText(j);
            double value = 0;
            std::from_chars(shown.data(), shown.data() + shown.size() - 1, value);
            const int places = ValueDecimals(m_kind, p.Units(), p.value);
            keep(worksheet_write_number(ws, row, lxw_col_t(m_layout), value, decimals[places]));
            steps.Set(Percent(0, kRowsShare, j + 1, m_points.size()));
        }
        start = end;
    }
    const lxw_error closed = workbook_close(book);
    keep(closed);
    std::error_code ignored;
    if (status != LXW_NO_ERROR) {
        fs::remove(built, ignored);
        return fail(std::string("cannot write the workbook: ") + lxw_strerror(status));
    }
    std::string why;
    if (LoggerArchive::PlaceFile(built, path, &why) != 1) {
        fs::remove(built, ignored);
        return fail(why);
    }
    steps.Set(100);
    return 1;
}
