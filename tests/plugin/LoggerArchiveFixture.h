#pragma once
// Logger archives built in tests: index and data files made in code from a few records, packed by
// the system's zip tool (a writer independent of ours), and sheets of an exported workbook read
// back with the system's unzip.
#include "model/ITextSource.h"
#include "model/RecordFixtures.h"

#include "support/Shell.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace loggertest
{

// The two unit texts that point labels use, by the plug-in's numbers.
class UnitTexts final : public ITextSource
{
  public:
    const std::u16string& GetText(int n) const override
    {
        static const std::u16string mm = u"mm", in = u"in", none;
        return n == 9 ? mm : n == 14 ? in : none;
    }
};

using torvo::test::Quote;
using torvo::test::Shell;

// A thickness or corrosion record whose reading is `value` in its units: the sound velocity is
// 6400 m/s or 250 in/ms, so that every reading here is a count that binary numbers hold exactly.
inline std::vector<uint8_t> Record(float value, uint8_t units = 0, uint8_t fill = 0)
{
    recordtest::Bytes b(1556);
    for (size_t i = 890; i < 1530; ++i)
        b.U8(i, uint8_t(fill + i)); // A-scan samples that tell records apart
    b.U8(2, units);
    const double velocity = units ? 250.0 : 6400.0;
    b.F32(117, float(velocity));
    b.I32(1548, int32_t(std::lround(value * 2000.0 * 6400.0 / velocity)));
    return b.b;
}

// An index and data file of `layout` with `cells` (cell index -> record), records stored in the
// order given after the data file's two header bytes.
struct LoggerFiles {
    std::string index, data;
    std::vector<uint32_t> offsets; // of each record, in the order given
};

inline LoggerFiles MakeLoggerFiles(int layout,
                                   const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& cells)
{
    static const uint32_t kCells[] = {0, 4000, 40000, 256000, 1280000};
    LoggerFiles f;
    f.index.assign(1 + 4 * size_t(kCells[layout]), '\0');
    f.index[0] = char(layout);
    f.data = {char(layout), '\0'};
    for (const auto& [cell, record] : cells) {
        const auto offset = uint32_t(f.data.size());
        for (int i = 0; i < 4; ++i)
            f.index[1 + 4 * size_t(cell) + size_t(i)] = char(offset >> (8 * i));
        f.data.append(record.begin(), record.end());
        f.offsets.push_back(offset);
    }
    return f;
}

// Packs `members` (name -> bytes) with the zip tool, encrypted when a password is given.
inline std::string ZipWithTool(const torvo::test::TempDir& dir, const std::string& archiveName,
                               const std::map<std::string, std::string>& members, const std::string& password)
{
    const std::string folder = "src-" + archiveName;
    std::string names;
    for (const auto& [name, bytes] : members)
        names += " " + Quote(dir.Write(folder + "/" + name, bytes).filename().string());
    const std::string archive = (dir / archiveName).string();
    int status = 0;
    Shell("cd " + Quote((dir / folder).string()) + " && zip -q -X" +
              (password.empty() ? "" : " -P " + password) + " " + Quote(archive) + names,
          &status);
    EXPECT_EQ(status, 0) << "zip failed for " << archiveName;
    return archive;
}

// The cells of one worksheet of an .xlsx file: reference ("B7") -> value as written (the
// number's text or the string).
inline std::map<std::string, std::string> SheetCells(const std::string& workbook, int sheet)
{
    const std::string xml =
        Shell("unzip -p " + Quote(workbook) + " xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
    std::map<std::string, std::string> cells;
    static const std::regex cell(R"re(<c r="([A-Z]+[0-9]+)"[^>]*?(/>|>(.*?)</c>))re");
    static const std::regex value(R"re(<v>(.*?)</v>|<t[^>]*>(.*?)</t>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it) {
        const std::string inner = (*it)[3];
        std::smatch v;
        cells[(*it)[1]] = std::regex_search(inner, v, value) ? (v[1].matched ? v[1].str() : v[2].str()) : "";
    }
    return cells;
}

} // namespace loggertest
