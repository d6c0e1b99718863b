// Every writer of a file that already holds the operator's data, cut off at each of its exchanges
// with the instrument (or, on the PC, by a write that fails part way): afterwards the file holds
// either what it held before or the whole new content, never nothing and never a part.
#include "ui/PagesTestSupport.h"

#include "link/InitIniFile.h"
#include "link/RealTimeLog.h"
#include "model/SetupRecord.h"
#include "platform/qt/QtSettingsStore.h"
#include "sim/SimFault.h"
#include "support/NewModel.h"
#include "torvo/LockFile.h"
#include "torvo/ui/pages/FlawSetupFile.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace pagetest;
using Bytes = std::vector<uint8_t>;

struct Writer {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> stored; // the instrument's files before
    std::string file;                                  // the file whose content is watched
    std::function<void()> write;
    // What the instrument holds afterwards, as it is compared: by default the file's bytes.
    std::function<Bytes()> observe;
};

class CutOffWriters : public SimPageTest
{
  protected:
    // Runs `w` once without a cut to learn the new content, then cut off after each exchange of
    // the file command in turn until a run completes before its cut.
    void Check(const Writer& w)
    {
        SCOPED_TRACE(w.what);
        const auto observe = [&] { return w.observe ? w.observe() : File(w.file); };
        Bytes before, after;
        for (int cut = -1;; ++cut) {
            SCOPED_TRACE("cut after " + std::to_string(cut) + " exchanges");
            StartInstrument({}, w.stored);
            OpenInstrument();
            if (cut < 0)
                before = observe();
            else
                sim->AddFault({torvo::sim::SimFaultKind::Unplug, 0xA0, -1, uint32_t(cut), 1, 0});
            w.write();
            const bool completed = sim->IsPresent();
            sim->ClearFaults();
            sim->Plug();
            FreeLink();
            BindLink();
            OpenInstrument();
            const Bytes now = observe();
            FreeLink();
            if (cut < 0) {
                after = now;
                ASSERT_NE(after, before) << "the writer changes nothing";
                continue;
            }
            if (now != before) {
                EXPECT_EQ(now, after) << "neither the old content nor the new";
            }
            if (completed || cut > 400)
                break;
        }
    }
};

TEST_F(CutOffWriters, InstrumentFilesKeepTheirOldContentUntilTheNewIsWhole)
{
    const Bytes flaw = FlawSetup(20.0f);
    Bytes init(24, 0);
    init[18] = init[19] = 2;
    init[20] = 0x5A; // bytes past the fields stay as they are
    RTLogEntry log;
    log.number = 1;
    log.uniqueId = 11;
    log.description = u"Boiler east";
    log.startTime = 1000;
    const Bytes samples(24, 1);
    const std::vector<std::pair<std::string, Bytes>> logs = {
        {RealTimeLog::TableFileName(0), RealTimeLog::BuildTable({log})},
        {RealTimeLog::kSwitchFile, {0, 0}},
        {"RTLOG01.dat", samples},
        {"RTLOG02.dat", samples}};

    const Writer writers[] = {
        {"the geometry and X-value pages' Save",
         {{kFlawSetupFile, flaw}},
         kFlawSetupFile,
         [&] {
             auto model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
             ASSERT_EQ(model->Record().ApplyStoredSetup(flaw.data(), flaw.size()), 0);
             services.SetLoading(false);
             model->Params().Param(ParamId::Gain)->SetValue(45.0f);
             SaveFlawSetup(model->Record(), *program.link.files);
         },
         {}},
        {"the unit page (Init.ini)",
         {{InitIniFile::kName, init}},
         InitIniFile::kName,
         [&] { InitIniFile::ChangeUnit(Instrument()->Files(), UnitSystem::Imperial); },
         {}},
        {"the lock page (lock file)",
         {{"lckdt.ini", torvo::BuildLockFile(u"1234", false)}},
         "lckdt.ini",
         [&] { torvo::StoreLockPassword(*program.link.files, u"1234", true); },
         {}},
        {"the real-time logger's table",
         logs,
         {},
         [&] {
             RTLogTable table;
             if (table.ReadLogTable(Instrument()->Files()) != RTLogTable::kRead)
                 return; // cut off before the table was read: nothing is written
             table.AddLog(u"Boiler west", 22, 2000);
             table.WriteLogTable(Instrument()->Files(), false);
         },
         [&] {
             RTLogTable table;
             EXPECT_EQ(table.ReadLogTable(Instrument()->Files()), RTLogTable::kRead);
             Bytes seen;
             for (int slot : table.SlotsByStartTime())
                 seen.push_back(uint8_t(table.Slots()[size_t(slot)].uniqueId));
             return seen;
         }},
    };
    for (const Writer& w : writers)
        Check(w);
}

// A child process whose files cannot grow past `limit` bytes runs `write`; the write fails part way
// as on a full disk.
bool WriteWithFileSizeLimit(rlim_t limit, const std::function<bool()>& write)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing the child
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::_exit(write() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(CutOffPcWriters, SettingsAndSetUpFilesKeepTheirOldContentWhenAWriteFails)
{
    torvo::test::TempDir dir;
    const auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string settingsPath = (dir.Path() / "Velora.conf").string();
    {
        torvo::QtSettingsStore store(QString::fromStdString(settingsPath));
        store.SetString("", "LangName", "Deutsch");
        store.SetString("Remote", "AllowedPeers", "192.168.1.0/24, 10.0.0.7, fe80::/64");
        store.SetString("DataLogger", "ThicknessPassword", "a password the operator chose");
    }
    const std::string setupPath = (dir.Path() / "boiler.tfd").string();
    ASSERT_TRUE(SetupRecord::WriteFileReplacing(setupPath, Bytes(1578, 3)));

    const struct {
        const char* what;
        std::string path;
        std::function<bool()> write;
    } writers[] = {
        {"the program's settings", settingsPath,
         [&] {
             torvo::QtSettingsStore store(QString::fromStdString(settingsPath));
             store.SetString("", "LangName", std::string(4000, 'x'));
             return store.Sync();
         }},
        {"a set-up file", setupPath,
         [&] { return SetupRecord::WriteFileReplacing(setupPath, Bytes(1578, 4)); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        const std::string before = read(w.path);
        ASSERT_GT(before.size(), 60u);
        EXPECT_FALSE(WriteWithFileSizeLimit(before.size() / 2, w.write));
        EXPECT_EQ(read(w.path), before);
        EXPECT_TRUE(WriteWithFileSizeLimit(RLIM_INFINITY, w.write));
        EXPECT_NE(read(w.path), before);
    }
}

} // namespace
