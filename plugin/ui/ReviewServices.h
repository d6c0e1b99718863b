#pragma once
// What every review window takes from the plug-in: its language, pictures and colours, the report
// destination, and a place for messages that outlive the window that raised them.
#include "link/MeasuringFamily.h"
#include "shell/ControlEnvironment.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <string>

class ITextSource;
class QWidget;
class ModelServices;

namespace torvo
{
class CLDBReader;
class ISettingsStore;
} // namespace torvo

struct ReviewServices {
    const torvo::CLDBReader& language; // the plug-in's language file: texts and font faces
    const ITextSource& texts;          // the same texts as a source
    const ITextSource& modelTexts;     // the same, asked by the operating program's numbers
    ModelServices& models;             // what each window's set-up model is built with
    torvo::ISettingsStore& settings;   // where the painter's colour scheme is kept
    QImage icon32, icon16;             // the plug-in's window icons
    QImage previous, next;             // the measured-value buttons
    QColor background;                 // of the review window once loaded, and of the settings view
    // A message box (caption, text) modal to the review window `owner` while that is shown, and to
    // nothing when it is not (its file did not load); kept by the plug-in after the window is gone.
    std::function<void(QWidget* owner, const QString& caption, const QString& text)> showMessage;
    // The report destination as last set by the host.
    std::function<std::u16string()> printerName;
    // The password of the thickness or the corrosion logger's archives, as the operating program's
    // export uses it.
    std::function<std::string(MeasuringFamily kind)> archivePassword;
    // Opens a written file with the desktop's program for it; says so (caption, as showMessage
    // for `owner`) when none takes it.
    std::function<void(QWidget* owner, const QString& caption, const QString& path)> openDocument;
    // What the window's owner-drawn controls and painter read: the faces of `language`; a review
    // window never shows the classic panel.
    controls::ControlEnvironment controls{&language, {}, nullptr};

    QString Text(int n) const;
    // Face 0, 1 or 2 of the current language.
    QString Face(int slot) const;
};

// The review window's open request: what the host asked for, copied before the window starts.
struct ReviewRequest {
    int viewMode = 1; // 1 set-up, 2 thickness, 3 corrosion record; 4, 5 data-logger archives
    bool isRFamily = false;
    // The family of what is shown: the record's, or the logger's of an archive.
    MeasuringFamily Family() const
    {
        switch (viewMode) {
        case 2:
        case 4:
            return MeasuringFamily::Thickness;
        case 3:
        case 5:
            return MeasuringFamily::Corrosion;
        default:
            return MeasuringFamily::FlawDetection;
        }
    }
    std::string path; // as the file system takes it
    QString hostTitle;
};
