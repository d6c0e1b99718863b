#pragma once
// What the remote-control server asks of the main window and of the current set-up model. The
// program binds the real main window and model; tests bind a recording fake.
#include "link/MeasuringFamily.h"
#include "model/AScanMode.h"
#include "model/ParamId.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class IRemoteHost
{
  public:
    virtual ~IRemoteHost() = default;

    // The main window.
    virtual bool IsWindowShown() const = 0;
    virtual void ShowWindow(bool show) = 0; // shows at normal size, or hides
    virtual bool IsWindowEnabled() const = 0;
    virtual void EnableWindow(bool enable) = 0; // with it all keyboard and mouse input
    // Switches to the page of a mode code (read as signed 16 bits) and reports the new mode.
    virtual void RemoteSwitchMode(int code) = 0;
    // The mode code of the page shown: 0..4 on a measuring page, 5 on any other.
    virtual int RemoteModeCode() const = 0;
    // Keeps the power-off request for the program's exit and asks the main window to end.
    virtual void RequestExit(uint32_t powerOff) = 0;
    // Tells the page shown that its model was replaced by a set-up from the peer.
    virtual void NotifySettingsLoaded() = 0;
    // Turns both alarm outputs of the instrument off.
    virtual void SetAlarmOutputsOff() = 0;

    // The current set-up model; the calls below are made only while HasModel().
    virtual bool HasModel() const = 0;
    virtual MeasuringFamily ModelFamily() const = 0;
    virtual float GetValue(ParamId id) const = 0;
    // Sets, propagates and reports the change back to the peer.
    virtual void SetValue(ParamId id, float value) = 0;
    virtual AScanMode GetAScanMode() const = 0;
    virtual void SetAScanMode(AScanMode mode) = 0;
    // The set-up with its A-scan and comment (SetupRecord::kCommentSize bytes).
    virtual std::vector<uint8_t> BuildSetupRecord() = 0;
    virtual void PushAllToDevice() = 0;
    // 0 applied, 1 refused (other measurement unit). The A-scan is applied only when asked, and
    // only a record that holds one is ever asked to.
    virtual int ApplySetupRecord(const uint8_t* record, size_t size, bool withAScan) = 0;
    // The settings summary (remote::kSummarySize bytes).
    virtual std::vector<uint8_t> GetSettingsSummary() = 0;
};
