#include "torvo/ui/pages/CNewMUDlg.h"

#include "link/DataLoggerLayout.h"
#include "link/InitIniFile.h"
#include "link/InstrumentFileService.h"
#include "link/MultiFileChange.h"
#include "link/UsbLibrary.h"
#include "platform/LittleEndian.h"
#include "shell/IInstrumentAccess.h"
#include "shell/PageMode.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"
#include "torvo/ui/pages/CProgressChild.h"

#include <QLabel>
#include <QPainter>

namespace
{
QRect Rect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// Whether a data logger's data file holds anything past its header, or cannot be looked at: a
// logger the link cannot see into is taken to hold readings.
bool LoggersHoldReadings(InstrumentFileService& files)
{
    for (const MeasuringFamily logger : {MeasuringFamily::Thickness, MeasuringFamily::Corrosion}) {
        const int32_t size = files.OpenInstrumentFile(DataLogger::DataFileName(logger));
        files.CloseInstrumentFile();
        if (size < 0 || size > DataLogger::kDataHeaderSize)
            return true;
    }
    return false;
}
} // namespace

CNewMUDlg::CNewMUDlg(const PageContext& context, QWidget* parent) : CLoggerFormatPage(context, parent)
{
    setObjectName(QStringLiteral("unitPage"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setFixedSize(640, 480);

    m_label = new QLabel(LanguageText(this, 181, QStringLiteral("Measurement Unit")), this);
    m_label->setGeometry(Rect(130, 100, 510, 140));
    m_label->setFont(controls::ControlFont(this, 0, 28, controls::kFontBold));
    m_label->setAlignment(Qt::AlignCenter);

    auto radio = [this](int id, const QRect& rect, const QString& text) {
        auto* r = new CSimpleRadio(this);
        r->SetControlId(id);
        r->SetFontSize(26);
        r->setText(text);
        r->Bind(rect);
        return r;
    };
    m_metric = radio(1050, Rect(170, 180, 470, 220), LanguageText(this, 79, QStringLiteral("Metric")));
    m_imperial = radio(1051, Rect(170, 260, 470, 300), LanguageText(this, 80, QStringLiteral("Imperial")));
    connect(m_metric, &CSimpleRadio::clicked, this, &CNewMUDlg::OnMetric);
    connect(m_imperial, &CSimpleRadio::clicked, this, &CNewMUDlg::OnImperial);

    m_save = CLargeButton::Create(this, 1023, Rect(130, 340, 310, 380),
                                  LanguageText(this, 4, QStringLiteral("Save")));
    m_cancel = CLargeButton::Create(this, 2, Rect(330, 340, 510, 380),
                                    LanguageText(this, 6, QStringLiteral("Cancel")));
    connect(m_save, &CLargeButton::clicked, this, &CNewMUDlg::OnSave);
    connect(m_cancel, &CLargeButton::clicked, this, &CNewMUDlg::OnCancel);

    ReadUnits();
}

CNewMUDlg::~CNewMUDlg() = default;

void CNewMUDlg::ReadUnits()
{
    m_presentUnit = UnitSystem::Metric;
    InstrumentFileService* files = FileService();
    std::vector<uint8_t> init;
    if (files && files->FileExists(InitIniFile::kName) &&
        files->ReadInstrumentFile(InitIniFile::kName, init) > 0) {
        const int value = init.size() >= 2 ? le::ReadU16(init.data()) : init[0];
        m_presentUnit = UnitSystemFromFlag(value);
    }
    m_metric->SetCheck(m_presentUnit == UnitSystem::Metric);
    m_imperial->SetCheck(m_presentUnit == UnitSystem::Imperial);
}

bool CNewMUDlg::ImperialSelected() const
{
    return m_imperial->GetCheck();
}

void CNewMUDlg::OnMetric()
{
    m_imperial->SetCheck(false);
}

void CNewMUDlg::OnImperial()
{
    m_metric->SetCheck(false);
}

void CNewMUDlg::OnCancel()
{
    if (IInstrumentAccess* link = Link())
        link->CloseDevice();
    Leave(PageExit::UnitBack);
}

void CNewMUDlg::OnSave()
{
    const UnitSystem units = ImperialSelected() ? UnitSystem::Imperial : UnitSystem::Metric;
    if (units == m_presentUnit) {
        OnCancel();
        return;
    }
    // The unit lives in Init.ini: when it cannot be read, deleting the set-ups and clearing the
    // loggers would throw work away for a change that cannot happen.
    InstrumentFileService* files = FileService();
    DataLoggerTransfer* loggers = Loggers();
    MultiFileChange* changes = Changes();
    InitIniFile check;
    if (!files || !loggers || !changes || !check.Read(*files)) {
        ShowText(260, MB_OK | MB_ICONERROR);
        return;
    }
    // These hardware variants have no data logger.
    IInstrumentAccess* link = Link();
    const bool noLoggers = link && (link->IsHardwareVariant2() || link->IsHardwareVariant3());
    // The change erases every logged reading: asked first, No unless the operator says Yes.
    if (!noLoggers && LoggersHoldReadings(*files) &&
        ShowText(334, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // Init.ini, the set-ups and the loggers change together: once the plan is on the instrument
    // the change is decided, and a cut anywhere after it is completed at the next connection.
    // The change erases the family set-ups: one kept for this instrument can never go to it after.
    IKeptSetups* kept = Program().keptSetups;
    if (kept)
        kept->BeforeFamilySetupsErased();
    const MultiFileChange::Outcome outcome =
        changes->Begin(MultiFileChange::Plan::UnitChange(units, !noLoggers));
    if (kept && outcome != MultiFileChange::Outcome::NotStarted)
        kept->FamilySetupsErased();
    switch (outcome) {
    case MultiFileChange::Outcome::Done:
        break;
    case MultiFileChange::Outcome::NotStarted:
        // Nothing changed: the page stays for another try.
        TellUnstored(this, Unstored::Unit, files->LastWriteFailure());
        return;
    default:
        TellUnfinished(m_context.mainWindow, Unstored::Unit, false);
        OnCancel();
        return;
    }

    SetMainWindowEnabled(false);
    ShowControls(false);
    m_changeBegun = Unstored::Unit;
    if (noLoggers) {
        FinishChange(0);
        SetMainWindowEnabled(true);
        OnCancel();
        return;
    }
    // Both loggers go back to layout 1 with a progress window; the rest of the change follows.
    m_chain = {};
    m_chain.Add(MeasuringFamily::Thickness, check.Layout(MeasuringFamily::Thickness));
    m_chain.Add(MeasuringFamily::Corrosion, check.Layout(MeasuringFamily::Corrosion));
    m_progress = new CProgressChild(this, CProgressChild::ModeFormat, 1, loggers);
    repaint();
    OnTransferStarted();
    loggers->FormatDataLogger(MeasuringFamily::Thickness, 1, m_progress->Reporter());
}

bool CNewMUDlg::ControlsShown() const
{
    return m_save->isVisibleTo(this);
}

void CNewMUDlg::ShowControls(bool show)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_label, m_metric, m_imperial, m_save, m_cancel})
        w->setVisible(show);
}

void CNewMUDlg::paintEvent(QPaintEvent* e)
{
    CPageBase::paintEvent(e);
    if (m_progress)
        return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(120, 90, 400 - 1, 300 - 1);
}
