// What is kept for an instrument that did not take it, without any page: the states of a kept
// set-up (kept, delivered, set aside, undeliverable), that no kept set-up is ever overwritten by
// another, and the loggers' kept cursors, each for its own instrument and across runs.
#include "torvo/KeptForInstrument.h"
#include "ui/PageManagerFakes.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "torvo/KeptSetupFile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace
{

using KeptSetup = KeptForInstrument::Setup;
constexpr MeasuringFamily kFlaw = MeasuringFamily::FlawDetection;
constexpr MeasuringFamily kThickness = MeasuringFamily::Thickness;

std::vector<uint8_t> Bytes(size_t n, uint8_t v)
{
    return std::vector<uint8_t>(n, v);
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

size_t FilesIn(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return 0;
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

struct Rig {
    CallLog log;
    FakeInstrument instrument{log};
    KeptForInstrument kept{instrument, &instrument};
    // The operator's answer when asked whether a kept set-up goes to the instrument connected.
    bool storeHere = true;
    std::vector<KeptSetupNote> asked;
    // The operator's answer when asked whether the instrument is an older kept set-up's own.
    bool itsOwn = true;
    std::vector<KeptSetupNote> askedOlder;

    Rig()
    {
        kept.SetAsk([this](const KeptSetupNote& note) {
            asked.push_back(note);
            return storeHere;
        });
        kept.SetAskOlder([this](const KeptSetupNote& note) {
            askedOlder.push_back(note);
            return itsOwn;
        });
    }

    // A set-up of the screen, kept over the family file the instrument holds now.
    KeptSetup Screen(MeasuringFamily family, uint8_t seed)
    {
        return {family, kept.Current(), instrument.files[FamilySetupFile(family)], Bytes(890, seed)};
    }
};

// A kept set-up offered to the instrument open now: it comes back to its own instrument (which does
// not hold it yet) and is delivered once that holds it. An instrument that holds another family
// file may be another of the same identity: there it waits, as for any other instrument. Only where
// this PC erased the family file it was kept over (a unit change) is it set aside.
TEST(KeptForInstrument, AKeptSetUpComesBackIsDeliveredSetAsideOrWaits)
{
    enum State { ComesBack, Delivered, SetAside, Waits };
    const struct {
        const char* meanwhile;
        State then;
    } cases[] = {
        {"", ComesBack},
        {"instrument holds it", Delivered},
        {"instrument holds another", Waits},
        {"family file erased", Waits},
        {"this PC's unit change erased it", SetAside},
        {"this PC's unit change on an instrument holding another", Waits},
        {"other model", Waits},
        {"other firmware", Waits},
        {"other variant", Waits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        torvo::test::TempDir dir;
        Rig rig;
        rig.kept.SetFolder(dir.Path().string());
        rig.instrument.files["KMSEL10.ini"] = Bytes(890, 0x55);
        const KeptSetup setup = rig.Screen(kFlaw, 0x11);
        ASSERT_TRUE(rig.kept.Keep(setup));
        const fs::path pcFile = dir.Path() / "KMSEL10.ini.kept";
        ASSERT_TRUE(fs::exists(pcFile)) << "on the PC at once";

        const std::string meanwhile = c.meanwhile;
        if (meanwhile == "instrument holds it")
            rig.instrument.files["KMSEL10.ini"] = setup.record;
        else if (meanwhile == "instrument holds another")
            rig.instrument.files["KMSEL10.ini"] = Bytes(890, 0x66);
        else if (meanwhile == "family file erased")
            rig.instrument.files.erase("KMSEL10.ini");
        else if (meanwhile.starts_with("this PC's unit change")) {
            if (meanwhile.ends_with("another"))
                rig.instrument.files["KMSEL10.ini"] = Bytes(890, 0x66);
            rig.kept.BeforeFamilySetupsErased();
            rig.instrument.files.erase("KMSEL10.ini");
            rig.kept.FamilySetupsErased();
        } else if (meanwhile == "other model")
            rig.instrument.model = 60;
        else if (meanwhile == "other firmware")
            rig.instrument.firmware = 330;
        else if (meanwhile == "other variant")
            rig.instrument.variant = 0;

        const std::optional<std::vector<uint8_t>> back =
            rig.kept.Offer(kFlaw, rig.instrument.files["KMSEL10.ini"]);
        EXPECT_EQ(back.has_value(), c.then == ComesBack);
        if (back) {
            EXPECT_EQ(*back, setup.record);
        }
        EXPECT_EQ(rig.kept.Has(kFlaw), c.then == ComesBack || c.then == Waits);
        EXPECT_EQ(fs::exists(pcFile), c.then == ComesBack || c.then == Waits);
        EXPECT_EQ(FilesIn(dir.Path() / "set-aside"), c.then == SetAside ? 1u : 0u);
        const std::optional<KeptSetAside> told = rig.kept.TakeSetAsideNotice();
        EXPECT_EQ(told.has_value(), c.then == SetAside);
        EXPECT_FALSE(rig.kept.TakeSetAsideNotice().has_value()) << "told twice";
    }
}

// At the end a waiting set-up goes to its instrument if it is back and holds what it held; else
// it stays on the PC (and says so), or in memory only without a folder.
TEST(KeptForInstrument, AtTheEndAKeptSetUpIsStoredOrStaysOnThePc)
{
    const struct {
        const char* what;
        int devices;
        bool writesFail;
        bool folder;
        bool delivered;
    } cases[] = {
        {"back", 1, false, true, true},
        {"absent", 0, false, true, false},
        {"back, write refused", 1, true, true, false},
        {"absent, no folder (dropped, and named)", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        torvo::test::TempDir dir;
        Rig rig;
        if (c.folder)
            rig.kept.SetFolder(dir.Path().string());
        rig.instrument.files["KMSEL20.ini"] = Bytes(890, 0x55);
        const KeptSetup setup = rig.Screen(kThickness, 0x22);
        ASSERT_TRUE(rig.kept.Keep(setup));
        rig.instrument.devices = c.devices;
        rig.instrument.writesFail = c.writesFail;
        const std::vector<KeptSetupNote> before = rig.kept.KeptSetups();
        const bool onPc = rig.kept.StoreAtEnd();
        EXPECT_EQ(rig.instrument.files["KMSEL20.ini"] == setup.record, c.delivered);
        EXPECT_EQ(rig.kept.Has(kThickness), !c.delivered && c.folder);
        EXPECT_EQ(onPc, !c.delivered && c.folder);
        EXPECT_EQ(rig.kept.Dropped().size(), !c.delivered && !c.folder ? 1u : 0u);
        EXPECT_EQ(rig.log.Count("open 0"), rig.log.Count("close"));
        // The next run takes it up as it was, with the time it was kept.
        KeptForInstrument next(rig.instrument, &rig.instrument);
        next.SetFolder(dir.Path().string());
        EXPECT_EQ(next.Has(kThickness), !c.delivered && c.folder);
        if (next.Has(kThickness)) {
            ASSERT_EQ(before.size(), 1u);
            ASSERT_EQ(next.KeptSetups().size(), 1u);
            EXPECT_EQ(next.KeptSetups()[0].keptAt, before[0].keptAt);
        }
    }
}

// Instruments of one kind that hold the same family file, or none, cannot be told apart: a kept
// set-up that matches goes to the one connected (or, held there already, is dropped as delivered)
// only when the operator says it is that one's, asked once a run and told what it is. Told no, or
// with nobody to ask (the end by a signal), it stays kept, on the instrument nothing changes.
TEST(KeptForInstrument, AKeptSetUpGoesToAnInstrumentItCannotTellApartOnlyAsTheOperatorSays)
{
    enum Answer { Store, Keep, Nobody };
    const struct {
        const char* holds; // what both instruments hold
        Answer answer;
    } cases[] = {
        {"no set-up", Store},       {"no set-up", Keep},       {"no set-up", Nobody},
        {"the same set-up", Store}, {"the same set-up", Keep}, {"the kept set-up", Store},
        {"the kept set-up", Keep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.holds) + ", answer " + std::to_string(int(c.answer)));
        torvo::test::TempDir dir;
        Rig rig;
        rig.kept.SetFolder(dir.Path().string());
        if (std::string(c.holds) != "no set-up")
            rig.instrument.files["KMSEL10.ini"] = Bytes(890, 0x55);
        const int64_t before = int64_t(std::time(nullptr));
        const KeptSetup setup = rig.Screen(kFlaw, 0x11);
        ASSERT_TRUE(rig.kept.Keep(setup));
        if (std::string(c.holds) == "the kept set-up")
            rig.instrument.files["KMSEL10.ini"] = setup.record;
        const std::vector<uint8_t> onInstrument = rig.instrument.files["KMSEL10.ini"];
        rig.storeHere = c.answer == Store;
        if (c.answer == Nobody)
            rig.kept.SetAsk({});

        const std::optional<std::vector<uint8_t>> back = rig.kept.Offer(kFlaw, onInstrument);
        const bool holdsKept = onInstrument == setup.record;
        EXPECT_EQ(back.has_value(), c.answer == Store && !holdsKept);
        ASSERT_EQ(rig.asked.size(), c.answer == Nobody ? 0u : 1u);
        if (!rig.asked.empty()) {
            const KeptSetupNote& note = rig.asked[0];
            EXPECT_EQ(note.family, kFlaw);
            EXPECT_EQ(note.model, 50);
            EXPECT_EQ(note.firmware, 320);
            EXPECT_GE(note.keptAt, before);
            EXPECT_LE(note.keptAt, int64_t(std::time(nullptr)));
        }
        const bool stays = c.answer != Store;
        EXPECT_EQ(rig.kept.Has(kFlaw), stays || !holdsKept);
        // Asked once: the screen opened again, and the end, go by the answer.
        EXPECT_EQ(rig.kept.Offer(kFlaw, onInstrument).has_value(), back.has_value());
        rig.kept.StoreAtEnd();
        EXPECT_EQ(rig.asked.size(), c.answer == Nobody ? 0u : 1u);
        EXPECT_EQ(rig.kept.Has(kFlaw), stays);
        EXPECT_EQ(fs::exists(dir.Path() / "KMSEL10.ini.kept"), stays);
        EXPECT_EQ(rig.instrument.files["KMSEL10.ini"], stays ? onInstrument : setup.record);
        if (c.answer != Keep)
            continue;
        // This instrument's own set-up, kept over the same mark, does not write over the one the
        // operator said is another's: that one is set aside whole.
        const std::string othersOnPc = ReadAll(dir.Path() / "KMSEL10.ini.kept");
        ASSERT_TRUE(rig.kept.Keep({kFlaw, rig.kept.Current(), onInstrument, Bytes(890, 0x22)}));
        ASSERT_EQ(FilesIn(dir.Path() / "set-aside"), 1u);
        EXPECT_EQ(ReadAll(fs::directory_iterator(dir.Path() / "set-aside")->path()), othersOnPc);
        EXPECT_EQ(rig.kept.TakeSetAsideNotice(), KeptSetAside::Replaced);
    }
}

// A kept set-up whose instrument holds a set-up of its own since, over which this PC stored a newer
// one, is older than both; but another instrument of its kind holds a set-up of its own just as
// well. The operator is asked (once): told it is its instrument, it is set aside, told once, and no
// end announces it again; told no, or with nobody to ask, it stays kept. Where this run knows the
// instrument is its own (kept from it in this run) it is set aside unasked. An instrument that held
// nothing shows nothing of the kind and is not asked; one that held what the set-up was kept over is
// asked only where nobody answered for it when the screen began (the remote peer opened it).
TEST(KeptForInstrument, AKeptSetUpOlderThanWhatItsInstrumentAndThisPcStoredSinceIsSetAsideAsTheOperatorSays)
{
    const struct {
        const char* before; // what the instrument held when this PC stored over it
        bool asked;
        bool itsOwn; // the operator's answer
        bool setAside;
    } cases[] = {
        {"a set-up of its own", true, true, true},
        {"a set-up of its own", true, false, false},
        {"a set-up of its own, kept from it in this run", false, false, true},
        {"nothing", false, true, false},
        {"what it was kept over, nobody asked at the start", true, true, true},
        {"what it was kept over, No at the start", false, true, false},
        {"a set-up of its own, another model", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.itsOwn ? "" : ", not its own"));
        torvo::test::TempDir dir;
        Rig rig;
        rig.itsOwn = c.itsOwn;
        rig.kept.SetFolder(dir.Path().string());
        rig.instrument.files["KMSEL10.ini"] = Bytes(890, 0x55);
        ASSERT_TRUE(rig.kept.Keep(rig.Screen(kFlaw, 0x11)));
        const std::string before = c.before;
        KeptForInstrument::Identity instrument = rig.kept.Current();
        if (before.ends_with("another model"))
            instrument.model = 60;
        if (before.ends_with("in this run"))
            rig.kept.KeptFromInstrumentOpen(kFlaw);
        if (before.ends_with("No at the start")) {
            rig.storeHere = false;
            EXPECT_FALSE(rig.kept.Offer(kFlaw, Bytes(890, 0x55)).has_value());
            rig.asked.clear();
        }
        rig.kept.NewerStored(kFlaw, instrument,
                             before == "nothing"                      ? std::vector<uint8_t>{}
                             : before.starts_with("what it was kept") ? Bytes(890, 0x55)
                                                                      : Bytes(890, 0x66),
                             Bytes(890, 0x77));
        EXPECT_TRUE(rig.kept.Has(kFlaw)) << "set aside before the operator was asked";
        rig.kept.SettleOlder();
        rig.kept.SettleOlder();
        EXPECT_EQ(rig.askedOlder.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(rig.kept.Has(kFlaw), !c.setAside);
        EXPECT_EQ(FilesIn(dir.Path() / "set-aside"), c.setAside ? 1u : 0u);
        EXPECT_EQ(rig.kept.TakeSetAsideNotice(),
                  c.setAside ? std::optional<KeptSetAside>(KeptSetAside::Superseded) : std::nullopt);
        EXPECT_FALSE(rig.kept.TakeSetAsideNotice().has_value()) << "told twice";
        rig.instrument.files["KMSEL10.ini"] = Bytes(890, 0x77);
        EXPECT_EQ(rig.kept.StoreAtEnd(), !c.setAside) << "announced at the end";
        EXPECT_TRUE(rig.asked.empty()) << "asked at the end";
    }
}

// No kept set-up is overwritten by another: a set-up kept for another instrument (or over another
// family file of the same) makes way only once it lies in the set-aside folder. Where it cannot be
// set aside (a file where that folder goes, no folder at all), it stays whole and the new one is
// not kept, and what holds its place is named: one kept for another identity, or for this identity
// over a family file this instrument does not hold (which may be another of its kind).
TEST(KeptForInstrument, AKeptSetUpIsNeverOverwrittenByAnother)
{
    using Holds = NotKeptBlock::Holds;
    const struct {
        const char* what;
        bool folder;
        bool setAsideBlocked;
        bool sameInstrument; // the second set-up is for the first's instrument, over another file
        bool secondKept;
        Holds holds; // when not kept
    } cases[] = {
        {"another model, set aside", true, false, false, true, Holds::KeptForAnother},
        {"another model, set-aside folder is a file", true, true, false, false, Holds::KeptForAnother},
        {"another model, no folder", false, false, false, false, Holds::KeptForAnother},
        {"same model over another file, set-aside folder is a file", true, true, true, false,
         Holds::KeptEarlier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        torvo::test::TempDir dir;
        Rig rig;
        if (c.folder)
            rig.kept.SetFolder(dir.Path().string());
        if (c.setAsideBlocked) {
            fs::create_directories(dir.Path());
            WriteAll(dir.Path() / "set-aside", "not a folder");
        }
        rig.instrument.files["KMSEL10.ini"] = Bytes(890, 0x55);
        const KeptSetup first = rig.Screen(kFlaw, 0x11);
        ASSERT_TRUE(rig.kept.Keep(first));
        const fs::path pcFile = dir.Path() / "KMSEL10.ini.kept";
        const std::string firstOnPc = ReadAll(pcFile);

        if (c.sameInstrument)
            rig.instrument.files["KMSEL10.ini"] = Bytes(890, 0x66);
        else
            rig.instrument.model = 60;
        const KeptSetup second = rig.Screen(kFlaw, 0x22);
        EXPECT_EQ(rig.kept.Keep(second), c.secondKept);
        EXPECT_EQ(rig.kept.LastNotKept().has_value(), !c.secondKept);

        if (!c.secondKept) {
            ASSERT_TRUE(rig.kept.LastNotKept());
            EXPECT_EQ(rig.kept.LastNotKept()->holds, c.holds);
            EXPECT_EQ(rig.kept.LastNotKept()->file, c.folder ? pcFile.string() : "");
            EXPECT_EQ(rig.kept.LastNotKept()->error.empty(), !c.setAsideBlocked);
            // The first still waits, whole, in memory and on the PC, for its own instrument.
            EXPECT_EQ(ReadAll(pcFile), firstOnPc);
            rig.instrument.model = 50;
            rig.instrument.files["KMSEL10.ini"] = Bytes(890, 0x55);
            const std::optional<std::vector<uint8_t>> back = rig.kept.Offer(kFlaw, Bytes(890, 0x55));
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(*back, first.record);
            continue;
        }
        // The first lies in the set-aside folder as it was kept; the second waits in its place.
        ASSERT_EQ(FilesIn(dir.Path() / "set-aside"), 1u);
        EXPECT_EQ(ReadAll(fs::directory_iterator(dir.Path() / "set-aside")->path()), firstOnPc);
        EXPECT_EQ(rig.kept.TakeSetAsideNotice(), KeptSetAside::Replaced);
        const std::optional<std::vector<uint8_t>> back = rig.kept.Offer(kFlaw, Bytes(890, 0x55));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, second.record);
    }
}

// A kept file this program cannot take up (a later version's, or an earlier one that could not be
// set aside) is never written over: the next set-up kept for that family sets it aside first, and
// is not kept when that fails.
TEST(KeptForInstrument, AKeptFileThatCannotBeReadIsNeverWrittenOver)
{
    const struct {
        const char* what;
        uint8_t version;
        bool setAsideBlocked;
    } cases[] = {
        {"later version", 9, false},
        {"later version, set-aside folder is a file", 9, true},
        {"earlier version, set-aside folder is a file", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        torvo::test::TempDir dir;
        fs::create_directories(dir.Path());
        const std::string unread = std::string("TVKS") + char(c.version) + '\0' + std::string(40, 'x');
        WriteAll(dir.Path() / "KMSEL10.ini.kept", unread);
        if (c.setAsideBlocked)
            WriteAll(dir.Path() / "set-aside", "not a folder");
        Rig rig;
        rig.kept.SetFolder(dir.Path().string());
        EXPECT_FALSE(rig.kept.Has(kFlaw));
        rig.instrument.files["KMSEL10.ini"] = Bytes(890, 0x55);
        const bool kept = rig.kept.Keep(rig.Screen(kFlaw, 0x11));
        EXPECT_EQ(kept, !c.setAsideBlocked);
        if (c.setAsideBlocked) {
            EXPECT_EQ(ReadAll(dir.Path() / "KMSEL10.ini.kept"), unread);
            EXPECT_FALSE(rig.kept.Has(kFlaw));
            ASSERT_TRUE(rig.kept.LastNotKept());
            EXPECT_EQ(rig.kept.LastNotKept()->holds, NotKeptBlock::Holds::Unreadable);
            EXPECT_EQ(rig.kept.LastNotKept()->file, (dir.Path() / "KMSEL10.ini.kept").string());
        } else {
            ASSERT_EQ(FilesIn(dir.Path() / "set-aside"), 1u);
            EXPECT_EQ(ReadAll(fs::directory_iterator(dir.Path() / "set-aside")->path()), unread);
            EXPECT_TRUE(rig.kept.Has(kFlaw));
        }
    }
}

// The kept folder must be a folder: a link in its place, or a file, takes no kept set-up.
TEST(KeptForInstrument, TheKeptFolderMustBeAFolder)
{
    torvo::test::TempDir dir;
    const fs::path elsewhere = dir.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_symlink(elsewhere, dir.Path() / "linked");
    WriteAll(dir.Path() / "file", "x");
    for (const char* name : {"linked", "file"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(torvo::WriteKeptSetupFile((dir.Path() / name / "KMSEL10.ini.kept").string(),
                                               Bytes(10, 1), error));
        EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(
            torvo::ReadKeptSetupFile((dir.Path() / name / "KMSEL10.ini.kept").string(), bytes, error));
    }
    EXPECT_EQ(FilesIn(elsewhere), 0u);
}

// A file set aside is in one place or the other, never in both: when its own name cannot be
// removed (a folder that takes no changes), the new name goes again. Run as another account
// (nobody), for which a read-only folder is one; root removes from it all the same.
TEST(KeptForInstrument, AFileThatCannotLeaveItsFolderIsNotAlsoSetAside)
{
    torvo::test::TempDir dir;
    const fs::path root = dir.Path() / "shared";
    fs::create_directories(root);
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod(root.c_str(), 0777);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        const fs::path kept = root / "kept";
        const fs::path aside = root / "aside";
        if (::mkdir(kept.c_str(), 0700) != 0 || ::mkdir(aside.c_str(), 0700) != 0)
            ::_exit(11);
        WriteAll(kept / "KMSEL10.ini.kept", "kept");
        if (::chmod(kept.c_str(), 0500) != 0)
            ::_exit(12);
        std::string moved, error;
        const bool ok = torvo::SetKeptSetupFileAside((kept / "KMSEL10.ini.kept").string(), aside.string(),
                                                     "KMSEL10.ini", moved, error);
        ::chmod(kept.c_str(), 0700);
        const bool stillThere = ::access((kept / "KMSEL10.ini.kept").c_str(), F_OK) == 0;
        std::error_code ec;
        const bool asideEmpty = fs::is_empty(aside, ec);
        // Told as not set aside, left where it was, and nothing under the new name.
        ::_exit(!ok && stillThere && asideEmpty && !error.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A logger of the fake instrument: the records its cells hold.
struct FakeLogger : ILoggerCellProbe {
    std::map<LoggerPosition, std::vector<uint8_t>> cells;
    bool unreadable = false;
    std::optional<LoggerCellPrint> Probe(const LoggerPosition& cell) override
    {
        if (unreadable)
            return std::nullopt;
        const auto it = cells.find(cell);
        return it == cells.end() ? LoggerCellPrint{} : PrintOfRecord(it->second.data(), it->second.size());
    }
};

LoggerMark MarkOf(const LoggerPosition& cell, const std::vector<uint8_t>& record)
{
    return {cell, PrintOfRecord(record.data(), record.size())};
}

// The operator as a later run meets them: answers every question with `yes`, counting them; none
// when nobody is there to ask.
void AnswerAll(KeptForInstrument& run, std::optional<bool> yes, std::vector<KeptSetupNote>& asked)
{
    if (yes)
        run.SetAsk([yes, &asked](const KeptSetupNote& note) {
            asked.push_back(note);
            return *yes;
        });
}

// The loggers' kept cursors: where a screen starts, given what Init.ini holds, for which instrument.
// A logger that holds the mark may be another instrument's of the kind: the kept cursor is used (or
// settled) there only as the operator says, asked once; one this run kept from the instrument open
// now is known to be its own. Nothing is dropped unasked.
TEST(KeptForInstrument, AKeptCursorComesBackToItsInstrumentWhileInitIniHoldsWhatItWasKeptOver)
{
    const LoggerPosition over{2, 0, 0, 0};
    const LoggerPosition cursor{3, 0, 0, 0};
    const LoggerPosition movedOn{7, 0, 0, 0};
    const std::vector<uint8_t> reading = Bytes(64, 0x31);
    const struct {
        const char* what;
        LoggerPosition holds;
        int model;
        bool nextRun;
        bool folder;
        std::optional<bool> answer; // the operator's, in the next run
        bool asked;
        bool startsAtKept;
        bool stillKept;
    } cases[] = {
        {"as kept, in this run", over, 50, false, true, true, false, true, true},
        {"next run, its own", over, 50, true, true, true, true, true, true},
        {"next run, not its own", over, 50, true, true, false, true, false, true},
        {"next run, nobody to ask", over, 50, true, true, std::nullopt, false, false, true},
        {"next run, no folder", over, 50, true, false, true, false, false, false},
        {"Init.ini took it after all", cursor, 50, true, true, true, true, false, false},
        {"Init.ini took it after all, not its own", cursor, 50, true, true, false, true, false, true},
        {"moved on: another's, or its own", movedOn, 50, true, true, true, false, false, true},
        {"moved on, kept from it in this run", movedOn, 50, false, true, true, false, false, false},
        {"another model", over, 60, true, true, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        torvo::test::TempDir dir;
        Rig rig;
        FakeLogger logger;
        logger.cells[cursor] = reading;
        if (c.folder)
            rig.kept.SetFolder(dir.Path().string());
        EXPECT_EQ(rig.kept.KeepCursor(kThickness, over, cursor, MarkOf(cursor, reading)), c.folder);
        // The corrosion logger has none.
        EXPECT_FALSE(rig.kept.StartCursor(MeasuringFamily::Corrosion, over, logger).kept);

        KeptForInstrument next(rig.instrument, &rig.instrument);
        std::vector<KeptSetupNote> asked;
        AnswerAll(next, c.answer, asked);
        KeptForInstrument& now = c.nextRun ? next : rig.kept;
        if (c.nextRun && c.folder)
            next.SetFolder(dir.Path().string());
        rig.instrument.model = c.model;
        const IKeptLoggerCursor::Start start = now.StartCursor(kThickness, c.holds, logger);
        EXPECT_EQ(start.kept, c.startsAtKept);
        EXPECT_EQ(start.cursor, c.startsAtKept ? cursor : c.holds);
        EXPECT_EQ(start.over, c.startsAtKept ? over : c.holds);
        if (c.startsAtKept) {
            EXPECT_EQ(start.mark, MarkOf(cursor, reading));
        }
        EXPECT_TRUE(rig.asked.empty());
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(asked[0].what, KeptKind::LoggerCursor);
            EXPECT_EQ(asked[0].family, kThickness);
            EXPECT_EQ(asked[0].model, 50);
            EXPECT_NE(asked[0].keptAt, 0);
            // Asked once a run.
            now.StartCursor(kThickness, c.holds, logger);
            EXPECT_EQ(asked.size(), 1u);
        }
        // Back to its own instrument as kept, in a later run: there it waits still, unless settled.
        rig.instrument.model = 50;
        KeptForInstrument later(rig.instrument, &rig.instrument);
        later.SetAsk([](const KeptSetupNote&) { return true; });
        if (c.folder)
            later.SetFolder(dir.Path().string());
        EXPECT_EQ(later.StartCursor(kThickness, over, logger).kept, c.stillKept && c.folder);
    }
}

// Two instruments of one model, firmware and variant, each with its own storage, on one PC. What
// is kept from A (a cursor and a set-up) goes to B neither when B's storage looks as A's did nor
// when it looks as if A had moved on: B's files stay as they are, A's kept things stay kept, and
// A, connected again in a later run, gets them.
TEST(KeptForInstrument, WhatIsKeptForOneInstrumentGoesToNoOtherOfItsKind)
{
    const LoggerPosition over{2, 0, 0, 0};
    const LoggerPosition cursor{3, 0, 0, 0};
    const std::vector<uint8_t> readingA = Bytes(64, 0xA1);
    const std::vector<uint8_t> setupFileA = Bytes(890, 0x55);
    const struct {
        const char* what;
        LoggerPosition bHolds;                       // B's Init.ini cursor
        std::optional<std::vector<uint8_t>> bCell;   // what B's logger holds in A's cell
        std::optional<std::vector<uint8_t>> bFamily; // B's KMSEL20.ini
    } cases[] = {
        {"B as A was: same cursor, nothing in the cell", over, std::nullopt, Bytes(890, 0x66)},
        {"B's own reading in that cell", over, Bytes(64, 0xB2), Bytes(890, 0x66)},
        {"B holds A's kept cursor", cursor, Bytes(64, 0xB2), std::nullopt},
        {"B's cursor elsewhere", {9, 0, 0, 0}, std::nullopt, Bytes(890, 0x77)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        torvo::test::TempDir dir;
        // A: the screen stored a reading at the cursor and left the set-up, and neither the cursor
        // nor the set-up arrived.
        Rig rig;
        rig.kept.SetFolder(dir.Path().string());
        rig.instrument.files["KMSEL20.ini"] = setupFileA;
        FakeLogger loggerA;
        loggerA.cells[cursor] = readingA;
        ASSERT_TRUE(rig.kept.KeepCursor(kThickness, over, cursor, MarkOf(cursor, readingA)));
        const KeptSetup setup = rig.Screen(kThickness, 0x22);
        ASSERT_TRUE(rig.kept.Keep(setup));
        const auto storageA = rig.instrument.files;
        const size_t keptFiles = FilesIn(dir.Path());
        ASSERT_EQ(keptFiles, 2u);

        // B, in this run and in the next, through its screens and the end.
        std::map<std::string, std::vector<uint8_t>, std::less<>> storageB;
        if (c.bFamily)
            storageB["KMSEL20.ini"] = *c.bFamily;
        FakeLogger loggerB;
        if (c.bCell)
            loggerB.cells[cursor] = *c.bCell;
        const auto storageBBefore = storageB;
        rig.instrument.files = storageB;
        for (int run = 0; run < 2; ++run) {
            KeptForInstrument next(rig.instrument, &rig.instrument);
            next.SetFolder(dir.Path().string());
            KeptForInstrument& now = run == 0 ? rig.kept : next;
            const IKeptLoggerCursor::Start start = now.StartCursor(kThickness, c.bHolds, loggerB);
            EXPECT_FALSE(start.kept);
            EXPECT_EQ(start.cursor, c.bHolds);
            EXPECT_FALSE(now.Offer(kThickness, rig.instrument.files["KMSEL20.ini"]).has_value());
            if (!c.bFamily)
                rig.instrument.files.erase("KMSEL20.ini");
            now.StoreAtEnd();
            EXPECT_TRUE(now.Has(kThickness));
            EXPECT_FALSE(now.TakeSetAsideNotice().has_value());
        }
        EXPECT_EQ(rig.instrument.files, storageBBefore) << "B's files changed";
        EXPECT_EQ(FilesIn(dir.Path()), keptFiles) << "A's kept things went";
        EXPECT_EQ(FilesIn(dir.Path() / "set-aside"), 0u);

        // A again, in a later run: both come back to it, and its end stores the set-up.
        rig.instrument.files = storageA;
        KeptForInstrument later(rig.instrument, &rig.instrument);
        later.SetFolder(dir.Path().string());
        later.SetAsk([](const KeptSetupNote&) { return true; }); // the operator: it is A
        const IKeptLoggerCursor::Start start = later.StartCursor(kThickness, over, loggerA);
        EXPECT_TRUE(start.kept);
        EXPECT_EQ(start.cursor, cursor);
        const std::optional<std::vector<uint8_t>> back = later.Offer(kThickness, setupFileA);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, setup.record);
        EXPECT_TRUE(later.StoreAtEnd() == false);
        EXPECT_EQ(rig.instrument.files["KMSEL20.ini"], setup.record);
        later.DropCursor(kThickness); // its Init.ini took the cursor
        EXPECT_EQ(FilesIn(dir.Path()), 0u);
    }
}

// B, told apart from A by nobody but the operator (same kind, the same empty cell where A's cursor
// was kept), keeps a cursor of its own with the same mark: A's stays whole beside it, and each goes to
// its own instrument as the operator says.
TEST(KeptForInstrument, ACursorOfAnotherOfTheKindIsNeverWrittenOverByThisOnes)
{
    const LoggerPosition over{0, 0, 0, 0};
    const LoggerPosition cursor{4, 0, 0, 0};
    const LoggerMark emptyCell{cursor, {}};
    torvo::test::TempDir dir;
    Rig rig;
    rig.kept.SetFolder(dir.Path().string());
    ASSERT_TRUE(rig.kept.KeepCursor(kThickness, over, cursor, emptyCell));
    const fs::path fileOfA = fs::directory_iterator(dir.Path())->path();
    const std::string bytesOfA = ReadAll(fileOfA);

    FakeLogger empty;
    KeptForInstrument runB(rig.instrument, &rig.instrument);
    std::vector<KeptSetupNote> asked;
    AnswerAll(runB, false, asked);
    runB.SetFolder(dir.Path().string());
    EXPECT_FALSE(runB.StartCursor(kThickness, over, empty).kept);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_TRUE(runB.KeepCursor(kThickness, over, {6, 0, 0, 0}, emptyCell));
    EXPECT_EQ(ReadAll(fileOfA), bytesOfA) << "A's kept cursor written over";
    EXPECT_EQ(FilesIn(dir.Path()), 2u);

    // Next run: asked about each; the one answered Yes is where the screen starts.
    KeptForInstrument next(rig.instrument, &rig.instrument);
    int question = 0;
    next.SetAsk([&question](const KeptSetupNote&) { return ++question == 2; });
    next.SetFolder(dir.Path().string());
    const IKeptLoggerCursor::Start start = next.StartCursor(kThickness, over, empty);
    EXPECT_EQ(question, 2);
    EXPECT_TRUE(start.kept);
    EXPECT_TRUE(start.cursor == cursor || start.cursor == (LoggerPosition{6, 0, 0, 0}));
}

// A kept cursor of the earlier form names no mark: it stays readable, goes to an instrument whose
// logger holds a reading in its cell, and is never dropped by one that does not.
TEST(KeptForInstrument, AKeptCursorOfTheEarlierFormStaysAndGoesWhereItsCellHoldsAReading)
{
    const LoggerPosition over{2, 0, 0, 0};
    const LoggerPosition cursor{3, 0, 0, 0};
    torvo::test::TempDir dir;
    fs::create_directories(dir.Path());
    // Magic, version 1, thickness, identity (model 50, firmware 320, variant 1), over, cursor.
    std::string earlier =
        std::string("TVKC") + char(1) + char(0) + char(50) + std::string("\x40\x01\0\0", 4) + char(2);
    for (const LoggerPosition* p : {&over, &cursor})
        for (const int32_t v : *p)
            earlier += std::string{char(v), 0, 0, 0};
    const fs::path file = dir.Path() / "thickness-logger.50-320-2.cursor";
    WriteAll(file, earlier);

    Rig rig;
    FakeLogger empty, unreadable, holding;
    unreadable.unreadable = true;
    holding.cells[cursor] = Bytes(64, 0x42);
    std::vector<KeptSetupNote> asked;
    for (FakeLogger* other : {&empty, &unreadable}) {
        KeptForInstrument run(rig.instrument, &rig.instrument);
        AnswerAll(run, true, asked);
        run.SetFolder(dir.Path().string());
        EXPECT_FALSE(run.StartCursor(kThickness, cursor, *other).kept);
        EXPECT_EQ(ReadAll(file), earlier);
    }
    EXPECT_TRUE(asked.empty());
    KeptForInstrument run(rig.instrument, &rig.instrument);
    AnswerAll(run, true, asked);
    run.SetFolder(dir.Path().string());
    const IKeptLoggerCursor::Start start = run.StartCursor(kThickness, over, holding);
    EXPECT_EQ(asked.size(), 1u) << "it names no mark: any reading there is one of another of its kind";
    EXPECT_TRUE(start.kept);
    EXPECT_EQ(start.cursor, cursor);
    // Kept again, it takes the new form and the earlier file goes.
    ASSERT_TRUE(run.KeepCursor(kThickness, over, cursor, *start.mark));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

} // namespace

namespace
{

// The file of a kept cursor that a crash left beside the newer one that replaced it: the newer one
// is where the screen starts, and the older one goes.
TEST(KeptForInstrument, OfTwoCursorsKeptForOneInstrumentTheNewerWins)
{
    const LoggerPosition over{0, 0, 0, 0};
    const std::vector<uint8_t> first = Bytes(64, 0x01), second = Bytes(64, 0x02);
    torvo::test::TempDir dir;
    Rig rig;
    rig.kept.SetFolder(dir.Path().string());
    ASSERT_TRUE(rig.kept.KeepCursor(kThickness, over, {1, 0, 0, 0}, MarkOf({1, 0, 0, 0}, first)));
    ASSERT_EQ(FilesIn(dir.Path()), 1u);
    const fs::path older = fs::directory_iterator(dir.Path())->path();
    const std::string olderBytes = ReadAll(older);
    ASSERT_TRUE(rig.kept.KeepCursor(kThickness, over, {2, 0, 0, 0}, MarkOf({2, 0, 0, 0}, second)));
    ASSERT_FALSE(fs::exists(older)) << "replaced";
    WriteAll(older, olderBytes);
    fs::last_write_time(older, fs::file_time_type::clock::now() - std::chrono::hours(1));

    FakeLogger logger;
    logger.cells[{1, 0, 0, 0}] = first;
    logger.cells[{2, 0, 0, 0}] = second;
    KeptForInstrument next(rig.instrument, &rig.instrument);
    next.SetAsk([](const KeptSetupNote&) { return true; });
    next.SetFolder(dir.Path().string());
    const IKeptLoggerCursor::Start start = next.StartCursor(kThickness, over, logger);
    EXPECT_TRUE(start.kept);
    EXPECT_EQ(start.cursor, (LoggerPosition{2, 0, 0, 0}));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

} // namespace
