// Every store the operator starts, with one fault of the instrument at each of its file exchanges
// (a dropped reply, a short one, a refused chunk as a full instrument gives): afterwards, and after
// the next connection, the store either arrived, or the operator was told in one line and what
// they asked to store is still there to store again. The file on the instrument is old or new,
// whole, either way.
#include "SimScreenFixture.h"
#include "ui/PagesTestSupport.h"
#include "ui/ScriptedChooser.h"

#include "link/CDLCellAccess.h"
#include "model/SetupRecord.h"
#include "model/ui/CParamControl.h"
#include "shell/TransferMessages.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/UnstoredNotice.h"
#include "sim/SimFault.h"
#include "support/NewModel.h"
#include "torvo/AppSettings.h"
#include "torvo/LockFile.h"
#include "torvo/ui/pages/CDLG_LockMngr.h"
#include "torvo/ui/pages/CGeometryDlg.h"
#include "torvo/ui/pages/CSleepDlg.h"
#include "torvo/ui/pages/CXValDlg.h"

#include <QLineEdit>

namespace
{

using namespace pagetest;
using torvo::sim::SimFault;
using torvo::sim::SimFaultKind;
using Bytes = std::vector<uint8_t>;
using Files = std::vector<std::pair<std::string, Bytes>>;

// One fault for the `at`-th file request of the store (a refused chunk: the first data chunk of the
// `at`-th file opened refused).
struct FaultKind {
    const char* name;
    SimFaultKind kind;
};
constexpr FaultKind kFaults[] = {
    {"noreply", SimFaultKind::NoReply},
    {"short", SimFaultKind::ShortReply},
    {"refused chunk", SimFaultKind::FailChunk},
};

SimFault FaultAt(const FaultKind& kind, uint32_t at)
{
    SimFault f;
    f.kind = kind.kind;
    f.command = 0xA0;
    f.count = 1;
    if (kind.kind == SimFaultKind::FailChunk) {
        // The chunk faults count chunks after any open; one per store suffices per chunk number.
        f.command = -1;
        f.value = at + 1;
    } else {
        f.after = at;
        f.value = kind.kind == SimFaultKind::ShortReply ? 1 : 0;
    }
    return f;
}

// Whether a notice over `owner` (or one of its windows) shows the line of `what`, for either
// reason.
bool NoticeSays(const QWidget* owner, Unstored what)
{
    // A new file that may have arrived whole is told as settled at the next connection: either
    // outcome is then what the operator was told.
    const QString lines[] = {UnstoredText(owner, what, WriteFailure::NoAnswer),
                             UnstoredText(owner, what, WriteFailure::StorageFull),
                             UnstoredText(owner, what, WriteFailure::Unsettled)};
    for (const CCommentDlg* notice : owner->findChildren<CCommentDlg*>())
        if (notice->IsUp() && std::find(std::begin(lines), std::end(lines), notice->text) != std::end(lines))
            return true;
    return false;
}

// What the instrument holds after the next connection: a store that said nothing arrived, and the
// file is old or new whole. The undisturbed run (`at` -1) gives the new content.
void CheckOutcome(int at, bool told, const Bytes& before, const Bytes& now, Bytes& after)
{
    if (!told) {
        EXPECT_NE(now, before) << "the store that said nothing arrived";
    }
    if (at < 0) {
        after = now;
    } else if (now != before) {
        EXPECT_EQ(now, after) << "neither the old content nor the new";
    }
}

class UnstoredPageWrites : public SimPageTest
{
  protected:
    void TearDown() override
    {
        page.reset();
        model.reset();
        SimPageTest::TearDown();
    }

    // The flaw model built from what the instrument holds, as the page manager builds it.
    void LoadFlawModel(const Bytes& stored)
    {
        model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
        ASSERT_EQ(model->Record().ApplyStoredSetup(stored.data(), stored.size()), 0);
        services.SetLoading(false);
    }

    struct Writer {
        const char* what;
        Files stored;
        std::string file;
        Unstored told;
        // Opens the page over the open instrument and makes the change; gives the page.
        std::function<CPageBase*()> open;
        // Presses the page's Save.
        std::function<void(CPageBase*)> save;
        // The page still holds the change.
        std::function<bool(CPageBase*)> kept;
    };

    // Runs `w` once undisturbed, then once for each fault at each file exchange of its store.
    void Check(const Writer& w)
    {
        SCOPED_TRACE(w.what);
        Bytes after;
        for (const FaultKind& kind : kFaults) {
            for (int at = -1;; ++at) {
                SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(at));
                StartInstrument({}, w.stored);
                OpenInstrument();
                const Bytes before = File(w.file);
                CPageBase* p = w.open();
                op.texts.clear();
                host.requests.clear();
                if (at >= 0)
                    sim->AddFault(FaultAt(kind, uint32_t(at)));
                w.save(p);
                Pump();
                const bool hit = at >= 0 && sim->Settings().faults.at(0).hits > 0;
                const bool told = NoticeSays(p, w.told) || !op.texts.empty();
                EXPECT_TRUE(at >= 0 || !told) << "undisturbed, the store arrives: "
                                              << (op.texts.empty() ? "" : op.texts[0].toStdString());
                if (told) {
                    EXPECT_TRUE(host.requests.empty()) << "the page stays";
                    EXPECT_TRUE(w.kept(p)) << "with the change";
                } else {
                    EXPECT_FALSE(host.requests.empty()) << "neither stored nor told";
                }
                // The next connection finishes or rolls back what the store left.
                page.reset();
                sim->ClearFaults();
                sim->Plug();
                FreeLink();
                BindLink();
                OpenInstrument();
                const Bytes now = File(w.file);
                FreeLink();
                CheckOutcome(at, told, before, now, after);
                if (at >= 0 && !hit)
                    break;
                ASSERT_LT(at, 400);
            }
        }
    }

    std::vector<Writer> Writers();

    std::unique_ptr<IModelParts> model;
    AppSettings flags;
    Bytes flaw;
    float stepped = 0;
};

// The page writers, each run by a test of its own below.
std::vector<UnstoredPageWrites::Writer> UnstoredPageWrites::Writers()
{
    flaw = FlawSetup(33.5f);
    return {
        {"the geometry page's Save",
         {{"KMSEL10.ini", flaw}},
         "KMSEL10.ini",
         Unstored::PageSetup,
         [&]() -> CPageBase* {
             LoadFlawModel(flaw);
             auto* g = Make<CGeometryDlg>(PageGeometry, {}, FlawPageModel::Of(model.get()));
             Click(g->CurvedChoice());
             return g;
         },
         [](CPageBase* p) { Click(static_cast<CGeometryDlg*>(p)->SaveButton()); },
         [&](CPageBase* p) {
             return static_cast<CGeometryDlg*>(p)->CurvedChoice()->GetCheck() &&
                    model->Params().Param(ParamId::UseDiameter)->GetValue() == 1.0f;
         }},
        {"the X-value page's Save",
         {{"KMSEL10.ini", flaw}},
         "KMSEL10.ini",
         Unstored::PageSetup,
         [&]() -> CPageBase* {
             LoadFlawModel(flaw);
             auto* x = Make<CXValDlg>(PageXValue, {}, FlawPageModel::Of(model.get()));
             Click(&x->XValueControl()->UpButton());
             stepped = model->Params().Param(ParamId::xVal)->GetValue();
             return x;
         },
         [](CPageBase* p) { Click(static_cast<CXValDlg*>(p)->SaveButton()); },
         [&](CPageBase* p) {
             return static_cast<CXValDlg*>(p)->XValueControl()->Param() != nullptr &&
                    model->Params().Param(ParamId::xVal)->GetValue() == stepped;
         }},
        {"the sleep page's Save (setup.ini)",
         {{"setup.ini", {1, 0, 0, 1, 5}}},
         "setup.ini",
         Unstored::Settings,
         [&]() -> CPageBase* {
             auto* s = Make<CSleepDlg>(PageSleep, {}, flags);
             Click(s->TimeChoice(3));
             return s;
         },
         [](CPageBase* p) { Click(static_cast<CSleepDlg*>(p)->SaveButton()); },
         [](CPageBase* p) { return static_cast<CSleepDlg*>(p)->TimeChoice(3)->GetCheck(); }},
        {"the lock page's Set",
         {{"lckdt.ini", torvo::BuildLockFile(u"secret", false)}},
         "lckdt.ini",
         Unstored::Password,
         [&]() -> CPageBase* {
             link.CloseDevice(); // the lock page opens the instrument itself
             auto* l = Make<CDLG_LockMngr>(PageLock);
             l->CurrentPasswordField()->setText(QStringLiteral("secret"));
             Click(l->LockedChoice());
             return l;
         },
         [](CPageBase* p) { Click(static_cast<CDLG_LockMngr*>(p)->SetButton()); },
         [](CPageBase* p) {
             auto* l = static_cast<CDLG_LockMngr*>(p);
             return l->isEnabled() && l->CurrentPasswordField()->text() == QStringLiteral("secret") &&
                    l->LockedChoice()->GetCheck();
         }},
    };
}

TEST_F(UnstoredPageWrites, GeometrySaveArrivesOrIsToldAndKept)
{
    Check(Writers()[0]);
}

TEST_F(UnstoredPageWrites, XValueSaveArrivesOrIsToldAndKept)
{
    Check(Writers()[1]);
}

TEST_F(UnstoredPageWrites, OptionsSaveArrivesOrIsToldAndKept)
{
    Check(Writers()[2]);
}

TEST_F(UnstoredPageWrites, LockSetArrivesOrIsToldAndKept)
{
    Check(Writers()[3]);
}

// A store that fails on the options pages leaves the link as the instrument holds it, so that
// Cancel afterwards writes nothing.
TEST_F(UnstoredPageWrites, CancelAfterAFailedSaveWritesNothing)
{
    const Bytes setup{1, 0, 0, 1, 5};
    StartInstrument({}, {{"setup.ini", setup}});
    OpenInstrument();
    auto* s = Make<CSleepDlg>(PageSleep, {}, flags);
    Click(s->TimeChoice(3));
    sim->AddFault({SimFaultKind::ShortReply, 0xA0, -1, 0, 0, 1}); // every file request fails
    Click(s->SaveButton());
    EXPECT_TRUE(NoticeSays(s, Unstored::Settings));
    EXPECT_TRUE(host.requests.empty());
    sim->ClearFaults();
    Click(s->CancelButton());
    EXPECT_EQ(File("setup.ini"), setup);
}

class UnstoredScreenWrites : public SimScreenTest
{
  protected:
    void SetUp() override
    {
        SimScreenTest::SetUp();
        LoadProgramLanguage();
    }
    // The instrument's file `name` after the next connection.
    Bytes AfterReconnection(const std::string& name)
    {
        sim->ClearFaults();
        sim->Plug();
        Instrument()->CloseDevice();
        EXPECT_GE(Instrument()->EnumerateDevices(), 1);
        EXPECT_EQ(Instrument()->OpenDevice(0), 1);
        const auto data = sim->Files().ReadAll(name);
        return data ? *data : Bytes{};
    }
    struct ScreenWriter {
        const char* what;
        int family, stage;
        Unstored told;
        const char* file; // none: the record's own name
    };
    void Check(const ScreenWriter& w);
    Operator op;
};

// Arms a fault once the record's name is chosen, so that it falls on the store itself.
class ArmingChooser : public ScriptedChooser
{
  public:
    std::function<void()> arm;
    QString ChooseInstrumentFile(QWidget* owner, InstrumentFileService& files, bool save, const QString& p,
                                 const QString& ext) override
    {
        const QString name = ScriptedChooser::ChooseInstrumentFile(owner, files, save, p, ext);
        if (arm)
            arm();
        return name;
    }
};

// A record saved on the instrument from the measurement screen, and a reading stored in a logger
// cell: stored, or told while the screen keeps its set-up for another try.
void UnstoredScreenWrites::Check(const ScreenWriter& w)
{
    {
        SCOPED_TRACE(w.what);
        Bytes after;
        std::string file = w.file ? w.file : "";
        for (const FaultKind& kind : kFaults) {
            // The first run is undisturbed: it gives the new content.
            for (int at = -1;; ++at) {
                SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(at));
                torvo::sim::SimSettings settings;
                settings.firmwareVersion = 316;
                StartInstrument(settings);
                if (w.family == 1) {
                    RecordingWindow window;
                    ASSERT_EQ(Instrument()->Loggers().FormatDataLogger(MeasuringFamily::Thickness, 1,
                                                                       torvo::PostTransferMessages(&window)),
                              1);
                }
                BuildModel(w.family);
                CTorvoDlg& s = OpenScreen(w.family, w.stage);
                auto owned = std::make_unique<ArmingChooser>();
                ArmingChooser* chooser = owned.get();
                chooser->target = CSetupChooser::kInstrument;
                chooser->saveOnInstrument = true;
                const auto arm = [&] {
                    if (at >= 0)
                        sim->AddFault(FaultAt(kind, uint32_t(at)));
                };
                chooser->arm = arm;
                s.SetSetupChooser(std::move(owned));
                if (w.family == 1)
                    s.ShowSoftKeyPage(torvo::kLoggerPage);
                model->SetValue(ParamId::Gain, 41.5f);
                const Bytes before = file.empty() ? Bytes{} : sim->Files().ReadAll(file).value_or(Bytes{});
                op.texts.clear();
                if (w.family == 1)
                    arm();
                s.SaveSetup();
                Pump();
                if (file.empty())
                    file = chooser->proposedRecord.toStdString();
                const bool hit = at >= 0 && sim->Settings().faults.at(0).hits > 0;
                const bool told = NoticeSays(&s, w.told) || !op.texts.empty();
                EXPECT_TRUE(at >= 0 || !told) << "undisturbed, the store arrives";
                if (told) {
                    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Gain)->GetValue(), 41.5f) << "kept";
                }
                const Bytes now = AfterReconnection(file);
                CheckOutcome(at, told, before, now, after);
                screen.reset();
                if (at >= 0 && !hit)
                    break;
                ASSERT_LT(at, 400);
            }
        }
    }
}

TEST_F(UnstoredScreenWrites, ARecordArrivesOrIsTold)
{
    Check({"a record", 0, 0, Unstored::SetupFile, nullptr});
}

TEST_F(UnstoredScreenWrites, ALoggerReadingArrivesOrIsTold)
{
    Check({"a logger reading", 1, 1, Unstored::LoggerReading, "ThIndex.DL"});
}

} // namespace
