#pragma once
// The remote control as the main window owns it: the server, and the main window and the current
// set-up model as the server's host. The page manager reports page changes through it.
#include "torvo/AppSettings.h"
#include "torvo/IRemoteHost.h"
#include "torvo/IRemotePeer.h"
#include "torvo/ui/CRemoteServer.h"

#include <memory>

class CVeloraM1Dlg;
class IModelSource;
namespace torvo
{
struct ProgramContext;
}

class CMainWindowRemote : public IRemoteHost, public IRemotePeer
{
  public:
    // `models` (not owned) gives the current set-up model that the peer reads and changes; `program`
    // the listen settings, the remote state and the link.
    CMainWindowRemote(CVeloraM1Dlg& window, torvo::ProgramContext& program, const IModelSource& models,
                      AppSettings& flags);
    ~CMainWindowRemote() override;

    // Listens for a peer; without the port the program runs on without remote control.
    bool Start() { return m_server->Start(); }
    CRemoteServer& Server() { return *m_server; }

    // IRemotePeer
    bool IsConnected() const override { return m_server->IsConnected(); }
    void QueueMessage(uint32_t command, const std::vector<uint8_t>& payload) override;

    // IRemoteHost: the main window
    bool IsWindowShown() const override;
    void ShowWindow(bool show) override;
    bool IsWindowEnabled() const override;
    void EnableWindow(bool enable) override;
    void RemoteSwitchMode(int code) override;
    int RemoteModeCode() const override;
    void RequestExit(uint32_t powerOff) override;
    void NotifySettingsLoaded() override;
    void SetAlarmOutputsOff() override;

    // IRemoteHost: the current set-up model, while a page uses one.
    bool HasModel() const override;
    MeasuringFamily ModelFamily() const override;
    float GetValue(ParamId id) const override;
    void SetValue(ParamId id, float value) override;
    AScanMode GetAScanMode() const override;
    void SetAScanMode(AScanMode mode) override;
    std::vector<uint8_t> BuildSetupRecord() override;
    void PushAllToDevice() override;
    int ApplySetupRecord(const uint8_t* record, size_t size, bool withAScan) override;
    std::vector<uint8_t> GetSettingsSummary() override;

  private:
    CVeloraM1Dlg& m_window;
    torvo::ProgramContext& m_program;
    const IModelSource& m_models;
    AppSettings& m_flags;
    std::unique_ptr<CRemoteServer> m_server;
};
