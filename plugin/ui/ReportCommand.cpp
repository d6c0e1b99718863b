#include "plugin/ui/ReportCommand.h"

#include "platform/FileError.h"
#include "platform/ReplacingFile.h"
#include "platform/qt/UserFolders.h"
#include "plugin/CKamselPP.h"
#include "plugin/PrintToWord.h"
#include "plugin/RecordReport.h"
#include "report/ui/QtReportDevice.h"
#include "shell/ui/ShowMessage.h"

#include <QFile>
#include <QFileDialog>
#include <QPrinterInfo>

#include <cerrno>
#include <iterator>
#include <sys/stat.h>

namespace
{

// Texts of the plug-in's language file.
constexpr int kTextSaveOpen = 96, kTextNoSuchPrinter = 310, kTextNotPrinted = 311, kTextNotWritten = 312,
              kTextNoPrinter = 313, kTextPdfDocument = 314, kTextWordDocument = 315, kTextPdfNotMade = 961;

// The reasons of a failed write that the language file words, in the order of torvo::FileError.
constexpr int kReasonTexts[] = {0, 316, 317, 318, 319, 320, 960};
static_assert(std::size(kReasonTexts) == size_t(torvo::FileError::Replaced) + 1, "a text for each reason");

// A file destination's filter names its kind by a text of the language file.
struct FileDestination {
    const char16_t* name;
    const char* extension;
    int kindText;
};
constexpr FileDestination kFileDestinations[] = {
    {torvo::kWordDestination, ".docx", kTextWordDocument},
    {torvo::kPdfDestination, ".pdf", kTextPdfDocument},
};

QString FromUtf8(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

QString ChooseSaveFileInDialog(QWidget* owner, const QString& title, const QString& proposed,
                               const QString& filter)
{
    // Modal to its own window only: the host and the other review windows go on meanwhile.
    QFileDialog dialog(owner, title, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(proposed);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

bool PrintReport(QWidget* owner, const ReviewServices& services, const ReportJob& job,
                 const SaveFileChooser& chooseFile)
{
    const std::u16string destination = services.printerName ? services.printerName() : std::u16string();
    auto fail = [&](const QString& text) {
        services.showMessage(owner, job.hostTitle, BreakLongWords(text));
        return false;
    };

    const FileDestination* file = nullptr;
    for (const FileDestination& d : kFileDestinations)
        if (destination == d.name)
            file = &d;
    QString target;
    if (file) {
        const std::string proposed = torvo::ProposedReportPath(job.path, job.model.GetCacheFolder(),
                                                               torvo::DocumentsFolder(), file->extension);
        const QString title = job.hostTitle + QLatin1Char(' ') + services.Text(kTextSaveOpen);
        const QString filter =
            services.Text(file->kindText) + QStringLiteral(" (*") + QLatin1String(file->extension) + u')';
        target = chooseFile ? chooseFile(owner, title, FromUtf8(proposed), filter) : QString();
        if (target.isEmpty())
            return false;
        // The dialog may hand back a name without the extension.
        if (!target.endsWith(QLatin1String(file->extension), Qt::CaseInsensitive))
            target += QLatin1String(file->extension);
    } else if (destination.empty()) {
        return fail(services.Text(kTextNoPrinter));
    } else if (QPrinterInfo::printerInfo(QString::fromStdU16String(destination)).isNull()) {
        return fail(services.Text(kTextNoSuchPrinter).arg(QString::fromStdU16String(destination)));
    }

    torvo::CPrinter report;
    const torvo::ReportImage ascan = torvo::ToReportImage(job.ascan);
    torvo::BuildRecordReport(report, job.model, services.texts, job.path, job.comment,
                             ascan.IsValid() ? &ascan : nullptr);
    const std::string targetPath = target.toStdString();
    // Why a write failed: in the operator's language for the common reasons, else in the system's words.
    auto notWritten = [&](const std::string& why, int errorNumber = 0, int own = 0) {
        const int reason = own ? own : kReasonTexts[static_cast<int>(torvo::ClassifyFileError(errorNumber))];
        return fail(
            services.Text(kTextNotWritten).arg(target, reason ? services.Text(reason) : FromUtf8(why)));
    };

    if (file && destination == torvo::kWordDestination) {
        torvo::CWordDocument word;
        torvo::PrintToWord(report, word, [&](int slot) { return services.Face(slot).toStdU16String(); });
        std::string error;
        int errorNumber = 0;
        return word.SaveAs(targetPath, error, &errorNumber) || notWritten(error, errorNumber);
    }

    const torvo::PrintJob printJob{destination, job.hostTitle.toStdU16String()};
    if (file) {
        // The PDF is made under a temporary name beside the chosen file, written through the
        // descriptor that made it (the folder may be another account's), and takes its name once whole.
        torvo::ReplacingFile pdf(targetPath);
        if (!pdf.Create())
            return notWritten(pdf.Error(), pdf.ErrorNumber());
        QFile out;
        if (!out.open(pdf.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return notWritten("the PDF could not be made", 0, kTextPdfNotMade);
        torvo::QtReportDevice device(&out, &services.language);
        const bool printed = report.Print(device, printJob) == 1;
        // The PDF writer may have closed the file itself, which flushes it; the descriptor stays open.
        const bool flushed = (!out.isOpen() || out.flush()) && out.error() == QFileDevice::NoError;
        out.close();
        struct stat written {
        };
        const off_t size = ::fstat(pdf.Descriptor(), &written) == 0 ? written.st_size : 0;
        if (!printed || size <= 0)
            return notWritten("the PDF could not be made", 0, kTextPdfNotMade);
        if (!flushed)
            return notWritten(out.errorString().toStdString(), EIO);
        return pdf.Commit() || notWritten(pdf.Error(), pdf.ErrorNumber());
    }
    torvo::QtReportDevice printer({}, &services.language);
    if (report.Print(printer, printJob) != 1)
        return fail(services.Text(kTextNotPrinted).arg(QString::fromStdU16String(destination)));
    return true;
}
