#pragma once
// Report output through Qt printing: a printer chosen by name, or a PDF file.
#include "report/IReportDevice.h"
#include "report/ui/QtReportCanvas.h"

#include <QPainter>
#include <QString>
#include <memory>

class QPrinter;

namespace torvo
{

class QtReportDevice : public IReportDevice
{
  public:
    // With a file path every job goes to that PDF file whatever the printer's name; without, to the
    // printer of that name. Text is set in the faces of `language` (the default face without one).
    explicit QtReportDevice(QString pdfPath = {}, const CLDBReader* language = nullptr);
    ~QtReportDevice() override;

    bool Open(const std::u16string& printerName, bool letter) override;
    bool BeginDocument(const std::u16string& documentName) override;
    IReportCanvas& Canvas() override { return m_canvas; }
    bool NewPage() override;
    bool EndDocument() override;

  private:
    QString m_pdfPath;
    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    QtReportCanvas m_canvas;
};

// The default printer's name when the system has printers, else empty.
std::u16string DefaultReportPrinterName();

} // namespace torvo
