#pragma once
// Report output through Qt printing: a printer chosen by name, or a PDF file.
#include "report/IReportDevice.h"
#include "report/ui/QtReportCanvas.h"

#include <QPainter>
#include <memory>

class QIODevice;
class QPagedPaintDevice;
class QPrinter;

namespace torvo
{

class QtReportDevice : public IReportDevice
{
  public:
    // With `pdf` (open for writing, the caller's) every job is written there as a PDF document
    // whatever the printer's name; without, it goes to the printer of that name. A PDF file is
    // written through the device its writer opened, never opened again by name. Text is set in
    // the faces of `language` (the default face without one).
    explicit QtReportDevice(QIODevice* pdf = nullptr, const CLDBReader* language = nullptr);
    ~QtReportDevice() override;

    bool Open(const std::u16string& printerName, bool letter) override;
    bool BeginDocument(const std::u16string& documentName) override;
    IReportCanvas& Canvas() override { return m_canvas; }
    bool NewPage() override;
    bool EndDocument() override;

  private:
    QIODevice* m_pdf = nullptr;
    std::unique_ptr<QPagedPaintDevice> m_device; // a QPrinter, or a PDF writer on m_pdf
    QPrinter* m_printer = nullptr;               // m_device when it is a printer
    QPainter m_painter;
    QtReportCanvas m_canvas;
};

// The default printer's name when the system has printers, else empty.
std::u16string DefaultReportPrinterName();

} // namespace torvo
