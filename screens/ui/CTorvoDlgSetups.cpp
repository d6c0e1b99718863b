// The measurement screen's set-up files and data-logger cells: saving the set-up to the instrument
// or to a file on the PC, opening one again, and storing or loading the record of the current
// logger cell; then the screen is brought in line with the set-up it now shows.
#include "link/CDLCellAccess.h"
#include "link/InstrumentFileService.h"
#include "model/IParamEditing.h"
#include "model/ModelGates.h"
#include "model/ModelParams.h"
#include "model/ModelRecord.h"
#include "platform/qt/UserFolders.h"
#include "screens/SetupFiles.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CMeasGrid.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/CLDBReader.h"
#include "shell/CLinkInstrumentAccess.h"
#include "shell/ProgramContext.h"
#include "shell/RemoteState.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"

#include <QLabel>

#include <cmath>

void CTorvoDlg::SaveSetup()
{
    if (m_mode != MeasuringFamily::FlawDetection && m_page == torvo::kLoggerPage) {
        StoreLoggerCell();
        return;
    }
    if (m_parts)
        Files().Save(m_parts->SetupFiles(), m_mode, m_context.instrument);
}

void CTorvoDlg::LoadSetup()
{
    if (m_mode != MeasuringFamily::FlawDetection && m_page == torvo::kLoggerPage) {
        LoadLoggerCell();
        return;
    }
    if (m_parts && Files().Open(m_parts->SetupFiles(), m_mode, m_context.instrument))
        RefreshAfterLoad();
}

// The readout line and the big text of the set-up now shown. A loaded trace is held, so no
// acquisition will refresh them: the tick forms them once from the held frame.
void CTorvoDlg::RefreshFamilyReadouts()
{
    if (!m_tick || !m_parts || m_parts->editing.GetAScanMode() != AScanMode::Frozen)
        return;
    m_tick->Tick();
    if (m_mode != MeasuringFamily::FlawDetection)
        SetBigTextHighlight(1);
    ColourReadoutLine();
}

void CTorvoDlg::RefreshAfterLoad()
{
    if (!m_parts)
        return;
    if (!m_editedParam && !m_grid->isVisible())
        ShowSoftKeyPage(m_page);

    if (m_mode == MeasuringFamily::FlawDetection) {
        RefreshFamilyReadouts();
        m_grid->Redraw();
        if (m_grid->isVisible() && !m_grid->IsShowingValues())
            OnReadoutPanelSwitch();
        ApplyOperatorLock();
        return;
    }

    if (m_mode == MeasuringFamily::Corrosion) {
        const bool multi = MultiEcho();
        if (m_page == torvo::kGaugeSetupPage)
            m_softKeys[1]->setEnabled(multi);
        // The calibration page of the other echo mode no longer applies.
        const bool wrongPage = multi
                                   ? m_page == torvo::kOnePointPage
                                   : (m_page == torvo::kCalibrationPage || m_page == torvo::kSecondPointPage);
        if (wrongPage && !m_editedParam)
            OnBack();
    }

    RefreshFamilyReadouts();
    m_dmin->setText(Text(153) + QStringLiteral(":"));
    m_dmax->setText(Text(154) + QStringLiteral(": "));
    if (m_tick)
        m_tick->SetMinMax(false);
    const auto& keys = m_pages[static_cast<size_t>(m_page)].keys;
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k].enabled && keys[k].kind == torvo::kKeyMinMaxStart)
            m_softKeys[k]->SetLatched(false);
    SetCalibrationResults(-1, -1);

    if (m_mode == MeasuringFamily::Thickness) {
        const bool autoDelay = m_parts->params.Rounded(ParamId::AutoDelay) != 0;
        m_delayLabel->setText(Text(autoDelay ? 155 : 55));
        if (!autoDelay)
            m_delayValue->clear();
        if (m_page == torvo::kCalibrationPage) {
            m_calResult->clear();
            m_softKeys[0]->setEnabled(false);
        }
        if (m_page == torvo::kGaugeSetupPage)
            RelatchSetKeys(ParamId::AutoDelay);
    } else {
        if (m_page == torvo::kSecondPointPage) {
            m_calResult->clear();
            m_delayValue->clear();
            m_softKeys[0]->setEnabled(false);
        }
        if (m_page == torvo::kOnePointPage) {
            m_delayValue->clear();
            m_softKeys[0]->setEnabled(false);
        }
        if (m_page == torvo::kGaugeSetupPage)
            RelatchSetKeys(ParamId::Multiecho);
    }
    ApplyOperatorLock();
}

// An instrument locked by the operator takes no soft keys, except the DD key of the measurement
// pages of thickness and corrosion.
void CTorvoDlg::ApplyOperatorLock()
{
    if (!Program().instrumentLocked)
        return;
    for (torvo::CSmallButton* key : m_softKeys)
        key->setEnabled(false);
    if (m_mode != MeasuringFamily::FlawDetection && m_stage == 1)
        m_softKeys[2]->setEnabled(true);
}

void CTorvoDlg::StoreLoggerCell()
{
    if (!m_parts)
        return;
    CTickPause pause(m_timer, Program().remote);
    std::vector<uint8_t> record;
    int32_t size = 0;
    m_parts->record.BuildSetupRecord({}, 0, 1, &record, &size, 0);
    if (m_logger)
        m_logger->BeforeStore(record.data(), size_t(size));
    const bool holds = m_cells && m_cells->WriteRecord(record.data(), size) == 1;
    m_parts->gates.PushAllToDevice();
    if (m_logger)
        m_logger->SetCellHoldsRecord(holds);
    // The screen keeps its reading for another try.
    if (!holds)
        TellUnstored(this, Unstored::LoggerReading,
                     m_cells ? m_cells->LastWriteFailure() : WriteFailure::NoAnswer);
}

void CTorvoDlg::LoadLoggerCell()
{
    if (!m_parts || !m_cells || !m_cells->IsOpen())
        return;
    int32_t a = 0, b = 0, c = 0, d = 0;
    if (!m_cells->GetCursor(a, b, c, d))
        return; // an empty cell: nothing to load
    CTickPause pause(m_timer, Program().remote);
    std::vector<uint8_t> record;
    if (m_cells->ReadRecord(record) != 1 || record.empty())
        return;
    AlarmsOff();
    // A cell written in the other unit system is refused by the model and changes nothing.
    m_parts->record.ApplySetupRecord(record.data(), record.size(), 1);
    AlarmsFromGates();
    RefreshFamilyReadouts();
    m_dmin->setText(Text(153) + QStringLiteral(":"));
    m_dmax->setText(Text(154) + QStringLiteral(": "));
    if (m_mode == MeasuringFamily::Thickness) {
        SetCalibrationResults(-1, -1);
        const bool autoDelay = m_parts->params.Rounded(ParamId::AutoDelay) != 0;
        m_delayLabel->setText(Text(autoDelay ? 155 : 55));
        if (!autoDelay)
            m_delayValue->clear();
    }
}
