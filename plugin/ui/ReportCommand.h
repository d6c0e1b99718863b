#pragma once
// File/Print of a review window: the report of the viewed record to the destination the host set,
// a printer by name, a Word document or a PDF file, each file chosen in a save dialog. Every
// failure is shown to the operator; nothing is reported done that was not.
#include "plugin/ui/ReviewServices.h"

#include <QImage>
#include <QString>

#include <functional>
#include <string>

class CKamselPP;
class QWidget;

// Asks for the file to save to (owner, title, proposed path, filter); empty when cancelled.
using SaveFileChooser = std::function<QString(QWidget* owner, const QString& title, const QString& proposed,
                                              const QString& filter)>;
// A save dialog that asks before overwriting.
QString ChooseSaveFileInDialog(QWidget* owner, const QString& title, const QString& proposed,
                               const QString& filter);

struct ReportJob {
    CKamselPP& model;
    QImage ascan; // null: no picture
    std::string path;
    std::u16string comment;
    QString hostTitle;
};

// True when the report was printed or written; false when the operator cancelled the save dialog
// or after the reason why not was shown.
bool PrintReport(QWidget* owner, const ReviewServices& services, const ReportJob& job,
                 const SaveFileChooser& chooseFile);
