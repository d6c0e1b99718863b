#include "report/ui/QtReportDevice.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace torvo
{

QtReportDevice::QtReportDevice(QString pdfPath) : pdfPath_(std::move(pdfPath)) {}

QtReportDevice::~QtReportDevice()
{
    if (painter_.isActive())
        painter_.end();
}

bool QtReportDevice::Open(const std::u16string& printerName, bool letter)
{
    if (painter_.isActive())
        return false; // one job at a time on a device
    printer_.reset();
    if (pdfPath_.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdU16String(printerName));
        if (info.isNull())
            return false;
        printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        if (!printer_->isValid()) {
            printer_.reset();
            return false;
        }
    } else {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(pdfPath_);
    }
    // The sheet is always fed portrait; landscape pages are drawn turned. Coordinates start at the
    // sheet's corner: the report's margins do the rest.
    printer_->setFullPage(true);
    printer_->setPageSize(QPageSize(letter ? QPageSize::Letter : QPageSize::A4));
    printer_->setPageOrientation(QPageLayout::Portrait);
    return true;
}

bool QtReportDevice::BeginDocument(const std::u16string& documentName)
{
    if (!printer_ || painter_.isActive())
        return false;
    printer_->setDocName(QString::fromStdU16String(documentName));
    if (!painter_.begin(printer_.get()))
        return false;
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    canvas_.SetPainter(&painter_);
    return true;
}

bool QtReportDevice::NewPage()
{
    if (!printer_ || !painter_.isActive())
        return false;
    const bool ok = printer_->newPage();
    canvas_.ResetClip();
    canvas_.SetTransform(ReportTransform{});
    return ok;
}

bool QtReportDevice::EndDocument()
{
    if (!painter_.isActive())
        return false;
    canvas_.SetPainter(nullptr);
    const bool ok = painter_.end();
    printer_.reset();
    return ok;
}

std::u16string DefaultReportPrinterName()
{
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return {};
    return QPrinterInfo::defaultPrinterName().toStdU16String();
}

} // namespace torvo
