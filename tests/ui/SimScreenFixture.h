#pragma once
// The measurement screen against the simulated instrument: the program's one link bound in-process
// to a simulated instrument with a test block, a set-up model of the family with its defaults
// pushed, and the screen ticked by hand (no timer waits).
#include "link/DataLoggerFixture.h"
#include "ui/ControlsTestSupport.h"

#include "link/UsbLibrary.h"
#include "model/USBInstrumentPort.h"
#include "platform/ISettingsStore.h"
#include "screens/CDGSData.h"
#include "screens/CScreenTick.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/CLDBReader.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CPageBase.h"
#include "support/BinDir.h"
#include "support/NewModel.h"
#include "support/ScopedEnv.h"
#include "support/ScopedSettings.h"
#include "support/TestLanguage.h"
#include "ui/WindowModelServices.h"

#include <filesystem>
#include <memory>
#include <optional>

// The DGS catalogue the program ships, bound to `owner`'s attenuation parameters.
inline std::unique_ptr<IDgsData> ShippedCatalogue(ModelParams& params, const ITextSource& texts)
{
    auto dgs = std::make_unique<CDGSData>(torvo::test::BinDir() + "/dgs.bin");
    dgs->SetParams(params.Param(ParamId::RefAtten), params.Param(ParamId::MatAtten),
                   params.Param(ParamId::TransLoss));
    dgs->SetTexts(texts);
    return dgs;
}

class SimScreenTest : public ::testing::Test
{
  protected:
    SimScreenTest() { services.Serve(program); }
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "tmp");
        tmp.emplace("TMPDIR", (dir / "tmp").string());
    }
    void TearDown() override
    {
        screen.reset();
        current.model = nullptr;
        services.SetPort(nullptr);
        services.SetFiles(nullptr);
        model.reset();
        port.reset();
        program.linkOwner = nullptr;
        program.link = {};
        program.lockSource = nullptr;
        FreeUsbLibrary();
        torvo::sim::InProcessUsbReset();
    }
    // A simulated instrument with `settings` (its storage folder is set here) as the program's link.
    void StartInstrument(torvo::sim::SimSettings settings = {})
    {
        screen.reset();
        program.linkOwner = nullptr;
        program.link = {};
        program.lockSource = nullptr;
        FreeUsbLibrary();
        torvo::sim::InProcessUsbReset();
        settings.storageDir = (dir.Path() / ("sim" + std::to_string(++starts))).string();
        sim = std::make_shared<torvo::sim::SimInstrument>(settings);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        torvo::sim::InProcessUsbRegister(sim);
        ASSERT_EQ(BindUsbEntryPoints(InProcessUsbEntryPoints()), 1);
        program.linkOwner = Instrument();
        program.link = torvo::RolesOf(program.linkOwner);
        program.lockSource = LockStateSource();
        ASSERT_EQ(Instrument()->EnumerateDevices(), 1);
        ASSERT_EQ(Instrument()->OpenDevice(0), 1);
        port = std::make_unique<USBInstrumentPort>(*Instrument());
        services.SetPort(port.get());
        services.SetFiles(port.get());
    }
    // The set-up model of `family` (0 flaw, 1 thickness, 2 corrosion) with its defaults on the
    // instrument; `units` 1 = imperial.
    IModelParts& BuildModel(int family, uint32_t units = 0, int rFamily = 0)
    {
        screen.reset();
        current.model = nullptr;
        model = NewModel(services, units, FamilyFromNumber(family).value(), rFamily);
        current.model = model.get();
        services.SetLoading(false);
        model->Gates().PushAllToDevice();
        return *model;
    }
    // The screen of the current model's family in `stage` (0 calibration, 1 measurement).
    CTorvoDlg& OpenScreen(int family, int stage = 0)
    {
        screen.reset();
        PageContext context;
        context.mainWindow = &main;
        context.program = &program;
        context.fields.screenFamily = FamilyFromNumber(family).value();
        context.fields.screenStage = stage;
        screen = std::make_unique<CTorvoDlg>(context, nullptr, current);
        screen->show();
        return *screen;
    }
    // `n` acquisition ticks, as the screen's timer would run them.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            screen->OnTimer();
    }
    void Press(int softKey) { screen->OnSoftKey(softKey); }

    controls_test::AppFirst app;
    torvo::test::TempDir dir;
    std::optional<torvo::test::ScopedEnv> tmp;
    int starts = 0;
    std::shared_ptr<torvo::sim::SimInstrument> sim;
    std::unique_ptr<USBInstrumentPort> port;
    WindowModelServices services;
    CurrentModelSlot current;
    std::unique_ptr<IModelParts> model;
    // The program's context over the language database and the settings installed now.
    torvo::ProgramContext program{torvo::LanguageDb(), torvo::Settings()};
    std::unique_ptr<CTorvoDlg> screen;
    QWidget main;
};
