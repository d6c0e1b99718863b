// Stores the operator starts, as the operator starts them (keys and clicks on Torvo's pages), against
// the simulated instrument process with one fault aimed at the store: what the instrument holds
// after the next connection, and what the operator was told.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using namespace e2e;
using Bytes = std::vector<uint8_t>;

// Clicks on the 640 x 480 pages, in window coordinates.
const char* kToUnitPage = "+1500,Click:170:380,+1500,Click:160:90,+1500"; // Settings, Measurement Unit
const char* kImperialSave = "Click:300:280,+500,Click:220:360";
// The lock page's key sequence on the start page, then the current password, Locked, Yes and the new
// password typed into their fields.
const char* kLockNewPassword = "+1500,F9,F3,F7,Up,Down,+1500,Click:480:17,Type:kelup,Click:160:122,"
                               "Click:160:297,Click:475:297,Type:secret1";
const char* kLockSet = "Click:600:455";
// Thickness, Measurement, the Data Logger key, then Save on the logger page: the reading goes to
// cell X 0.
const char* kStoreLoggerReading = "+1500,Right,Space,+1500,Down,Space,+6000,Click:512:517,+2000,Click:56:438";

Bytes LockFileOf(const std::u16string& password, bool locked)
{
    Bytes out{uint8_t(locked ? 1 : 0), uint8_t(password.size() + 1)};
    for (char16_t c : password) {
        out.push_back(uint8_t(c & 0xFF));
        out.push_back(uint8_t(c >> 8));
    }
    out.insert(out.end(), {0, 0});
    return out;
}

class StoreRun : public ProgramRun
{
  protected:
    void TearDown() override
    {
        Stop(torvo);
        ProgramRun::TearDown();
    }

    // Starts Torvo with `keys` and waits until `done` holds for its standard error (or the exchange
    // log); false when it did not within `ms`.
    bool Drive(const QString& keys, const std::function<bool()>& done, int ms = 90000)
    {
        StartTorvo(torvo, {"--keys", keys, "--key-gap", "400"});
        return WaitUntil(
                   [&] {
                       err += QString::fromLocal8Bit(torvo.readAllStandardError());
                       return done() || err.contains("no instrument link") ||
                              torvo.state() == QProcess::NotRunning;
                   },
                   ms) &&
               done();
    }
    // Ends Torvo as a session ending does.
    void End()
    {
        SignalProgram(torvo, SIGTERM);
        ASSERT_TRUE(torvo.waitForFinished(30000));
        err += QString::fromLocal8Bit(torvo.readAllStandardError());
        EXPECT_EQ(torvo.exitCode(), 0);
    }
    bool LinkMissing() const { return err.contains("no instrument link"); }
    // A case of its own: a fresh instrument, and a fresh PC too (a set-up an earlier case kept would
    // be offered to this fresh instrument).
    void FreshCase()
    {
        Stop(torvo);
        Stop(sim);
        fs::remove_all(tmp / "storage");
        fs::remove_all(tmp / "home" / "data" / "Velora" / "kept-setups");
        fs::remove(exchangeLog);
        err.clear();
    }
    // The simulated instrument with `faults`, holding the options Torvo would write at its first close
    // (so that the faults count only the store's own chunks).
    void StartInstrument(const std::string& faults)
    {
        fs::create_directories(tmp / "storage");
        std::ofstream(tmp / "storage" / "setup.ini", std::ios::binary)
            << std::string("\x01\x00\x00\x01\x00", 5);
        StartSim("register85 = 0\n" + faults);
    }
    // The next connection: Torvo starts again, its start page opens the instrument, and it ends;
    // what it said.
    QString NextConnection()
    {
        const size_t before = ExchangeLog().size();
        QProcess next;
        StartTorvo(next);
        // The opening's look at the journal, then the firmware version of a later opening.
        EXPECT_TRUE(WaitUntil(
            [&] {
                return ExchangeLog().find("A0 0E A3 54 57 52 49 54 45 2E 4A 4E 4C", before) !=
                       std::string::npos;
            },
            60000));
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        SignalProgram(next, SIGTERM);
        EXPECT_TRUE(next.waitForFinished(30000));
        return QString::fromLocal8Bit(next.readAllStandardError());
    }
    Bytes Stored(const char* name) const
    {
        const std::string s = ReadAll(tmp / "storage" / name);
        return Bytes(s.begin(), s.end());
    }
    bool JournalLeft() const
    {
        return fs::exists(tmp / "storage" / "TWRITE.JNL") &&
               fs::file_size(tmp / "storage" / "TWRITE.JNL") > 0;
    }
    // Lines of the exchange log from the first one that starts with `from`.
    std::vector<std::string> LogFrom(const std::string& from) const
    {
        std::vector<std::string> lines;
        std::istringstream in(ExchangeLog());
        bool on = false;
        for (std::string line; std::getline(in, line);) {
            on = on || line.rfind(from, 0) == 0;
            if (on)
                lines.push_back(line);
        }
        return lines;
    }

    QProcess torvo;
    QString err;
};

#define SKIP_WITHOUT_LINK()                                                                                  \
    if (LinkMissing())                                                                                       \
    GTEST_SKIP() << "Torvo was built without the instrument link"

// Replies lost to three chunk writes from the first chunk of Init.ini itself on (the journal naming
// it is whole then): the change is decided and finished while the instrument answers, and nobody is
// told it was not stored.
TEST_F(StoreRun, AUnitChangeWhoseRepliesAreLostOnceItsJournalIsWholeIsStoredAndNotToldOtherwise)
{
    // Chunks 0 to 6 write the plan of the unit change (its staging copy and file of three chunks
    // each, and the journal), 7 to 650 format the loggers, 651 and 652 are the staging copy and the
    // journal of Init.ini.
    StartInstrument("fault = noreply command=0xA0 sub=0xA5 after=653 count=3\n");
    const bool left = Drive(QString("%1,%2,+6000").arg(kToUnitPage, kImperialSave), [&] {
        return Stored("Init.ini").size() >= 20 && Stored("Init.ini")[0] == 1 &&
               ExchangeLog().find("4B 02 =>", ExchangeLog().rfind("A0 0C A2 49 6E 69 74")) !=
                   std::string::npos;
    });
    SKIP_WITHOUT_LINK();
    EXPECT_TRUE(left) << err.toStdString();
    End();
    EXPECT_FALSE(err.contains("not stored")) << err.toStdString();
    EXPECT_NE(ExchangeLog().find("A5 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 01 => none"),
              std::string::npos)
        << "the fault missed Init.ini";
    NextConnection();
    ASSERT_GE(Stored("Init.ini").size(), 20u);
    EXPECT_EQ(Stored("Init.ini")[0], 1) << "inches";
    EXPECT_FALSE(JournalLeft());
}

// The instrument goes once the journal of the new lock file is whole: the lock is decided. The
// operator reads that the password is stored once the instrument answers again, the page leaves as
// after a store, and when the instrument is back the program finishes the write before it ends.
TEST_F(StoreRun, ALockSetWhoseInstrumentGoesOnceItsJournalIsWholeIsToldSoAndFinishedBeforeTheEnd)
{
    StartInstrument("fault = unplug command=0xA0 sub=0xA5 after=2\n");
    const bool told = Drive(QString("%1,%2,+3000").arg(kLockNewPassword, kLockSet), [&] {
        return err.contains("Password stored on the instrument once it answers again");
    });
    SKIP_WITHOUT_LINK();
    ASSERT_TRUE(told) << err.toStdString();
    EXPECT_FALSE(err.contains("not stored")) << err.toStdString();
    EXPECT_NE(Stored("lckdt.ini"), LockFileOf(u"secret1", true)) << "the instrument went before the file";
    // Plugged in again; the program ends with the instrument there.
    SignalProgram(sim, SIGUSR1);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, 5000));
    End();
    EXPECT_EQ(Stored("lckdt.ini"), LockFileOf(u"secret1", true)) << err.toStdString();
    EXPECT_FALSE(JournalLeft());
    NextConnection();
    EXPECT_EQ(Stored("lckdt.ini"), LockFileOf(u"secret1", true));
}

// One lost reply to the read-back of the lock file (the openings of the start page and of the lock
// page each read setup.ini before it): the password is stored, and the page says nothing else; it
// leaves for the start page as after any store.
TEST_F(StoreRun, ALostReplyToTheLockFilesReadBackIsAskedAgainAndTheStoredPasswordNotToldAsFailed)
{
    StartInstrument("fault = noreply command=0xA0 sub=0xA6 after=10 count=1\n");
    const bool set = Drive(QString("%1,%2,+4000").arg(kLockNewPassword, kLockSet), [&] {
        return Stored("lckdt.ini") == LockFileOf(u"secret1", true) &&
               ExchangeLog().find("4B 02 =>", ExchangeLog().rfind("A0 0D A2 6C 63 6B 64 74")) !=
                   std::string::npos;
    });
    SKIP_WITHOUT_LINK();
    EXPECT_TRUE(set) << err.toStdString();
    // The fault hit the read-back: the lock file's read that went unanswered.
    const std::vector<std::string> after = LogFrom("A0 0D A2 6C 63 6B 64 74");
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const std::string& l) {
        return l.rfind("A0 04 A6", 0) == 0 && l.ends_with("none");
    })) << "the fault missed the read-back";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    End();
    EXPECT_FALSE(err.contains("not stored")) << err.toStdString();
    NextConnection();
    EXPECT_EQ(Stored("lckdt.ini"), LockFileOf(u"secret1", true));
}

// Leaving the flaw screen, which stores its set-up. A chunk's reply one byte short has the form of the
// instrument's refusal, but the chunk arrived: it is tried again and arrives, or, when every reply is
// short, told as an instrument that did not answer in full, never as a full one.
TEST_F(StoreRun, AReplyOneByteShortOnLeavingTheFlawScreenIsRetriedAndNeverToldAsAFullInstrument)
{
    const struct {
        const char* name;
        const char* fault;
        bool told;
    } cases[] = {
        {"one short reply", "fault = short command=0xA0 sub=0xA5 after=3 count=1\n", false},
        {"every reply short", "fault = short command=0xA0 sub=0xA5 count=0\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stop(sim);
        fs::remove_all(tmp / "storage");
        fs::remove(exchangeLog);
        fs::create_directories(tmp / "storage");
        err.clear();
        StartInstrument(c.fault);
        // Flaw from the start page, then the back arrow at the bottom left of the 800 x 600 screen.
        const bool left = Drive("+1500,Space,+4000,Click:56:546,+3000", [&] {
            return err.contains("not stored") ||
                   (Stored("KMSEL10.ini").size() == 890 &&
                    ExchangeLog().find("4B 02 =>", ExchangeLog().rfind("A0 0F A2 4B 4D 53")) !=
                        std::string::npos);
        });
        SKIP_WITHOUT_LINK();
        EXPECT_TRUE(left) << err.toStdString();
        End();
        EXPECT_FALSE(err.contains("storage is full")) << err.toStdString();
        EXPECT_EQ(err.contains("Set-up not stored on the instrument"), c.told) << err.toStdString();
        NextConnection();
        const Bytes setup = Stored("KMSEL10.ini");
        EXPECT_TRUE(c.told ? setup.empty() : setup.size() == 890u) << setup.size();
        EXPECT_FALSE(JournalLeft());
    }
}

// The instrument goes at one of the two copies of a logger reading stored in an empty cell: the
// record's (the operator cannot know whether it arrived) or the cell's index entry (the record is
// in). The line says so, and the next connection leaves the data file holding exactly the records
// its cells point at, the cell filled when the line said it would be.
TEST_F(StoreRun, ALoggerReadingCutByALostInstrumentIsToldAsItIsAndSettledByTheNextConnection)
{
    const struct {
        const char* name;
        const char* fault;
        const char* told;
        size_t dataBefore;   // the data file's size once the instrument went
        bool filled;         // after the next connection
        const char* settled; // what the next connection says
    } cases[] = {
        {"at the record's copy", "fault = unplug command=0xA0 sub=0xB7 after=0\n",
         "Reading not confirmed by the instrument: settled at the next connection", 2, false,
         "Reading cut short at the last connection: not stored on the instrument, measure again"},
        {"at the index entry", "fault = unplug command=0xA0 sub=0xB7 after=1\n",
         "Reading stored on the instrument once it answers again", 2 + 1556, true,
         "Reading cut short at the last connection: stored on the instrument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCase();
        StartInstrument(c.fault);
        const bool lost = Drive(kStoreLoggerReading, [&] { return err.contains("the instrument was lost"); });
        SKIP_WITHOUT_LINK();
        ASSERT_TRUE(lost) << err.toStdString();
        End();
        EXPECT_TRUE(err.contains(c.told)) << err.toStdString();
        // The box the lost instrument brings names the reading and the position the screen could not
        // store as it went, so neither line is cut short by it nor drawn over it.
        EXPECT_TRUE(
            err.contains(QString("the instrument was lost; its box says: ") + c.told +
                         "; Logger position not stored on the instrument: it is kept and stored later"))
            << err.toStdString();
        EXPECT_FALSE(err.contains("Reading not stored")) << err.toStdString();
        EXPECT_EQ(Stored("ThData.dl").size(), c.dataBefore);
        const Bytes index = Stored("ThIndex.DL");
        ASSERT_EQ(index.size(), 16001u);
        EXPECT_EQ(Bytes(index.begin() + 1, index.begin() + 5), Bytes(4, 0)) << "the cell before";

        // Plugged in again.
        SignalProgram(sim, SIGUSR1);
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, 5000));
        const QString next = NextConnection();
        EXPECT_EQ(next.count(c.settled), 1) << next.toStdString();
        const Bytes settled = Stored("ThIndex.DL");
        ASSERT_EQ(settled.size(), 16001u);
        const Bytes entry = c.filled ? Bytes{2, 0, 0, 0} : Bytes(4, 0);
        EXPECT_EQ(Bytes(settled.begin() + 1, settled.begin() + 5), entry);
        EXPECT_EQ(Stored("ThData.dl").size(), c.filled ? 2u + 1556u : 2u) << "bytes no cell points at";
        EXPECT_FALSE(fs::exists(tmp / "storage" / "DLAPP.JNL"));
        EXPECT_FALSE(fs::exists(tmp / "storage" / "TWRITE.JNL"));
        EXPECT_FALSE(NextConnection().contains("cut short")) << "told once";
    }
}

} // namespace

// A record saved from the flaw screen on an instrument that keeps no record lists, the instrument
// pulled out as the record's last chunk goes: only the next connection can tell whether the record
// arrived whole. The operator reads so, never that it was lost, in the box of the lost instrument;
// the next connection (here the end of the run, which looks for the instrument again for the
// screen's kept set-up) removes the record cut short, leaves no journal and says so once.
TEST_F(StoreRun, ARecordSaveCutAfterItsLastChunkIsToldAsSettledAtTheNextConnection)
{
    // The journal naming the new record is two chunks; the record's 1,578 bytes are 32 more.
    StartInstrument("firmware = 300\nfault = unplug command=0xA0 sub=0xA5 after=33\n");
    // Flaw from the start page; Save at the left of the screen, the instrument in the box, and Save in
    // the record dialog, which proposes TFD_0001.
    const bool lost = Drive("+1500,Space,+4000,Click:56:438,+2000,Click:35:35,+2000,Click:376:66,+3000",
                            [&] { return err.contains("the instrument was lost"); });
    SKIP_WITHOUT_LINK();
    ASSERT_TRUE(lost) << err.toStdString();
    EXPECT_TRUE(
        err.contains("the instrument was lost; its box says: Set-up file not confirmed by the instrument: "
                     "settled at the next connection"))
        << err.toStdString();
    EXPECT_FALSE(err.contains("Set-up file not stored")) << err.toStdString();
    SignalProgram(sim, SIGUSR1);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, 5000));
    End();
    const QString told = err + NextConnection();
    EXPECT_TRUE(Stored("TFD_0001.tfd").empty()) << "a record cut short stays";
    EXPECT_FALSE(JournalLeft());
    EXPECT_EQ(
        told.count(
            "Set-up file cut short at the last connection: not stored on the instrument, save it again"),
        1)
        << told.toStdString();
}

// A record save cut by a pulled cable in the middle of the record, the program killed; then the
// instrument, used on its own, stores a record of its own under the very name the cut save had
// taken. The next run keeps the instrument's record and says once that the PC's save may be
// incomplete and which file of the instrument's was kept.
TEST_F(StoreRun, ARecordTheInstrumentStoredAfterACutSaveStaysAndTheNextRunSaysSoOnce)
{
    // The journal naming the new record is two chunks; the cut falls in the record's 32.
    StartInstrument("firmware = 300\nfault = unplug command=0xA0 sub=0xA5 after=20\n");
    const char* save = "+1500,Space,+4000,Click:56:438,+2000,Click:35:35,+2000,Click:376:66,+3000";
    const bool cut = Drive(save, [&] { return err.contains("Set-up file not"); });
    SKIP_WITHOUT_LINK();
    ASSERT_TRUE(cut) << err.toStdString();
    SignalProgram(torvo, SIGKILL);
    torvo.waitForFinished(30000);
    ASSERT_TRUE(JournalLeft()) << "the cut fell outside the record";

    // The instrument alone: its own record under that name.
    const fs::path storage = tmp / "storage";
    for (const auto& entry : fs::directory_iterator(storage))
        if (QString::fromStdString(entry.path().filename().string())
                .compare("TFD_0001.tfd", Qt::CaseInsensitive) == 0)
            fs::remove(entry.path());
    std::string own(1200, '\0');
    for (size_t i = 0; i < own.size(); ++i)
        own[i] = char(0x61 + i * 11);
    std::ofstream(storage / "TFD_0001.tfd", std::ios::binary) << own;
    SignalProgram(sim, SIGUSR1);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, 5000));

    // The next run opens the instrument and says what became of the cut save.
    err.clear();
    const QString line = "The PC's write of TFD_0001.tfd may be incomplete: the instrument wrote";
    ASSERT_TRUE(Drive("+3000", [&] { return err.contains(line) && !JournalLeft(); })) << err.toStdString();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    End();
    EXPECT_EQ(ReadAll(storage / "TFD_0001.tfd"), own) << "the instrument's record was undone";
    EXPECT_FALSE(JournalLeft());
    EXPECT_EQ(err.count(line), 1) << err.toStdString();
    EXPECT_FALSE(err.contains("Set-up file not")) << err.toStdString();
}

namespace
{
// The instrument as the operator left it after one record saved on its own: the record, and on a
// firmware that keeps lists, its list and its number file.
void HoldOneRecord(const fs::path& storage, bool lists)
{
    fs::create_directories(storage);
    std::ofstream(storage / "TFD_0001.tfd", std::ios::binary) << std::string(1578, '\x5a');
    if (!lists)
        return;
    std::string entry = "TFD_0001.TFD";
    entry.push_back('\n');
    std::ofstream(storage / "TFD_LIST.IND", std::ios::binary) << entry;
    std::ofstream(storage / "TFD.AFN", std::ios::binary) << std::string("\x02\x00", 2);
}

// The record files the storage holds, by upper-case name.
std::vector<std::string> RecordsIn(const fs::path& storage)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(storage)) {
        const QString name = QString::fromStdString(entry.path().filename().string()).toUpper();
        if (name.endsWith(".TFD") && fs::file_size(entry.path()) > 0)
            names.push_back(name.toStdString());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

static const char* kSaveRecord = "+1500,Space,+4000,Click:56:438,+2000,Click:35:35,+2000,Click:376:66,+3000";

// A second record save cut by a pulled cable inside the record, the program killed, nothing done on
// the instrument: the next run removes the cut record and says once, on either firmware, that it
// was not stored and must be saved again; the first record and its list stay as they were.
TEST_F(StoreRun, ASecondRecordSaveCutInsideTheRecordIsToldNotStoredOnEveryFirmware)
{
    for (const bool lists : {false, true}) {
        SCOPED_TRACE(lists ? "firmware 320" : "firmware 300");
        if (lists) {
            Stop(torvo);
            Stop(sim);
            fs::remove_all(tmp / "storage");
            fs::remove(exchangeLog);
            err.clear();
        }
        const fs::path storage = tmp / "storage";
        HoldOneRecord(storage, lists);
        // The journal takes at most six chunks (with the list's staging copy): the cut falls inside
        // the record's 32.
        StartInstrument(std::string("firmware = ") + (lists ? "320" : "300") +
                        "\nfault = unplug command=0xA0 sub=0xA5 after=20\n");
        const bool cut = Drive(kSaveRecord, [&] { return err.contains("Set-up file not"); });
        SKIP_WITHOUT_LINK();
        ASSERT_TRUE(cut) << err.toStdString();
        SignalProgram(torvo, SIGKILL);
        torvo.waitForFinished(30000);
        ASSERT_TRUE(JournalLeft()) << "the cut fell outside the record";
        const Bytes list = lists ? Stored("TFD_LIST.IND") : Bytes{};
        SignalProgram(sim, SIGUSR1);
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, 5000));

        const QString told = NextConnection();
        EXPECT_EQ(RecordsIn(storage), std::vector<std::string>{"TFD_0001.TFD"});
        EXPECT_EQ(ReadAll(storage / "TFD_0001.tfd"), std::string(1578, '\x5a'));
        if (lists) {
            EXPECT_EQ(Stored("TFD_LIST.IND"), list);
        }
        EXPECT_FALSE(JournalLeft());
        EXPECT_EQ(told.count("cut short at the last connection: not stored on the instrument, save it again"),
                  1)
            << told.toStdString();
        EXPECT_FALSE(told.contains("may be incomplete")) << told.toStdString();
    }
}

// A second record save cut once the record is whole, at its list's rewrite; the program killed.
// The list then holds nothing of what the PC meant. Left alone, the instrument's first record comes
// back into the list beside the new one; when the operator deleted the first record on the
// instrument (its file and its entry), the list ends naming the new record alone.
TEST_F(StoreRun, AListCutAtItsRewriteGetsTheNewRecordAddedToWhatTheInstrumentHolds)
{
    const struct {
        const char* what;
        bool deleteFirst;
        std::vector<std::string> listed;
    } cases[] = {
        {"nothing done on the instrument", false, {"TFD_0001.TFD", "TFD_0002.TFD"}},
        {"the first record deleted on the instrument", true, {"TFD_0002.TFD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshCase();
        const fs::path storage = tmp / "storage";
        HoldOneRecord(storage, true);
        // Creates: the staging copy, the journal, the record, then the list.
        StartInstrument("firmware = 320\nfault = unplug command=0xA0 sub=0xA2 after=3\n");
        const bool cut = Drive(kSaveRecord, [&] {
            return err.contains("the instrument was lost") || err.contains("Set-up file not");
        });
        SKIP_WITHOUT_LINK();
        ASSERT_TRUE(cut) << err.toStdString();
        SignalProgram(torvo, SIGKILL);
        torvo.waitForFinished(30000);
        ASSERT_TRUE(JournalLeft());
        ASSERT_EQ(fs::file_size(storage / "TFD_0002.tfd"), 1578u)
            << "the cut fell before the record was whole";
        ASSERT_TRUE(Stored("TFD_LIST.IND").empty()) << "the cut fell outside the list's rewrite";
        if (c.deleteFirst)
            fs::remove(storage / "TFD_0001.tfd");
        SignalProgram(sim, SIGUSR1);
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, 5000));

        const QString told = NextConnection();
        std::vector<std::string> listed;
        const Bytes list = Stored("TFD_LIST.IND");
        for (size_t at = 0; at + 13 <= list.size(); at += 13)
            listed.emplace_back(reinterpret_cast<const char*>(list.data() + at),
                                strnlen(reinterpret_cast<const char*>(list.data() + at), 12));
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(fs::file_size(storage / "TFD_0002.tfd"), 1578u);
        EXPECT_FALSE(JournalLeft());
        EXPECT_FALSE(told.contains("not stored on the instrument")) << told.toStdString();
    }
}

// A listed record saved over (picked in the save dialog) and the cable pulled after the PC deleted
// the record and before it created it again; the program killed. When the operator then deleted that
// record on the instrument (its list entry goes), it stays deleted and the next run says once that the
// PC's save over it is not stored; left alone, the PC's own cut is completed from its copy.
TEST_F(StoreRun, ARecordSavedOverAndDeletedOnTheInstrumentAfterTheCutStaysDeleted)
{
    // Flaw, Save, the instrument, the first record of the list, Save.
    const char* saveOver =
        "+1500,Space,+4000,Click:56:438,+2000,Click:35:35,+2000,Click:111:94,+1000,Click:376:66,+3000";
    const std::string first = std::string("TFD_0001.TFD") + '\n', second = std::string("TFD_0002.TFD") + '\n';
    const QString deletedLine = "The PC's save over TFD_0001.tfd is not stored: the instrument deleted "
                                "TFD_0001.tfd since, and it stays "
                                "deleted";
    for (const bool deleteOnInstrument : {true, false}) {
        SCOPED_TRACE(deleteOnInstrument ? "deleted on the instrument" : "nothing done on the instrument");
        FreshCase();
        const fs::path storage = tmp / "storage";
        HoldOneRecord(storage, true);
        std::ofstream(storage / "TFD_0002.tfd", std::ios::binary) << std::string(1578, '\x5b');
        std::ofstream(storage / "TFD_LIST.IND", std::ios::binary) << first + second;
        std::ofstream(storage / "TFD.AFN", std::ios::binary) << std::string("\x03\x00", 2);
        // Creates: the staging copy, the journal, then the record after its delete.
        StartInstrument("firmware = 320\nfault = unplug command=0xA0 sub=0xA2 after=2\n");
        const bool cut = Drive(saveOver, [&] {
            return err.contains("the instrument was lost") || err.contains("Set-up file not");
        });
        SKIP_WITHOUT_LINK();
        ASSERT_TRUE(cut) << err.toStdString();
        SignalProgram(torvo, SIGKILL);
        torvo.waitForFinished(30000);
        ASSERT_TRUE(JournalLeft());
        ASSERT_TRUE(Stored("TFD_0001.tfd").empty())
            << "the cut fell outside the gap between delete and create";
        const Bytes saved = Stored("TWRITE.NEW");
        ASSERT_EQ(saved.size(), 1578u);
        if (deleteOnInstrument)
            std::ofstream(storage / "TFD_LIST.IND", std::ios::binary | std::ios::trunc) << second;
        SignalProgram(sim, SIGUSR1);
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, 5000));

        const QString told = NextConnection();
        EXPECT_FALSE(JournalLeft());
        EXPECT_FALSE(fs::exists(storage / "TWRITE.NEW") && fs::file_size(storage / "TWRITE.NEW") > 0);
        const Bytes list = Stored("TFD_LIST.IND");
        EXPECT_EQ(std::string(list.begin(), list.end()), deleteOnInstrument ? second : first + second);
        if (deleteOnInstrument) {
            EXPECT_EQ(RecordsIn(storage), std::vector<std::string>{"TFD_0002.TFD"});
            EXPECT_EQ(told.count(deletedLine), 1) << told.toStdString();
        } else {
            EXPECT_EQ(Stored("TFD_0001.tfd"), saved);
            EXPECT_FALSE(told.contains("deleted")) << told.toStdString();
        }
        EXPECT_FALSE(told.contains("not stored on the instrument, save it again")) << told.toStdString();
        EXPECT_FALSE(told.contains("may be incomplete")) << told.toStdString();
    }
}
