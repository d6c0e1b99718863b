#include "report/ui/QtReportDevice.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace torvo
{

QtReportDevice::QtReportDevice(QString pdfPath, const CLDBReader* language)
    : m_pdfPath(std::move(pdfPath)), m_canvas(nullptr, language)
{
}

QtReportDevice::~QtReportDevice()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool QtReportDevice::Open(const std::u16string& printerName, bool letter)
{
    if (m_painter.isActive())
        return false; // one job at a time on a device
    m_printer.reset();
    if (m_pdfPath.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdU16String(printerName));
        if (info.isNull())
            return false;
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        if (!m_printer->isValid()) {
            m_printer.reset();
            return false;
        }
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(m_pdfPath);
    }
    // The sheet is always fed portrait; landscape pages are drawn turned. Coordinates start at the
    // sheet's corner: the report's margins do the rest.
    m_printer->setFullPage(true);
    m_printer->setPageSize(QPageSize(letter ? QPageSize::Letter : QPageSize::A4));
    m_printer->setPageOrientation(QPageLayout::Portrait);
    return true;
}

bool QtReportDevice::BeginDocument(const std::u16string& documentName)
{
    if (!m_printer || m_painter.isActive())
        return false;
    m_printer->setDocName(QString::fromStdU16String(documentName));
    if (!m_painter.begin(m_printer.get()))
        return false;
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_canvas.SetPainter(&m_painter);
    return true;
}

bool QtReportDevice::NewPage()
{
    if (!m_printer || !m_painter.isActive())
        return false;
    const bool ok = m_printer->newPage();
    m_canvas.ResetClip();
    m_canvas.SetTransform(ReportTransform{});
    return ok;
}

bool QtReportDevice::EndDocument()
{
    if (!m_painter.isActive())
        return false;
    m_canvas.SetPainter(nullptr);
    const bool ok = m_painter.end();
    m_printer.reset();
    return ok;
}

std::u16string DefaultReportPrinterName()
{
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return {};
    return QPrinterInfo::defaultPrinterName().toStdU16String();
}

} // namespace torvo
