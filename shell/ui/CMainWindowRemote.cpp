/*
 * Adapts the main dialog, the model store and the settings to the remote server this object owns.
 * The server calls back here to show, enable or switch the mode of the window and to ask for exit.
 * Outgoing messages go into the server's queue.
 */
#include "shell/ui/CMainWindowRemote.h"

#include "platform/qt/MessageEvent.h"
#include "shell/WindowMessages.h"
#include "shell/ui/CVeloraM1Dlg.h"

#if __has_include("link/UsbLibrary.h")
#include "link/CUSBInstrument.h"
#include "link/UsbLibrary.h"
#define TORVO_HAS_LINK 1
#endif

CMainWindowRemote::CMainWindowRemote(CVeloraM1Dlg& window, IModelStore& model, AppSettings& flags)
    : m_window(window), m_model(model), m_flags(flags),
      m_server(std::make_unique<CRemoteServer>(*this, &window)) {}

// Stops the server while this object, which the server calls back into, is still whole.
CMainWindowRemote::~CMainWindowRemote() { m_server->Stop(); }

void CMainWindowRemote::QueueMessage(uint32_t command, const std::vector<uint8_t>& payload) {
  // Passes the vector's size and data pointer, so an empty payload goes out with size 0.
  m_server->QueueMessage(command, payload.size(), payload.data());
}

bool CMainWindowRemote::IsWindowShown() const { return m_window.isVisible(); }

void CMainWindowRemote::ShowWindow(bool show) {
  if (show)
    m_window.showNormal();
  else
    m_window.hide();
}

bool CMainWindowRemote::IsWindowEnabled() const { return m_window.isEnabled(); }

void CMainWindowRemote::EnableWindow(bool enable) { m_window.setEnabled(enable); }

void CMainWindowRemote::RemoteSwitchMode(int code) { m_window.PageManager().RemoteSwitchMode(code); }

int CMainWindowRemote::RemoteModeCode() const { return m_window.PageManager().RemoteModeCode(); }

void CMainWindowRemote::RequestExit(uint32_t powerOff) {
  // Any nonzero value asks for power-off; the flag is already set when the posted WM_REMOTE_EXIT
  // is handled.
  m_flags.remotePowerOffRequest = powerOff != 0;
  torvo::PostWindowMessage(&m_window, {WM_REMOTE_EXIT, 0, 0});
}

void CMainWindowRemote::NotifySettingsLoaded() {
  // With no current page the notice is dropped.
  if (QObject* page = m_window.CurrentPage())
    torvo::PostWindowMessage(page, {WM_REMOTE_SETTINGS_LOADED, 0, 0});
}

void CMainWindowRemote::SetAlarmOutputsOff() {
#ifdef TORVO_HAS_LINK
  // Compiled in only when the link library header exists at build time; otherwise this does
  // nothing.
  if (CUSBInstrument* link = Instrument()) link->SetAlarmOutputs(false, false);
#endif
}
