/*
 * Adapts the main window and the current set-up model to the remote server, which calls back
 * through the host interface. Each call is turned into a call on the window, its page manager, the
 * register writer or the model. The model is fetched anew from the source on every call. While no
 * page uses a model, reads fall back to fixed answers (zero, live A-scan, flaw detection, an empty
 * record or summary) and writes do nothing. Messages for the peer go back out through the same
 * server.
 */
#include "torvo/ui/CMainWindowRemote.h"

#include "platform/qt/MessageEvent.h"
#include "shell/WindowMessages.h"
#include "torvo/ui/CVeloraM1Dlg.h"

#include "link/RegisterWriter.h"
#include "model/IModelParts.h"
#include "model/IModelSource.h"
#include "model/ModelGates.h"
#include "model/ModelParams.h"
#include "model/ModelRecord.h"
#include "shell/ProgramContext.h"
#include "shell/RemoteProtocol.h"

// The server is built last, after every reference it calls back through, because members are
// initialized in declaration order and m_server is declared last.
CMainWindowRemote::CMainWindowRemote(CVeloraM1Dlg& window, torvo::ProgramContext& program,
                                     const IModelSource& models, AppSettings& flags)
    : m_window(window), m_program(program), m_models(models), m_flags(flags),
      m_server(std::make_unique<CRemoteServer>(*this, &window, program))
{
}

CMainWindowRemote::~CMainWindowRemote()
{
    // Stopped here, while this host is still whole, so that nothing the server does while shutting
    // down reaches a half-destroyed host.
    m_server->Stop();
}

void CMainWindowRemote::QueueMessage(uint32_t command, const std::vector<uint8_t>& payload)
{
    // An empty payload goes out as size 0. The server drops the message when no peer is connected
    // or its connection has closed.
    m_server->QueueMessage(command, payload.size(), payload.data());
}

bool CMainWindowRemote::IsWindowShown() const
{
    return m_window.isVisible();
}

void CMainWindowRemote::ShowWindow(bool show)
{
    // showNormal also restores a minimized or maximized window, not only a hidden one.
    if (show)
        m_window.showNormal();
    else
        m_window.hide();
}

bool CMainWindowRemote::IsWindowEnabled() const
{
    return m_window.isEnabled();
}

void CMainWindowRemote::EnableWindow(bool enable)
{
    m_window.setEnabled(enable);
}

void CMainWindowRemote::RemoteSwitchMode(int code)
{
    m_window.PageManager().RemoteSwitchMode(code);
}

int CMainWindowRemote::RemoteModeCode() const
{
    return m_window.PageManager().RemoteModeCode();
}

void CMainWindowRemote::RequestExit(uint32_t powerOff)
{
    // Any nonzero powerOff counts as a power-off request. The flag is set before the exit message
    // is posted, so it is in place when the window handles that message from the event loop.
    m_flags.remotePowerOffRequest = powerOff != 0;
    torvo::PostWindowMessage(&m_window, {WM_REMOTE_EXIT, 0, 0});
}

void CMainWindowRemote::NotifySettingsLoaded()
{
    // Only the current page is told; when there is none, the notice is dropped.
    if (QObject* page = m_window.CurrentPage())
        torvo::PostWindowMessage(page, {WM_REMOTE_SETTINGS_LOADED, 0, 0});
}

void CMainWindowRemote::SetAlarmOutputsOff()
{
    // Without a register writer on the link, nothing is switched.
    if (RegisterWriter* registers = m_program.link.registers)
        registers->SetAlarmOutputs(false, false);
}

bool CMainWindowRemote::HasModel() const
{
    return m_models.CurrentModel() != nullptr;
}

MeasuringFamily CMainWindowRemote::ModelFamily() const
{
    const IModelParts* model = m_models.CurrentModel();
    // Flaw detection is the answer when no model is current.
    return model ? model->GetModel() : MeasuringFamily::FlawDetection;
}

float CMainWindowRemote::GetValue(ParamId id) const
{
    const IModelParts* model = m_models.CurrentModel();
    return model ? model->Params().Param(id)->GetValue() : 0.0f;
}

void CMainWindowRemote::SetValue(ParamId id, float value)
{
    if (IModelParts* model = m_models.CurrentModel())
        model->SetValue(id, value);
}

AScanMode CMainWindowRemote::GetAScanMode() const
{
    const IModelParts* model = m_models.CurrentModel();
    return model ? model->GetAScanMode() : AScanMode::Live;
}

void CMainWindowRemote::SetAScanMode(AScanMode mode)
{
    if (IModelParts* model = m_models.CurrentModel())
        model->SetAScanMode(mode);
}

std::vector<uint8_t> CMainWindowRemote::BuildSetupRecord()
{
    std::vector<uint8_t> record;
    int32_t size = 0;
    if (IModelParts* model = m_models.CurrentModel())
        if (!model->Record().BuildSetupRecord({}, 0, 1, &record, &size, 1))
            record.clear();
    return record;
}

void CMainWindowRemote::PushAllToDevice()
{
    if (IModelParts* model = m_models.CurrentModel())
        model->Gates().PushAllToDevice();
}

// 1 refuses for another unit system, -1 as malformed: the peer hears a refusal for both.
int CMainWindowRemote::ApplySetupRecord(const uint8_t* record, size_t size, bool withAScan)
{
    IModelParts* model = m_models.CurrentModel();
    // No model counts as a refusal, as 1.
    if (!model)
        return 1;
    // Every nonzero answer from the record comes back as 1; only 0 means the record was applied.
    return model->Record().ApplySetupRecord(record, size, withAScan ? 1 : 0) == 0 ? 0 : 1;
}

std::vector<uint8_t> CMainWindowRemote::GetSettingsSummary()
{
    std::vector<uint8_t> summary;
    if (IModelParts* model = m_models.CurrentModel()) {
        // The buffer is sized to the protocol's summary size before the record writes into it;
        // with no model the summary stays empty.
        summary.resize(remote::kSummarySize);
        model->Record().GetSettingsSummary(summary.data());
    }
    return summary;
}
