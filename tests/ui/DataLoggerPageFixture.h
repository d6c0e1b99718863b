#pragma once
// The logger and unit pages against the simulated instrument: the program's one link bound
// in-process, a main window that records the page switches, scratch folders in a test folder.
#include "link/DataLoggerFixture.h"
#include "ui/ControlsTestSupport.h"

#include "link/InstrumentFileService.h"
#include "link/UsbLibrary.h"
#include "platform/MemorySettingsStore.h"
#include "platform/qt/MessageEvent.h"
#include "shell/CLDBReader.h"
#include "shell/CLinkInstrumentAccess.h"
#include "shell/ProgramContext.h"
#include "shell/WindowMessages.h"
#include "shell/ui/CPageBase.h"
#include "support/ScopedEnv.h"
#include "support/TestLanguage.h"

#include <QWidget>

#include <optional>

class SwitchRecorder : public QWidget
{
  public:
    std::vector<torvo::WindowMessage> switches;

  protected:
    bool event(QEvent* e) override
    {
        if (e->type() == torvo::MessageEvent::Type()) {
            const auto& m = static_cast<torvo::MessageEvent*>(e)->Message();
            if (m.code == WM_SWITCH_PAGE)
                switches.push_back(m);
            return true;
        }
        return QWidget::event(e);
    }
};

class LoggerPageTest : public ::testing::Test, protected RecordedInstrument
{
  protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "tmp");
        tmp.emplace("TMPDIR", (dir / "tmp").string());
        Start();
    }
    void TearDown() override
    {
        FreeUsbLibrary();
        torvo::sim::InProcessUsbReset();
    }
    void Start(torvo::sim::SimSettings simSettings = {})
    {
        FreeUsbLibrary();
        torvo::sim::InProcessUsbReset();
        StartRecorded(dir.Path(), simSettings);
        ASSERT_EQ(BindUsbEntryPoints(InProcessUsbEntryPoints()), 1);
        program.linkOwner = Instrument();
        program.link = torvo::RolesOf(program.linkOwner);
        program.lockSource = LockStateSource();
        ASSERT_EQ(Instrument()->EnumerateDevices(), 1);
        ASSERT_EQ(Instrument()->OpenDevice(0), 1);
        log.clear();
    }
    PageContext Context(int mode)
    {
        PageContext c;
        c.mainWindow = &main;
        c.program = &program;
        c.instrument = &access;
        c.pageMode = mode;
        return c;
    }
    bool WaitForLeave(int ms = 60000)
    {
        return controls_test::WaitUntil([&] { return !main.switches.empty(); }, ms);
    }
    // Requests "a0 <len> <sub> <name>" naming the file, as the exchange log shows them.
    size_t CountNamed(int sub, const std::string& name) const
    {
        char head[16];
        std::snprintf(head, sizeof head, "a0 %02x %02x", int(name.size() + 4), sub);
        std::string s = head;
        for (char c : name) {
            char b[4];
            std::snprintf(b, sizeof b, " %02x", static_cast<unsigned char>(c));
            s += b;
        }
        return Count(s);
    }
    // File requests of one sub-command, whatever file they name, except those of the option file
    // setup.ini that a close of the instrument may write (through the staging copy and journal).
    size_t CountSub(int sub) const
    {
        return CountAnySub(sub) - CountNamed(sub, "setup.ini") -
               CountNamed(sub, JournaledWrite::kJournalFile) - CountNamed(sub, JournaledWrite::kStagingFile);
    }
    size_t CountAnySub(int sub) const
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", sub);
        return size_t(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.rfind("a0 ", 0) == 0 && l.size() >= 8 && l.compare(6, 2, hex) == 0;
        }));
    }
    bool ScratchLeft() const { return !std::filesystem::is_empty(dir / "tmp"); }

    controls_test::AppFirst app;
    torvo::test::TempDir dir;
    std::optional<torvo::test::ScopedEnv> tmp;
    SwitchRecorder main;
    torvo::MemorySettingsStore settings;
    torvo::ProgramContext program{torvo::LanguageDb(), settings};
    // The link as the main window gives it to its pages.
    CLinkInstrumentAccess access{program};
};
