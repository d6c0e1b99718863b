/*
 * Offers the operator's three choices as modal dialogs: where a set-up goes or comes from, which
 * record on the instrument, and which file on the PC. Each method fills in a dialog, runs it, and
 * turns the result into a return value. Cancelling gives an empty string, or a code that is
 * neither kInstrument nor kPc.
 */
#include "screens/ui/CSetupChooser.h"

#include "screens/ui/CSaveOpenSelect.h"
#include "screens/ui/CUSBSaveOpen.h"
#include "shell/ui/ShowMessage.h"

#include <QFileDialog>

int CSetupChooser::ChooseTarget(QWidget* owner, IInstrumentAccess* instrument, bool save, QString& comment)
{
    CSaveOpenSelect dialog(instrument, owner);
    dialog.m_centerOn = owner;
    // 1 opens the dialog for saving and 0 for opening.
    dialog.m_saveMode = save ? 1 : 0;
    // When opening, no comment is offered, so the dialog starts with an empty one.
    dialog.m_comment = save ? comment : QString();
    const int result = dialog.DoModal();
    // The edited comment is copied back only when saving and a target was chosen, so cancelling
    // leaves the caller's comment untouched.
    if (save && (result == kInstrument || result == kPc))
        comment = dialog.m_comment;
    return result;
}

QString CSetupChooser::ChooseInstrumentFile(QWidget* owner, InstrumentFileService& files, bool save,
                                            const QString& prefix, const QString& extension)
{
    CUSBSaveOpen dialog(files, owner);
    dialog.m_prefix = prefix;
    dialog.m_type = extension;
    // The flag is the opposite of `save`: 0 when saving, 1 when opening.
    dialog.m_openMode = save ? 0 : 1;
    // Any result other than IDOK counts as cancelled and gives an empty name.
    if (dialog.DoModal() != IDOK)
        return {};
    return dialog.FileName();
}

QString CSetupChooser::ChoosePcFile(QWidget* owner, bool save, const QString& folder, const QString& proposed,
                                    const QString& filter, const QString& extension, const QString& title)
{
    QFileDialog dialog(owner, title, folder);
    // For example, a filter text "Set-ups" with extension "tfd" gives the filter "Set-ups
    // (*.tfd)".
    dialog.setNameFilter(filter + QStringLiteral(" (*.") + extension + QStringLiteral(")"));
    dialog.setDefaultSuffix(extension);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The folder must exist; an existing file is replaced only after the operator agrees.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        if (!proposed.isEmpty())
            dialog.selectFile(proposed);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Enter takes the name typed, Esc cancels: the keys go to the dialog, not to the page behind.
    const CDialogKeys keys(owner);
    // Both a rejected dialog and one that returns no file give an empty path; otherwise the first
    // selected file is the answer.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
