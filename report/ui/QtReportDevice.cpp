#include "report/ui/QtReportDevice.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

namespace torvo
{

namespace
{
// The resolution a printer's high-resolution mode gives a PDF: the report's pictures and text
// are placed to the same dots either way.
constexpr int kPdfDotsPerInch = 1200;
} // namespace

QtReportDevice::QtReportDevice(QIODevice* pdf, const CLDBReader* language)
    : m_pdf(pdf), m_canvas(nullptr, language)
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
    m_device.reset();
    m_printer = nullptr;
    // The sheet is always fed portrait; landscape pages are drawn turned. Coordinates start at the
    // sheet's corner: the report's margins do the rest.
    const QPageSize sheet(letter ? QPageSize::Letter : QPageSize::A4);
    if (m_pdf) {
        auto writer = std::make_unique<QPdfWriter>(m_pdf);
        writer->setResolution(kPdfDotsPerInch);
        if (!writer->setPageLayout(QPageLayout(sheet, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0))))
            return false;
        m_device = std::move(writer);
        return true;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdU16String(printerName));
    if (info.isNull())
        return false;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (!printer->isValid())
        return false;
    printer->setFullPage(true);
    printer->setPageSize(sheet);
    printer->setPageOrientation(QPageLayout::Portrait);
    m_printer = printer.get();
    m_device = std::move(printer);
    return true;
}

bool QtReportDevice::BeginDocument(const std::u16string& documentName)
{
    if (!m_device || m_painter.isActive())
        return false;
    const QString name = QString::fromStdU16String(documentName);
    if (m_printer)
        m_printer->setDocName(name);
    else
        static_cast<QPdfWriter*>(m_device.get())->setTitle(name);
    if (!m_painter.begin(m_device.get()))
        return false;
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_canvas.SetPainter(&m_painter);
    return true;
}

bool QtReportDevice::NewPage()
{
    if (!m_device || !m_painter.isActive())
        return false;
    const bool ok = m_device->newPage();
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
    m_printer = nullptr;
    m_device.reset();
    return ok;
}

std::u16string DefaultReportPrinterName()
{
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return {};
    return QPrinterInfo::defaultPrinterName().toStdU16String();
}

} // namespace torvo
