#pragma once
// The report of a viewed record: a page title, the file name and comment, the A-scan picture, the
// measured results and a table of the instrument settings grouped as on the instrument.
#include "report/CPrinter.h"

#include <string>

class CKamselPP;
class ITextSource;

namespace torvo
{

// Report destinations that are files rather than printers.
inline constexpr char16_t kWordDestination[] = u"##MSWORD##";
inline constexpr char16_t kPdfDestination[] = u"##PDF##";

// Builds the report into an empty document. `texts` are the plug-in's texts by its own numbers;
// `ascan` (none: no picture) is the A-scan as printed.
void BuildRecordReport(CPrinter& report, CKamselPP& model, const ITextSource& texts, const std::string& path,
                       const std::u16string& comment, const ReportImage* ascan);

// Where a report of the viewed file is proposed to be saved, with `extension` (".docx"): files
// fetched from the instrument (under `cacheFolder`) and data-logger points ("###name") go to the
// documents folder, any other file beside itself.
std::string ProposedReportPath(const std::string& viewedPath, const std::string& cacheFolder,
                               const std::string& documentsFolder, const std::string& extension);

} // namespace torvo
