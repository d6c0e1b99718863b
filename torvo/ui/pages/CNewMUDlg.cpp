#include "torvo/ui/pages/CNewMUDlg.h"

#include "link/DataLoggerLayout.h"
#include "link/InitIniFile.h"
#include "link/InstrumentFileService.h"
#include "link/UsbLibrary.h"
#include "platform/LittleEndian.h"
#include "shell/IInstrumentAccess.h"
#include "shell/PageMode.h"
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

const char* const CNewMUDlg::kUnitFiles[6] = {"KMSEL10.ini", "KMSEL20.ini", "KMSEL30.ini",
                                              "save.tmp",    "save1.tmp",   "save2.tmp"};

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

int CNewMUDlg::WriteUnits(UnitSystem units)
{
    InstrumentFileService* files = FileService();
    InitIniFile ini;
    if (!files || !ini.Read(*files))
        return 0;
    ini.ApplyUnitChange(units);
    return ini.Write(*files);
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
    InitIniFile check;
    if (!files || !loggers || !check.Read(*files)) {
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
    for (const char* name : kUnitFiles)
        files->DeleteInstrumentFile(name);
    if (WriteUnits(units) != 1) {
        // The set-ups are gone, the unit and the loggers are as they were: the page stays for
        // another try.
        TellUnstored(this, Unstored::Unit, files->LastWriteFailure());
        return;
    }

    SetMainWindowEnabled(false);
    ShowControls(false);
    if (noLoggers) {
        SetMainWindowEnabled(true);
        OnCancel();
        return;
    }
    // Both loggers go back to layout 1; until each is formatted Init.ini keeps its old one.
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
