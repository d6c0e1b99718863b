/*
 * Builds the data-logger page in code: two titles, two export buttons, eight layout radios and
 * Save/Cancel. LoadLoggerTypes then reads the stored thickness and corrosion layouts from Init.ini
 * and treats a layout whose logger files are missing or damaged as not stored. Save compares the
 * selected layouts with the stored ones. When they differ, it first records the change plan
 * through MultiFileChange, then hides the controls, disables the main window and formats the
 * changed loggers through a CProgressChild, thickness first. Export downloads one logger into a
 * scratch folder, packs it with the logger password and places the archive at the path picked in a
 * save dialog.
 */
#include "torvo/ui/pages/CDLDialog.h"

#include "link/DataLoggerFiles.h"
#include "link/DataLoggerLayout.h"
#include "link/InitIniFile.h"
#include "link/InstrumentFileService.h"
#include "link/LoggerArchive.h"
#include "link/MultiFileChange.h"
#include "link/UsbLibrary.h"
#include "platform/qt/ScratchFolder.h"
#include "platform/qt/UserFolders.h"
#include "shell/AppFunctions.h"
#include "shell/IInstrumentAccess.h"
#include "shell/PageMode.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"
#include "torvo/ui/pages/CProgressChild.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>

#include <cstdio>
#include <filesystem>
#include <utility>

namespace
{

// Takes left, top, right, bottom with right and bottom exclusive. Rect(20, 80, 320, 110) is x 20,
// y 80, 300 by 30.
QRect Rect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// Radios of one logger: 1D, 2D on the left, 3D, 4D on the right.
const QRect kThicknessRadios[4] = {Rect(20, 80, 320, 110), Rect(20, 140, 320, 170), Rect(320, 80, 620, 110),
                                   Rect(320, 140, 620, 170)};
// Index 0..3 is layout 1..4, in the same order as the radios built in the constructor.
const QRect kCorrosionRadios[4] = {Rect(20, 260, 320, 290), Rect(20, 320, 320, 350), Rect(320, 260, 620, 290),
                                   Rect(320, 320, 620, 350)};

// A bold 28-point white title label, used for both logger headings.
QLabel* Title(QWidget* page, const QRect& rect, const QString& text)
{
    auto* label = new QLabel(text, page);
    label->setGeometry(rect);
    label->setFont(controls::ControlFont(page, 0, 28, controls::kFontBold));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

// The stored layout byte as a 0-based selection; -1 for anything but 1..4.
int StoredLayout(uint8_t byte)
{
    // Geometry returns nothing for a byte it does not know, and that alone decides -1; byte 3
    // gives 2.
    return DataLogger::Geometry(byte) ? byte - 1 : -1;
}

} // namespace

CDLDialog::CDLDialog(const PageContext& context, QWidget* parent) : CLoggerFormatPage(context, parent)
{
    setObjectName(QStringLiteral("dataLoggerPage"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setFixedSize(640, 480);

    // Used as the save dialog's starting folder and as the folder for the suggested file name.
    m_dataFolder = QString::fromStdString(torvo::TorvoFilesFolder());

    m_thicknessTitle =
        Title(this, Rect(20, 20, 420, 60), LanguageText(this, 164, QStringLiteral("Thickness DL")));
    m_corrosionTitle =
        Title(this, Rect(20, 200, 420, 240), LanguageText(this, 165, QStringLiteral("Corrosion DL")));

    // Both export buttons are alike apart from id, place and handler.
    auto exportButton = [this](int id, const QRect& rect, void (CDLDialog::*handler)()) {
        auto* button = new torvo::CSmallButton(this);
        button->SetControlId(id);
        button->setGeometry(rect);
        button->SetFontSize(16);
        button->setText(LanguageText(this, 166, QStringLiteral("Send to PC")));
        connect(button, &torvo::CSmallButton::clicked, this, handler);
        return button;
    };
    m_exportThickness = exportButton(1024, Rect(420, 20, 620, 60), &CDLDialog::OnExportThickness);
    m_exportCorrosion = exportButton(1025, Rect(420, 200, 620, 240), &CDLDialog::OnExportCorrosion);

    // i 0..3 are the thickness radios and 4..7 the corrosion radios, with ids 1194..1201. For
    // example, i = 6 is labelled as layout 3, sits at kCorrosionRadios[2] and selects corrosion
    // index 2.
    for (int i = 0; i < 8; ++i) {
        auto* radio = new CSimpleRadio(this);
        radio->SetControlId(1194 + i);
        radio->SetFontSize(24);
        radio->setText(QString::fromLatin1(DataLogger::Geometry(i % 4 + 1)->label));
        radio->Bind(i < 4 ? kThicknessRadios[i] : kCorrosionRadios[i - 4]);
        // `i` is captured by value, so each radio keeps its own index.
        connect(radio, &CSimpleRadio::clicked, this, [this, i] {
            if (i < 4)
                SelectThickness(i);
            else
                SelectCorrosion(i - 4);
        });
        m_radios[size_t(i)] = radio;
    }

    m_apply = CLargeButton::Create(this, 1023, Rect(130, 400, 310, 450),
                                   LanguageText(this, 4, QStringLiteral("Save")));
    m_back = CLargeButton::Create(this, 2, Rect(330, 400, 510, 450),
                                  LanguageText(this, 6, QStringLiteral("Cancel")));
    connect(m_apply, &CLargeButton::clicked, this, &CDLDialog::OnApplyTypes);
    connect(m_back, &CLargeButton::clicked, this, &CDLDialog::OnLeave);

    // Must come after the radios exist, because CheckRadios sets their checks.
    LoadLoggerTypes();
}

CDLDialog::~CDLDialog() = default;

void CDLDialog::LoadLoggerTypes()
{
    InitIniFile ini;
    InstrumentFileService* files = FileService();
    // With no file service or an unreadable Init.ini, both stored layouts are -1. The selection
    // then falls back to index 0, so Save formats both loggers, because 0 differs from -1.
    if (files && ini.Read(*files)) {
        m_storedThickness = StoredLayout(ini.Layout(MeasuringFamily::Thickness));
        m_storedCorrosion = StoredLayout(ini.Layout(MeasuringFamily::Corrosion));
    } else {
        m_storedThickness = m_storedCorrosion = -1;
    }
    m_selectedThickness = m_storedThickness < 0 ? 0 : m_storedThickness;
    m_selectedCorrosion = m_storedCorrosion < 0 ? 0 : m_storedCorrosion;
    // A layout named in Init.ini whose logger files are missing or damaged cannot store a cell:
    // the layout stays chosen but counts as not stored, so that Save formats that logger.
    m_unusableLoggers.clear();
    if (files) {
        // `stored` is a reference to the member, so setting it to -1 below changes
        // m_storedThickness or m_storedCorrosion itself.
        const struct {
            MeasuringFamily kind;
            int& stored;
            int text;
        } loggers[] = {{MeasuringFamily::Thickness, m_storedThickness, 279},
                       {MeasuringFamily::Corrosion, m_storedCorrosion, 280}};
        for (const auto& logger : loggers) {
            if (logger.stored < 0)
                continue;
            const DataLogger::FilesState state =
                DataLogger::CheckFiles(*files, logger.kind, logger.stored + 1);
            if (state == DataLogger::FilesState::kMissing || state == DataLogger::FilesState::kDamaged) {
                logger.stored = -1;
                m_unusableLoggers.push_back(logger.text);
            }
        }
    }
    CheckRadios();
    // Queued because this runs from the constructor, before the page is on screen.
    if (!m_unusableLoggers.empty())
        QMetaObject::invokeMethod(this, &CDLDialog::ReportUnusableLoggers, Qt::QueuedConnection);
}

void CDLDialog::ReportUnusableLoggers()
{
    // Told once the page is up, over it.
    const std::vector<int> texts = std::exchange(m_unusableLoggers, {});
    for (int text : texts)
        ShowText(text, MB_OK | MB_ICONWARNING);
}

void CDLDialog::SelectThickness(int layout)
{
    // An index outside 0..3 is ignored and the selection stays as it was.
    if (layout < 0 || layout > 3)
        return;
    m_selectedThickness = layout;
    CheckRadios();
}

void CDLDialog::SelectCorrosion(int layout)
{
    if (layout < 0 || layout > 3)
        return;
    m_selectedCorrosion = layout;
    CheckRadios();
}

void CDLDialog::CheckRadios()
{
    // Exactly one radio per group ends up checked, because both selections stay within 0..3.
    for (int i = 0; i < 4; ++i) {
        m_radios[size_t(i)]->SetCheck(i == m_selectedThickness);
        m_radios[size_t(i + 4)]->SetCheck(i == m_selectedCorrosion);
    }
}

void CDLDialog::OnApplyTypes()
{
    // Nothing to change, so it leaves as Cancel does, closing the link.
    if (m_selectedThickness == m_storedThickness && m_selectedCorrosion == m_storedCorrosion) {
        OnLeave();
        return;
    }
    // The layouts live in Init.ini beside the unit and the cursors: without it nothing is
    // formatted, so the loggers never disagree with what the instrument believes they are.
    InstrumentFileService* files = FileService();
    DataLoggerTransfer* loggers = Loggers();
    MultiFileChange* changes = Changes();
    InitIniFile ini;
    // Any missing service or an unreadable Init.ini shows text 260 and keeps the page; nothing is
    // formatted.
    if (!files || !loggers || !changes || !ini.Read(*files)) {
        ShowText(260, MB_OK | MB_ICONERROR);
        return;
    }
    // Init.ini and the loggers change together: once the plan is on the instrument the change is
    // decided, and a cut anywhere after it is completed at the next connection.
    const auto layoutOf = [](int selected, int stored) {
        // 0 means "leave this logger", otherwise the new 1-based layout. Stored 1, selected 2
        // gives 3. Stored -1, selected 0 gives 1.
        return uint8_t(selected == stored ? 0 : selected + 1);
    };
    switch (changes->Begin(
        MultiFileChange::Plan::LoggerLayouts(layoutOf(m_selectedThickness, m_storedThickness),
                                             layoutOf(m_selectedCorrosion, m_storedCorrosion)))) {
    case MultiFileChange::Outcome::Done:
        break;
    case MultiFileChange::Outcome::NotStarted:
        // Nothing was formatted: the page keeps the layouts chosen for another try.
        TellUnstored(this, Unstored::LoggerLayouts, files->LastWriteFailure());
        return;
    // Any outcome other than Done or NotStarted reports the change as unfinished over the main
    // window and leaves the page.
    default:
        TellUnfinished(m_context.mainWindow, Unstored::LoggerLayouts, false);
        OnLeave();
        return;
    }
    // Set only once the plan stands, never for a NotStarted attempt.
    m_changeBegun = Unstored::LoggerLayouts;

    ShowControls(false);
    SetMainWindowEnabled(false);
    // The chain gets each changed logger's old 1-based layout; a logger with no usable stored
    // layout gets 0.
    const bool corrosionChanged = m_selectedCorrosion != m_storedCorrosion;
    m_chain = {};
    if (m_selectedThickness != m_storedThickness)
        m_chain.Add(MeasuringFamily::Thickness, uint8_t(m_storedThickness + 1));
    if (corrosionChanged)
        m_chain.Add(MeasuringFamily::Corrosion, uint8_t(m_storedCorrosion + 1));
    // Here only the corrosion layout differs, because the unchanged case left the function above.
    if (m_selectedThickness == m_storedThickness) {
        m_progress = new CProgressChild(this, CProgressChild::ModeFormat, 0, loggers);
        OnTransferStarted();
        loggers->FormatDataLogger(MeasuringFamily::Corrosion, m_selectedCorrosion + 1,
                                  m_progress->Reporter());
    } else {
        // The progress window formats the corrosion logger once the thickness logger is done.
        m_progress = new CProgressChild(this, CProgressChild::ModeFormat,
                                        corrosionChanged ? m_selectedCorrosion + 1 : 0, loggers);
        OnTransferStarted();
        loggers->FormatDataLogger(MeasuringFamily::Thickness, m_selectedThickness + 1,
                                  m_progress->Reporter());
    }
}

void CDLDialog::OnLeave()
{
    // Every way off this page through OnLeave closes the instrument when there is a link.
    if (IInstrumentAccess* link = Link())
        link->CloseDevice();
    Leave(PageExit::DataLoggerBack);
}

void CDLDialog::OnExport(MeasuringFamily kind)
{
    const QString path = ChooseArchivePath(kind);
    // An empty path means the dialog was cancelled; the page stays as it was.
    if (path.isEmpty())
        return;
    ShowControls(false);
    SetMainWindowEnabled(false);
    m_progress = new CProgressChild(this, CProgressChild::ModeTransfer, 0, Loggers());
    OnTransferStarted();
    // Runs to the end before returning, so the progress child is deleted only once the export is
    // finished.
    const int result = ZipLoggerExport(kind, path);
    delete m_progress;
    m_progress = nullptr;
    ShowControls(true);
    // Text 172 on success, text 173 with an error icon otherwise.
    if (result == 1)
        ShowText(172, MB_OK);
    else
        ShowText(173, MB_OK | MB_ICONERROR);
    SetMainWindowEnabled(true);
}

int CDLDialog::ZipLoggerExport(MeasuringFamily kind, const QString& archivePath)
{
    DataLoggerTransfer* loggers = Loggers();
    if (!loggers || archivePath.isEmpty())
        return 0;
    // Everything is built in a private folder that goes with this function, whatever happens.
    torvo::ScratchFolder scratch("dlexp");
    if (!scratch.IsValid())
        return 0;
    const std::string folder = scratch.Path() + "/logger";
    std::error_code ec;
    // create_directory returning false, whether from an error or an existing folder, ends the
    // export.
    if (!std::filesystem::create_directory(folder, ec))
        return 0;
    // Without a progress child the download runs with an empty callback; any result but 1 counts
    // as failure.
    if (loggers->DownloadDataLogger(kind, folder, m_progress ? m_progress->Reporter() : TransferCallback{}) !=
        1)
        return 0;

    const std::string archive = scratch.Path() + "/eszip.zip";
    // The archive holds exactly the logger's index file and data file.
    const std::vector<std::string> files{folder + "/" + DataLogger::IndexFileName(kind),
                                         folder + "/" + DataLogger::DataFileName(kind)};
    std::string error;
    // The password comes from the program settings for this kind. Only after Write and PlaceFile
    // both return 1 does the function report success, and a failure's reason goes to standard
    // error.
    if (LoggerArchive::Write(archive, files, LoggerArchive::Password(Program().settings, kind), &error) !=
            1 ||
        LoggerArchive::PlaceFile(archive, QFile::encodeName(archivePath).toStdString(), &error) != 1) {
        std::fprintf(stderr, "Torvo: logger export: %s\n", error.c_str());
        return 0;
    }
    return 1;
}

bool CDLDialog::ControlsShown() const
{
    // isVisibleTo(this) ignores whether the page itself is shown, so this tells whether the
    // controls were hidden by ShowControls.
    return m_apply->isVisibleTo(this);
}

void CDLDialog::ShowControls(bool show)
{
    // Hides every control of the page, leaving room for the progress child.
    for (QWidget* w : std::initializer_list<QWidget*>{m_thicknessTitle, m_corrosionTitle, m_exportThickness,
                                                      m_exportCorrosion, m_apply, m_back})
        w->setVisible(show);
    for (CSimpleRadio* r : m_radios)
        r->setVisible(show);
}

QString CDLDialog::ChooseArchivePath(MeasuringFamily kind)
{
    const bool thickness = kind == MeasuringFamily::Thickness;
    const QString extension = QString::fromLatin1(LoggerArchive::Extension(kind));
    // For example "Thickness Data Logger Files (*.ext)", where ext comes from
    // LoggerArchive::Extension.
    const QString filter =
        (thickness ? LanguageText(this, 169, QStringLiteral("Thickness Data Logger Files"))
                   : LanguageText(this, 168, QStringLiteral("Corrosion Data Logger files"))) +
        QStringLiteral(" (*.") + extension + u')';
    // The next free name with a TDL_ or CDL_ prefix in the data folder. Only its file name is
    // preselected, because the dialog already opens in that folder.
    const std::string suggested = torvo::MakeNextFileName(
        m_dataFolder.toStdString(), thickness ? "TDL_" : "CDL_", extension.toStdString());
    QFileDialog dialog(this, CaptionText() + u' ' + LanguageText(this, 81, QStringLiteral("Save/Open")),
                       m_dataFolder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(extension);
    if (!suggested.empty())
        dialog.selectFile(QString::fromStdString(std::filesystem::path(suggested).filename().string()));
    // Kept alive for the whole exec, so the keys apply while the dialog is open.
    const CDialogKeys keys(this); // Enter saves, Esc cancels
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string when no file came back, which callers treat as cancelled.
    return dialog.selectedFiles().value(0);
}
