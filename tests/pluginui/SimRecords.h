#pragma once
// Set-up files as the operating program saves them: its model of each family against the
// simulated instrument (a 25 mm steel block with two flaws), one acquisition, then the save with
// the comment to a file on the PC.
#include "link/AcquisitionFrame.h"
#include "link/CUSBInstrument.h"
#include "link/DataLoggerFixture.h"
#include "model/ModelServices.h"
#include "model/USBInstrumentPort.h"
#include "sim/InProcessUsb.h"
#include "sim/SimInstrument.h"
#include "support/NewModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pluginui
{

struct SimRecordSpec {
    int family = 0;     // 0 flaw detection, 1 thickness, 2 corrosion
    uint32_t units = 0; // 1 imperial
    int rFamily = 0;    // the instrument's second edition
    std::u16string comment;
};

// Extensions of the plug-in's file types by family and edition.
inline std::string RecordExtension(const SimRecordSpec& s)
{
    static const char* const first[] = {"tfd", "tth", "tcr"};
    static const char* const second[] = {"rfd", "rth", "rcr"};
    return (s.rFamily ? second : first)[s.family];
}

// Saves the record to `path`; false (with a test failure) when the instrument or the save failed.
// `adjust` makes last changes to the set-up before the acquisition and the save.
inline bool SaveSimRecord(const SimRecordSpec& spec, const std::filesystem::path& folder,
                          const std::string& path, const std::function<void(IModelParts&)>& adjust = {})
{
    using namespace torvo::sim;
    InProcessUsbReset();
    SimSettings settings;
    settings.storageDir = (folder / "sim-storage").string();
    std::filesystem::create_directories(settings.storageDir);
    std::string error;
    auto sim = StartInProcessInstrument(settings, &error);
    auto link = sim ? OpenInProcessLink() : nullptr;
    if (!link) {
        ADD_FAILURE() << "no simulated instrument: " << error;
        return false;
    }
    auto port = std::make_unique<USBInstrumentPort>(*link);
    ModelServices services;
    services.SetPort(port.get());
    services.SetFiles(port.get());

    auto model = NewModel(services, spec.units, FamilyFromNumber(spec.family).value(), spec.rFamily);
    const double unit = spec.units ? 25.4 : 1.0; // lengths are given here in mm
    if (spec.units)
        model->SetValue(ParamId::USVelocity, 233.1f); // in/ms
    else
        model->SetValue(ParamId::USVelocity, 5920.0f);
    model->SetValue(ParamId::Range, static_cast<float>(30.0 / unit));
    model->SetValue(ParamId::Gain, 20.0f);
    if (spec.family == 0) {
        // Gate A over the flaw at 8 mm, gate B over the one at 17 mm.
        model->SetValue(ParamId::aSwitch, 1);
        model->SetValue(ParamId::aStart, static_cast<float>(6.0 / unit));
        model->SetValue(ParamId::aWidth, static_cast<float>(4.0 / unit));
        model->SetValue(ParamId::aThreshold, 20);
        model->SetValue(ParamId::bSwitch, 1);
        model->SetValue(ParamId::bStart, static_cast<float>(15.0 / unit));
        model->SetValue(ParamId::bWidth, static_cast<float>(4.0 / unit));
        model->SetValue(ParamId::bThreshold, 15);
        model->Measurement().UpdateMeasValueMask();
        model->SetValue(ParamId::MeasValue, 2); // s(A)
    }
    if (adjust)
        adjust(*model);
    model->Gates().PushAllToDevice();
    link->Registers().FlushPendingRegisters();
    AcquisitionFrame frame;
    std::memset(&frame, 0, sizeof frame);
    const bool acquired = link->Frames().AcquireFrame(frame, FamilyFromNumber(spec.family).value()) == 1;
    EXPECT_TRUE(acquired);
    model->Measurement().ProcessFrame(frame, 0);
    model->Record().SetComment(spec.comment);
    const bool saved =
        model->Record().BuildSetupRecord(path, 1, 1, nullptr, nullptr, spec.comment.empty() ? 0 : 1) == 1;
    EXPECT_TRUE(saved);

    model.reset();
    port.reset();
    link.reset();
    InProcessUsbReset();
    return acquired && saved;
}

} // namespace pluginui
