#pragma once
// Where a report is printed: a printer chosen by name, or a stand-in in tests.
#include "report/IReportCanvas.h"

#include <string>

namespace torvo
{

class IReportDevice
{
  public:
    virtual ~IReportDevice() = default;
    // Opens the printer of that name for portrait A4 (or Letter) paper; false when it does not exist
    // or cannot be used. Nothing is printed yet.
    virtual bool Open(const std::u16string& printerName, bool letter) = 0;
    // Starts the job and its first page; false when the job cannot be started.
    virtual bool BeginDocument(const std::u16string& documentName) = 0;
    // The current page; it starts with the identity transform and no clip.
    virtual IReportCanvas& Canvas() = 0;
    // Ends the page and starts the next one (identity transform, no clip); false when that failed.
    virtual bool NewPage() = 0;
    // Ends the last page and the job; false when the output could not be completed.
    virtual bool EndDocument() = 0;
};

} // namespace torvo
