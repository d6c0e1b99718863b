/*
 * A top-level window that shows one recorded file: a single record, or an archive of logger points
 * listed below the A-scan. Start builds the menu and the fixed client area, then loads the file
 * into a CKamselPP model that draws through one shared forwarder onto the painter widget. Under an
 * archive, selecting a row swaps the point's record into the model. Long steps (extraction,
 * export, file dialogs, printing) hold a BusyScope and check m_released afterwards, because
 * CloseSilently may have let the window go while they ran. closeEvent tells the host through
 * m_onClosed at most once.
 */
#include "plugin/ui/CRecordViewDlg.h"

#include "link/SetupRecordLayout.h"
#include "model/ITextSource.h"
#include "model/ModelDgs.h"
#include "model/ModelParams.h"
#include "model/ParamId.h"
#include "platform/ISettingsStore.h"
#include "platform/NumberFormat.h"
#include "platform/Utf.h"
#include "platform/qt/ScratchFolder.h"
#include "plugin/CKamselPP.h"
#include "plugin/RecordFile.h"
#include "plugin/ui/CInstrumentDlg.h"
#include "plugin/ui/CProgressDlg.h"
#include "plugin/ui/LoggerPointList.h"
#include "plugin/ui/UniformListView.h"
#include "screens/CPainterForwarder.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/DgsComboList.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/WindowFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace
{

// Texts of the plug-in's language file.
constexpr int kTextMeasValue = 35, kTextOff = 54, kTextPrint = 74, kTextDamaged = 98, kTextInstrument = 105;
constexpr int kTextFile = 185, kTextView = 186, kTextExit = 187, kTextNotAvailable = 300;
constexpr int kTextSaveOpen = 96, kTextExtracting = 189, kTextExport = 191, kTextExcelFiles = 192;
constexpr int kTextNoRecords = 193, kTextExportFailed = 302;
constexpr int kTextNoPermission = 304, kTextGone = 305, kTextUnreadable = 306;

} // namespace

// Caption, system menu, minimise and close boxes but no maximise box: the client area has a fixed
// size (see LayoutControls).
CRecordViewDlg::CRecordViewDlg(ReviewRequest request, const ReviewServices& services,
                               std::function<void(int)> onClosed)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_request(std::move(request)), m_services(services), m_onClosed(std::move(onClosed))
{
    // A review window is the host's guest: closing the last one never ends the host.
    setAttribute(Qt::WA_QuitOnClose, false);
    controls::ProvideEnvironment(*this, &m_services.controls);
    // ExportToExcel calls this wrapper without checking whether the host supplied an opener;
    // without one, a written workbook is simply left where it was saved.
    m_openDocument = [this](const QString& path) {
        if (m_services.openDocument)
            m_services.openDocument(this, m_request.hostTitle, path);
    };
}

CRecordViewDlg::~CRecordViewDlg()
{
    // The model lets go of the painter before the painter's window goes with the children.
    if (m_model)
        m_model->AttachPainter(nullptr);
    // m_points is a member and is destroyed before the base class deletes its child list, so the
    // list must stop pointing at it here.
    if (m_list)
        m_list->setModel(nullptr);
}

// Each scope takes one off the count and m_onIdle runs only when it reaches zero, so nested scopes
// report idle once, when the outermost ends.
CRecordViewDlg::BusyScope::~BusyScope()
{
    if (--m_window.m_busy == 0 && m_window.m_onIdle)
        m_window.m_onIdle();
}

// The order matters: LayoutControls hands m_menuBar to the layout and measures it, and the painter
// must exist before loading because CreateModel attaches the forwarder to it. Returns false when
// the file is not shown.
bool CRecordViewDlg::Start()
{
    // Both sizes go into one icon so the window system can take whichever it needs.
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(m_services.icon32));
    icon.addPixmap(QPixmap::fromImage(m_services.icon16));
    setWindowIcon(icon);

    SetupMenu();
    LayoutControls();
    // Recorded files always show in the default colours, whatever the operator chose on screen.
    m_painter->Painter().SetDefaultColourScheme();
    m_painter->RefreshPalette();

    // m_loaded is kept so that export refuses to run for a window whose archive never loaded.
    m_loaded = IsArchive() ? LoadLoggerFile() : LoadRecordFile();
    if (!m_loaded)
        return false;

    QPalette p = palette();
    p.setColor(QPalette::Window, m_services.background);
    setPalette(p);
    setAutoFillBackground(true);
    // The title comes after loading because the record's comment is part of it.
    SetTitle();
    return true;
}

// Print and Exit are always present; Export appears only for archives, greyed out when
// CDataLoggerFile reports it is not available.
void CRecordViewDlg::SetupMenu()
{
    m_menuBar = new QMenuBar(this);
    QMenu* file = m_menuBar->addMenu(Text(kTextFile));
    file->addAction(Text(kTextPrint), this, &CRecordViewDlg::OnFilePrint);
    file->addSeparator();
    if (IsArchive()) {
        QAction* excel = file->addAction(Text(kTextExport), this, &CRecordViewDlg::OnFileExportExcel);
        excel->setEnabled(CDataLoggerFile::IsExcelAvailable() != 0);
        file->addSeparator();
    }
    file->addAction(Text(kTextExit), this, &CRecordViewDlg::OnFileExit);
    QMenu* view = m_menuBar->addMenu(Text(kTextView));
    view->addAction(Text(kTextInstrument), this, &CRecordViewDlg::OnViewInstrument);
}

void CRecordViewDlg::LayoutControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    // The client area keeps its size; on a screen too small for it, it scrolls inside the window.
    m_client = new QWidget;
    // An archive's client area is taller so that the point list fits under the 385-pixel A-scan.
    m_client->setFixedSize(kClientWidth, IsArchive() ? kArchiveClientHeight : kClientHeight);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_client);
    layout->addWidget(scroll);

    m_painter = new torvo::AScanPainterWidget(false, m_client, &m_services.settings);
    m_painter->setGeometry(0, 0, 800, 385);
    m_painter->SetStatusIconShown(false);
    m_painter->Painter().SetTextSource([this](int n) { return m_services.modelTexts.GetText(n); });

    m_result = new QLabel(m_client);
    m_result->setObjectName(QStringLiteral("resultLine"));
    // In an archive the result sits right of the list (x 5 to 405); otherwise it spans x 200 to
    // 600, exactly between the previous button ending at 200 and the next starting at 600.
    m_result->setGeometry(IsArchive() ? QRect(450, 473, 300, 40) : QRect(200, 405, 400, 40));
    m_result->setAlignment(Qt::AlignCenter);
    QFont resultFont(m_services.Face(0));
    resultFont.setPixelSize(24);
    resultFont.setBold(true);
    m_result->setFont(resultFont);
    m_result->setAutoFillBackground(true);
    QPalette rp = m_result->palette();
    rp.setColor(QPalette::Window, Qt::black);
    rp.setColor(QPalette::WindowText, QColor(255, 255, 0));
    m_result->setPalette(rp);

    // Only flaw-detection records step through measured values.
    const bool flaw = m_request.Family() == MeasuringFamily::FlawDetection;
    // One entry per stepping button; each writes the button it creates back through `button`, so
    // m_previous and m_next are both set by the loop below.
    const struct {
        torvo::CSmallButton** button;
        const char* name;
        const QImage& image;
        QRect place;
        void (CRecordViewDlg::*handler)();
    } buttons[] = {
        {&m_previous,
         "previousValue",
         m_services.previous,
         {160, 405, 40, 40},
         &CRecordViewDlg::OnPrevMeasValue},
        {&m_next, "nextValue", m_services.next, {600, 405, 40, 40}, &CRecordViewDlg::OnNextMeasValue}};
    for (const auto& b : buttons) {
        auto* button = new torvo::CSmallButton(m_client);
        button->setObjectName(QLatin1String(b.name));
        button->setGeometry(b.place);
        if (!b.image.isNull())
            button->SetImage(b.image, 22, 25, false);
        // The buttons exist for every family and are only hidden, so the handlers' targets are
        // never null.
        button->setVisible(flaw);
        connect(button, &torvo::CSmallButton::clicked, this, b.handler);
        *b.button = button;
    }

    // m_list stays null for single records; only the archive path and the destructor's null check
    // touch it.
    if (IsArchive()) {
        m_list = new UniformListView(m_client);
        m_list->setObjectName(QStringLiteral("pointList"));
        m_list->setGeometry(5, 401, 400, 195);
        m_list->setFont(controls::MakeFont(m_services.Face(0), 10, controls::kFontBold));
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

    // These combo boxes are never shown: they give DgsComboList something to fill when CreateModel
    // finds DGS data in a model.
    m_probeBox = new QComboBox(m_client);
    m_diameterBox = new QComboBox(m_client);
    m_probeBox->hide();
    m_diameterBox->hide();
    m_probes = std::make_unique<DgsComboList>(m_probeBox);
    m_diameters = std::make_unique<DgsComboList>(m_diameterBox);

    PlaceOnScreen();
}

void CRecordViewDlg::PlaceOnScreen()
{
    // The natural size is the client area plus the menu bar; the maximum size keeps the window
    // from growing past its content.
    const QSize natural(m_client->width(), m_client->height() + m_menuBar->sizeHint().height());
    setMaximumSize(natural);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(natural);
        return;
    }
    // Centred, and never larger than the screen: the caption and the menu bar stay on it.
    controls::PlaceCentred(*this, natural, screen->availableGeometry());
}

// The forwarder is made once and shared by every model this window creates, so a model swapped in
// by ShowLoggerPoint draws onto the same painter.
std::unique_ptr<CKamselPP> CRecordViewDlg::CreateModel(UnitSystem units, MeasuringFamily kind)
{
    auto model = std::make_unique<CKamselPP>(m_services.models, units, kind, m_request.isRFamily ? 1 : 0);
    model->SetFilePath(m_request.path);
    if (!m_forwarder)
        m_forwarder = std::make_unique<torvo::CPainterForwarder>(m_painter->Painter());
    model->AttachPainter(m_forwarder.get());
    if (model->Parts().Dgs().GetDgsData())
        model->Parts().Dgs().FillDGSCombos(m_probes.get(), m_diameters.get());
    return model;
}

bool CRecordViewDlg::LoadRecordFile()
{
    std::vector<uint8_t> bytes;
    RecordFile::Status status = RecordFile::Read(m_request.path, bytes);
    // A file that reads but does not identify as the requested family becomes kForeign, which
    // ShowNotRead reports with the damaged text, as it does for any status it does not name.
    if (status == RecordFile::kOk && !RecordFile::IdentifiesAs(bytes, m_request.Family()))
        status = RecordFile::kForeign;
    if (status != RecordFile::kOk) {
        ShowNotRead(status);
        return false;
    }
    // The unit system is taken from the record's own bytes, so the model is created in the units
    // the record was written in.
    auto model = CreateModel(UnitSystemFromFlag(bytes[SetupRecord::kUnitsOffset]), m_request.Family());
    const int result = model->LoadViewedRecord(bytes.data(), bytes.size());
    // The refused model is detached from the forwarder before it goes out of scope, as the
    // destructor does for the kept one.
    if (result != CKamselPP::kLoaded) {
        model->AttachPainter(nullptr);
        // A record of the other unit system is refused quietly; one holding numbers that are not
        // numbers is damaged.
        if (result == CKamselPP::kMalformed)
            m_services.showMessage(this, m_request.hostTitle, Text(kTextDamaged));
        return false;
    }
    m_model = std::move(model);
    m_comment = RecordFile::Comment(bytes);
    UpdateResultLine();
    return true;
}

// Flow: check the file is readable, extract into a private scratch folder under a progress window,
// then fill the list and show the first point.
bool CRecordViewDlg::LoadLoggerFile()
{
    const MeasuringFamily kind = m_request.Family();
    if (const RecordFile::Status status = RecordFile::CheckReadable(m_request.path);
        status != RecordFile::kOk) {
        ShowNotRead(status);
        return false;
    }
    // The scratch folder is where LoadArchive extracts to; if it cannot be made, nothing is read
    // and the error text below is what gets logged.
    m_work = std::make_unique<torvo::ScratchFolder>("torvodl");
    int loaded = 0;
    std::string error = "no private work folder";
    // The busy count covers the extraction, during which processEvents lets the host reach this
    // window.
    const BusyScope busy(*this);
    if (m_work->IsValid()) {
        CProgressDlg* progress = BeginProgress(kTextExtracting);
        const auto report = [this, progress](int percent) {
            progress->OnLoadProgress(percent);
            // The progress window repaints; nothing the operator does gets in meanwhile. A host
            // that released the window meanwhile wants nothing more read.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return !m_released;
        };
        loaded = m_logger.LoadArchive(m_request.path, m_work->Path(), kind, m_services.archivePassword(kind),
                                      report, &error);
        EndProgress();
    }
    // Released meanwhile: nothing is shown, and the host hears nothing more of it.
    if (m_released)
        return false;
    // The detail goes to stderr; the operator sees only the damaged text.
    if (!loaded) {
        std::fprintf(stderr, "TorvoPP: %s: %s\n", m_request.path.c_str(), error.c_str());
        m_services.showMessage(this, m_request.hostTitle, Text(kTextDamaged));
        return false;
    }
    if (m_logger.PointCount() == 0) {
        m_services.showMessage(this, m_request.hostTitle, Text(kTextNoRecords));
        return false;
    }
    // The selection model is connected after setModel, because setModel replaces the list's
    // selection model and a connection made earlier would be lost.
    m_points = std::make_unique<LoggerPointList>(m_logger, m_services.texts);
    m_list->setModel(m_points.get());
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    ShowLoggerPoint(current.row());
            });
    // The model must exist before the row is selected, since ShowLoggerPoint does nothing without
    // one.
    m_model = CreateModel(m_logger.Units(), kind);
    // The first point is shown as the selected row of the list.
    m_list->setCurrentIndex(m_points->index(0, 0));
    // When selecting row 0 raised no currentChanged, the point is shown directly, so the first
    // point appears either way.
    if (m_list->currentIndex().row() != 0)
        ShowLoggerPoint(0);
    return true;
}

// Out-of-range rows and calls before a model exists are ignored.
void CRecordViewDlg::ShowLoggerPoint(int i)
{
    if (!m_model || i < 0 || size_t(i) >= m_logger.PointCount())
        return;
    const std::vector<uint8_t> record = m_logger.ReadPointRecord(size_t(i));
    // A point of the other unit system gets a model of its own units; the shown one stays until
    // the record is in, so that name and data never part.
    std::unique_ptr<CKamselPP> other;
    if (!record.empty() && m_logger.Point(size_t(i)).Units() != m_model->GetUnits()) {
        m_model->AttachPainter(nullptr);
        other = CreateModel(m_logger.Point(size_t(i)).Units(), m_model->GetMeasuringKind());
    }
    CKamselPP& target = other ? *other : *m_model;
    // On failure the old model gets the forwarder back and stays shown with its old point; only
    // the result line says the point is damaged, and m_shownPoint keeps its value.
    if (record.empty() || target.LoadViewedRecord(record.data(), record.size()) != CKamselPP::kLoaded) {
        if (other) {
            other->AttachPainter(nullptr);
            m_model->AttachPainter(m_forwarder.get());
        }
        m_result->setText(Text(kTextDamaged));
        return;
    }
    // The swap happens only after a successful load; the old model is destroyed here.
    if (other)
        m_model = std::move(other);
    // Printing reads this path, so the report names the point rather than the archive.
    m_model->SetFilePath(m_logger.PointFileName(size_t(i)));
    m_shownPoint = i;
    UpdateResultLine();
}

// Proposes the archive's name with .xlsx: "/data/run.tdl" gives "/data/run.xlsx"; in
// "/data.v2/run" the last dot lies before the last slash, so the whole path gets ".xlsx" appended.
void CRecordViewDlg::OnFileExportExcel()
{
    if (!IsArchive() || !m_loaded)
        return;
    // The archive's path with its extension replaced, in the archive's folder.
    const QString archive = QString::fromStdString(m_request.path);
    const qsizetype slash = archive.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = archive.lastIndexOf(QLatin1Char('.'));
    const QString proposed = (dot > slash ? archive.left(dot) : archive) + QStringLiteral(".xlsx");
    // The file chooser runs its own event loop; the busy count spans it, and a release during it
    // ends the export before anything is written.
    const BusyScope busy(*this);
    QString chosen = m_chooseFile(this, m_request.hostTitle + u' ' + Text(kTextSaveOpen), proposed,
                                  Text(kTextExcelFiles) + QStringLiteral(" (*.xlsx)"));
    if (chosen.isEmpty() || m_released)
        return;
    // The dialog may hand back a name without the extension.
    if (!chosen.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        chosen += QLatin1String(".xlsx");
    ExportToExcel(chosen);
}

// Disables this window and shows the progress window; EndProgress must follow, deleting it and
// enabling the window again.
CProgressDlg* CRecordViewDlg::BeginProgress(int n)
{
    setEnabled(false);
    m_progress =
        new CProgressDlg(m_client, Text(n), controls::MakeFont(m_services.Face(0), 10, controls::kFontBold));
    m_progress->show();
    return m_progress;
}

void CRecordViewDlg::EndProgress()
{
    delete m_progress;
    m_progress = nullptr;
    setEnabled(true);
}

bool CRecordViewDlg::ExportToExcel(const QString& path)
{
    const std::string target = QFile::encodeName(path).toStdString();
    std::string error;
    int written = 0;
    // The workbook is written on a thread of its own, so that the progress window goes on
    // repainting while the workbook is packed at its close, which reports nothing. Nothing
    // changes the point table meanwhile: the window takes no input, and a release waits for the
    // writer, so the workbook is always completed (it is put in place whole).
    const BusyScope busy(*this);
    CProgressDlg* progress = BeginProgress(kTextExport);
    // The writer thread only stores into these atomics; the GUI thread reads them on the timer, so
    // the bar is never touched off the GUI thread.
    std::atomic<int> percent{0};
    std::atomic<bool> done{false};
    QEventLoop waiting;
    QTimer poll;
    // Every 30 ms the bar takes the latest percent, and the loop ends once the writer has
    // finished.
    connect(&poll, &QTimer::timeout, &waiting, [&] {
        progress->OnLoadProgress(percent);
        if (done)
            waiting.quit();
    });
    std::thread writer([&] {
        written = m_logger.ExportToExcel(target, &error, [&percent](int p) { percent = p; });
        done = true;
    });
    poll.start(30);
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    // `written` and `error` are read only after the join.
    writer.join();
    EndProgress();
    if (written != 1) {
        std::fprintf(stderr, "TorvoPP: %s: %s\n", QFile::encodeName(path).constData(), error.c_str());
        // A released window shows no message; the failure still goes to stderr.
        if (!m_released)
            m_services.showMessage(this, m_request.hostTitle, Text(kTextExportFailed));
        return false;
    }
    // The host let the window go: the workbook is written, but nothing opens for a closed window.
    if (m_openDocument && !m_released)
        m_openDocument(path);
    return true;
}

// Needs a loaded model. For flaw detection, a measured-value setting that rounds to 0 reads as
// off; otherwise the evaluated value follows the parameter's text. Other families use the model's
// thickness line.
void CRecordViewDlg::UpdateResultLine()
{
    std::u16string line;
    if (m_request.Family() == MeasuringFamily::FlawDetection) {
        CKamselParam* measValue = m_model->Parts().Params().Param(ParamId::MeasValue);
        if (torvo::RoundToInt32(measValue->GetValue()) == 0) {
            line = m_services.texts.GetText(kTextMeasValue) + u": " + m_services.texts.GetText(kTextOff);
        } else {
            float value = 0;
            std::u16string text;
            m_model->EvaluateMeasValue(-1, value, text);
            line = measValue->GetDisplayText() + m_model->MeasSeparator(text) + text;
        }
    } else {
        line = m_model->ThicknessResultLine();
    }
    m_result->setText(QString::fromStdU16String(line));
}

// Empty before LayoutControls has made the label.
QString CRecordViewDlg::ResultLine() const
{
    return m_result ? m_result->text() : QString();
}

// From the shown file name, e.g. "a.rec" with comment "pipe 3" and host title "Host", this gives
// "a.rec ( pipe 3 ) - Host"; with no comment the parentheses are left out.
void CRecordViewDlg::SetTitle()
{
    const QString path =
        QString::fromStdU16String(torvo::ShownFileName(torvo::FileNameToUtf16(m_request.path)));
    QString title = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!m_comment.empty())
        title += QStringLiteral(" ( ") + QString::fromStdU16String(m_comment) + QStringLiteral(" )");
    title += QStringLiteral(" - ") + m_request.hostTitle;
    setWindowTitle(title);
}

// Steps the measured-value setting down one and rewrites the result line from it; OnNextMeasValue
// steps it up.
void CRecordViewDlg::OnPrevMeasValue()
{
    if (!m_model)
        return;
    m_model->Parts().Decrement(ParamId::MeasValue);
    UpdateResultLine();
}

void CRecordViewDlg::OnNextMeasValue()
{
    if (!m_model)
        return;
    m_model->Parts().Increment(ParamId::MeasValue);
    UpdateResultLine();
}

void CRecordViewDlg::ShowNotRead(int status)
{
    // A file that is not there or not ours to read is named; one whose content is not what its
    // kind holds is damaged.
    const QString file = QDir::toNativeSeparators(QFile::decodeName(m_request.path.c_str()));
    QString text = Text(kTextDamaged);
    if (status == RecordFile::kNoPermission)
        text = Text(kTextNoPermission).arg(file);
    else if (status == RecordFile::kGone)
        text = Text(kTextGone).arg(file);
    else if (status == RecordFile::kUnreadable)
        text = Text(kTextUnreadable).arg(file);
    m_services.showMessage(this, m_request.hostTitle, BreakLongWords(text));
}

// Window-modal but not blocking: open() returns at once and the box deletes itself when closed;
// its button takes the OK text from the language file.
void CRecordViewDlg::ShowNotAvailable()
{
    auto* box = new QMessageBox(QMessageBox::Information, m_request.hostTitle, Text(kTextNotAvailable),
                                QMessageBox::Ok, this);
    box->button(QMessageBox::Ok)->setText(Text(5));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void CRecordViewDlg::OnFilePrint()
{
    if (!m_model) {
        ShowNotAvailable();
        return;
    }
    // The model's path: the record file, or the point of an archive ("###" and the point's name).
    // Its file dialog turns an event loop; the model stays until the report has gone.
    const BusyScope busy(*this);
    PrintReport(this, m_services,
                ReportJob{*m_model, m_painter->GetPrintImage(), m_model->GetFilePath(), m_comment,
                          m_request.hostTitle},
                m_chooseFile);
}

// The settings view opens window-modal without blocking and deletes itself when closed; imperial
// follows the model's unit system.
void CRecordViewDlg::OnViewInstrument()
{
    if (!m_model)
        return;
    InstrumentViewRecord record;
    m_model->FillInstrumentView(record);
    auto* dialog = new CInstrumentDlg(record, m_model->GetUnits() == UnitSystem::Imperial, m_services, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void CRecordViewDlg::OnFileExit()
{
    close();
}

// Both flags are set: closeEvent will not call m_onClosed, and loading and export running
// meanwhile see m_released and show nothing more. The window is hidden, not closed.
void CRecordViewDlg::CloseSilently()
{
    m_closed = true;
    m_released = true;
    hide();
}

// Accepted every time, but m_onClosed is called at most once, and never after CloseSilently.
void CRecordViewDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    if (m_onClosed)
        m_onClosed(0);
}
