// The viewer's instrument link against the in-process simulated instrument.
#include "link/DataLoggerFixture.h"
#include "link/LinkFixture.h"
#include "viewer/CViewerLink.h"
#include "viewer/ViewerUsbLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace torvo::sim;
using torvo::viewer::Instrument;

namespace
{

// The request that ends every file operation; many tests check that the log ends with it even
// after a failure.
const std::string kClose = FileClose();

// Each test binds the viewer's link to a simulated instrument inside the process and logs every
// request the instrument receives, as strings built by Hex, RegWrite and Named.
class ViewerLinkTest : public ::testing::Test
{
  protected:
    // Unbinds the library and removes the registered simulators, so the next test finds an empty
    // bus and no bound entry points.
    void TearDown() override
    {
        torvo::viewer::UnloadUSBLibrary();
        InProcessUsbReset();
    }
    // A simulated instrument bound in place of the library; `attach` false leaves the bus empty.
    void Start(uint16_t firmware = 320, bool attach = true)
    {
        // Start may run more than once in a test (once per firmware in the catalogue test), so the
        // earlier binding and simulator are dropped first.
        torvo::viewer::UnloadUSBLibrary();
        InProcessUsbReset();
        SimSettings settings;
        settings.firmwareVersion = firmware;
        // A new storage folder for each start, so files Put for one simulator are not seen by the
        // next.
        settings.storageDir = (dir.Path() / ("sim" + std::to_string(++starts))).string();
        std::filesystem::create_directories(settings.storageDir);
        sim = std::make_shared<SimInstrument>(settings);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        RecordRequests(*sim, log);
        if (attach)
            InProcessUsbRegister(sim);
        // The link exists only after binding; with the bus left empty it still binds and
        // enumeration finds nothing.
        ASSERT_TRUE(torvo::viewer::BindUSBEntryPoints(InProcessUsbEntryPoints()));
        link = Instrument();
        ASSERT_NE(link, nullptr);
    }
    void Open()
    {
        ASSERT_EQ(link->EnumerateDevices(), 1);
        ASSERT_EQ(link->OpenDevice(0), 1);
        // Clearing after the open means each test's log starts with its own requests only.
        log.clear();
    }
    void Put(const std::string& name, const std::vector<uint8_t>& data)
    {
        ASSERT_TRUE(sim->Files().WriteAll(name, data));
    }
    size_t Count(const std::string& request) const
    {
        return size_t(std::count(log.begin(), log.end(), request));
    }
    // Builds a fault for command 0xA0; `sub` picks the request, `after` and `value` default to 0
    // and 1.
    static SimFault Fault(SimFaultKind kind, int sub, uint32_t after = 0, uint32_t value = 1)
    {
        SimFault f;
        f.kind = kind;
        f.command = 0xA0;
        f.sub = sub;
        f.after = after;
        f.value = value;
        return f;
    }

    torvo::test::TempDir dir;
    int starts = 0;
    std::shared_ptr<SimInstrument> sim;
    std::vector<std::string> log;
    torvo::viewer::CViewerLink* link = nullptr;
};

} // namespace

TEST_F(ViewerLinkTest, OpenAndCloseOnlyQuietThePulserAndLeaveSetUpAndScreenAlone)
{
    Start(320);
    ASSERT_EQ(link->EnumerateDevices(), 1);
    // Enumeration alone sends exactly one request.
    EXPECT_EQ(log, std::vector<std::string>{Hex({0xA0, 4, 0xB1, 1})});
    EXPECT_EQ(sim->DeviceTag(), 1);
    log.clear();

    ASSERT_EQ(link->OpenDevice(0), 1);
    // A write another program left half done is only looked at (an empty read is not closed).
    const std::vector<std::string> open{
        RegWrite(12, 42), RegWrite(13, 42), RegWrite(48, 0), RegWrite(6, 0),
        RegWrite(7, 0),   RegWrite(11, 0),  Hex({0x44, 2}),  Named(0xA3, JournaledWrite::kJournalFile),
        Hex({0x44, 2})}; // the catalogue reader asks again

    // Opening writes registers only and reads the journal file, and nothing in the open sequence
    // writes a file.
    EXPECT_EQ(log, open);
    EXPECT_TRUE(link->IsOpen());
    EXPECT_EQ(link->FirmwareVersion(), 320);

    // Enumeration is refused while the link is open and keeps the list.
    log.clear();
    // While open, enumerating returns 0 without a request and keeps the list from before.
    EXPECT_EQ(link->EnumerateDevices(), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(link->DeviceList().size(), 1u);

    link->CloseDevice();
    // Closing repeats four of the open's register writes and nothing else: the screen stays
    // unblanked, no setup.ini is written, and every USB handle is released.
    const std::vector<std::string> close{RegWrite(48, 0), RegWrite(6, 0), RegWrite(7, 0), RegWrite(11, 0)};
    EXPECT_EQ(log, close);
    EXPECT_FALSE(link->IsOpen());
    EXPECT_FALSE(sim->ScreenBlanked());
    EXPECT_FALSE(sim->Files().Exists("setup.ini"));
    EXPECT_EQ(InProcessUsbOpenHandles(), 0u);
}

TEST_F(ViewerLinkTest, NoInstrumentAttached)
{
    Start(320, false);
    EXPECT_EQ(link->EnumerateDevices(), 0);
    EXPECT_EQ(link->OpenDevice(0), 0);
    EXPECT_FALSE(link->Ping());
    // A failed listing empties the caller's vector, so "stale" must not survive.
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(link->ListInstrumentFiles(names, "*.*"), -1);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(InProcessUsbOpenHandles(), 0u);
}

TEST_F(ViewerLinkTest, PingWaitsOneSecondAtMost)
{
    Start();
    EXPECT_FALSE(link->Ping()); // not open: nothing is sent
    EXPECT_TRUE(log.empty());
    Open();
    EXPECT_TRUE(link->Ping());
    EXPECT_EQ(log, std::vector<std::string>{Hex({0xA0, 3, 0xB2})});

    // A reply that the operating program would still wait for is too late here.
    const struct {
        uint32_t delayMs;
        bool answered;
    } cases[] = {{900, true}, {1500, false}};
    for (const auto& c : cases) {
        sim->AddFault(Fault(SimFaultKind::Delay, 0xB2, 0, c.delayMs));
        EXPECT_EQ(link->Ping(), c.answered) << c.delayMs;
    }
    // A reply that is too short fails the ping as well.
    sim->AddFault(Fault(SimFaultKind::ShortReply, 0xB2));
    EXPECT_FALSE(link->Ping());
}

TEST_F(ViewerLinkTest, PatternIsTrimmedDefaultedAndCut)
{
    Start();
    Open();
    const struct {
        const char* given;
        const char* sent;
    } cases[] = {{"  *.tfd \t", "*.tfd"}, {"", "*.*"}, {"   ", "*.*"}, {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKL"}};
    for (const auto& c : cases) {
        log.clear();
        std::vector<std::string> names;
        EXPECT_EQ(link->ListInstrumentFiles(names, c.given), 1) << c.given;
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), Named(0xA8, c.sent)) << c.given;
        EXPECT_EQ(log.back(), kClose);
    }
}

TEST_F(ViewerLinkTest, ListingComesInChunksAndAFailedChunkFailsIt)
{
    Start();
    for (int i = 0; i < 10; ++i)
        Put("TFD_000" + std::to_string(i) + ".tfd", {1, 2, 3});
    // NOTE.txt does not match "*.tfd", so only the ten .tfd names come back.
    Put("NOTE.txt", {1});
    Open();
    std::vector<std::string> names;
    ASSERT_EQ(link->ListInstrumentFiles(names, "*.tfd"), 1);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "TFD_0000.tfd");
    // 10 names of 12 characters and their line feeds: 130 bytes in pieces of 50, 50 and 30.
    EXPECT_EQ(Count(Hex({0xA0, 3, 0xA1})), 3u);

    // With the second chunk unanswered, the whole listing fails: -1 and no names, not a partial
    // list, and the file is still closed.
    sim->AddFault(Fault(SimFaultKind::NoReply, 0xA1, 1));
    log.clear();
    EXPECT_EQ(link->ListInstrumentFiles(names, "*.tfd"), -1);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(log.back(), kClose);

    // Nothing matching is an empty listing, not a failure.
    EXPECT_EQ(link->ListInstrumentFiles(names, "*.rcr"), 1);
    EXPECT_TRUE(names.empty());
}

TEST_F(ViewerLinkTest, ListingByTypeUsesTheCatalogueFromFirmware317)
{
    for (uint16_t firmware : std::initializer_list<uint16_t>{316, 317}) {
        SCOPED_TRACE(firmware);
        Start(firmware);
        Put("TFD_0001.tfd", {1});
        // Two 13-byte records: 12 name bytes followed by a line feed.
        std::vector<uint8_t> catalogue(26, 0);
        // This is the second record: it stops at its zero byte, and the byte \xE9 comes back as
        // the single character U+00E9, as the expected names show.
        std::memcpy(catalogue.data(), "TFD_0001.tfd", 12); // no zero among the 12 name bytes
        catalogue[12] = '\n';
        std::memcpy(catalogue.data() + 13,
                    "TFD_\xE9"
                    "0\0"
                    "02.tf",
                    12); // one byte, one character
        catalogue[25] = '\n';
        Put("TFD_LIST.IND", catalogue);
        Open();
        std::vector<std::string> names;
        const int result = link->ListFilesOfType(names, "tfd");
        // Below 317 the link lists by the pattern ".tfd" and returns 1; from 317 on it reads
        // TFD_LIST.IND and returns 0.
        if (firmware == 316) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(log.front(), Named(0xA8, ".tfd"));
            EXPECT_EQ(names, std::vector<std::string>{"TFD_0001.tfd"});
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(log.front(), Named(0xA3, "TFD_LIST.IND"));
            EXPECT_EQ(names, (std::vector<std::string>{"TFD_0001.tfd", "TFD_\u00E90"}));

            // With one byte added the catalogue is 27 bytes, no longer two whole records; the test
            // expects -5 and an empty list.
            catalogue.push_back(0);
            Put("TFD_LIST.IND", catalogue);
            // The type is matched regardless of case ("TFD"); "txt" is refused with -2, and a
            // known type without a catalogue file is an empty listing, 0.
            EXPECT_EQ(link->ListFilesOfType(names, "TFD"), -5);
            EXPECT_TRUE(names.empty());
            EXPECT_EQ(link->ListFilesOfType(names, "txt"), -2);
            EXPECT_EQ(link->ListFilesOfType(names, "rth"), 0); // no catalogue yet
            EXPECT_TRUE(names.empty());
        }
        link->CloseDevice();
        // Once closed, every listing by type returns -1.
        EXPECT_EQ(link->ListFilesOfType(names, "tfd"), -1);
    }
}

// The catalogue names its files in capitals; they are listed as the instrument stores them.
TEST_F(ViewerLinkTest, CatalogueNamesAreListedAsTheFilesAreStored)
{
    Start(317);
    Put("TFD_0001.tfd", {1});
    Put("Weld.tfd", {1});
    // Records are padded with zero bytes to 12 name bytes; GONE.TFD is in the catalogue but not
    // stored, so it is listed as the catalogue spells it.
    Put("TFD_LIST.IND",
        std::vector<uint8_t>{'T', 'F', 'D', '_', '0', '0', '0', '1', '.', 'T', 'F', 'D', '\n',
                             'W', 'E', 'L', 'D', '.', 'T', 'F', 'D', 0,   0,   0,   0,   '\n',
                             'G', 'O', 'N', 'E', '.', 'T', 'F', 'D', 0,   0,   0,   0,   '\n'});
    Open();
    std::vector<std::string> names;
    EXPECT_EQ(link->ListFilesOfType(names, "tfd"), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"TFD_0001.tfd", "Weld.tfd", "GONE.TFD"}));
}

TEST_F(ViewerLinkTest, FileReadsWholeOrNotAtAll)
{
    Start();
    const std::vector<uint8_t> data = [] {
        // Each byte is i*7+1 cut to 8 bits, so a misplaced chunk shows up as different bytes.
        std::vector<uint8_t> v(123);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<uint8_t>(i * 7 + 1);
        return v;
    }();
    Put("RFD_0001.rfd", data);
    Put("EMPTY.rfd", {});
    Open();
    std::vector<uint8_t> out;
    // The name is matched regardless of case. 123 bytes are read as two 50-byte chunks and one
    // 23-byte chunk.
    EXPECT_EQ(link->ReadInstrumentFile("rfd_0001.RFD", out), 123);
    EXPECT_EQ(out, data);
    EXPECT_EQ(Count(Hex({0xA0, 4, 0xA6, 50})), 2u);
    EXPECT_EQ(Count(Hex({0xA0, 4, 0xA6, 23})), 1u);

    // An open that reports size 0 sends nothing more, not even a close.
    for (const char* name : {"MISSING.rfd", "EMPTY.rfd"}) {
        log.clear();
        EXPECT_EQ(link->ReadInstrumentFile(name, out), 0) << name;
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(log, std::vector<std::string>{Named(0xA3, name)});
    }

    // A chunk that fails throws away what was read before it: 0 and an empty buffer, and the file
    // is still closed.
    sim->AddFault(Fault(SimFaultKind::FailChunk, 0xA6, 0, 2));
    log.clear();
    EXPECT_EQ(link->ReadInstrumentFile("RFD_0001.rfd", out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(log.back(), kClose);

    // Existence reads the whole file: one that cannot be read counts as absent.
    log.clear();
    // FileExists reads the whole file: here it sends the single 23-byte chunk again.
    EXPECT_TRUE(link->FileExists("RFD_0001.rfd"));
    EXPECT_EQ(Count(Hex({0xA0, 4, 0xA6, 23})), 1u);
    // An empty file counts as absent, and so does a file whose read fails.
    EXPECT_FALSE(link->FileExists("EMPTY.rfd"));
    sim->AddFault(Fault(SimFaultKind::FailChunk, 0xA6, 0, 1));
    EXPECT_FALSE(link->FileExists("RFD_0001.rfd"));
}

TEST_F(ViewerLinkTest, CommentFollowsTheRecord)
{
    Start();
    const struct {
        size_t size;
        // The record ends at byte 1556 and its comment is at most 22 bytes: 1557 gives 1, 1560
        // gives 4, and 1578 or more gives 22.
        int32_t comment; // bytes read after seeking to the record's end; 0: nothing sent
    } cases[] = {{100, 0}, {1556, 0}, {1557, 1}, {1560, 4}, {1578, 22}, {2000, 22}};
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> file(c.size, 0x11);
        // Copied in from byte 1556 only as far as the file reaches, together with its terminating
        // zero.
        const char text[] = "Weld 7 \xB5m";
        for (size_t i = 0; i < sizeof text && 1556 + i < c.size; ++i)
            file[1556 + i] = static_cast<uint8_t>(text[i]);
        Put("RCR_0001.rcr", file);
        log.clear();
        ASSERT_EQ(link->OpenFileForRead("RCR_0001.rcr"), int32_t(c.size));
        // The vector starts with one byte, so the size check shows that it is replaced and not
        // appended to.
        std::vector<uint8_t> comment{9};
        EXPECT_EQ(link->ReadSetupComment(comment), c.comment);
        ASSERT_EQ(comment.size(), size_t(c.comment));
        link->CloseFile();
        // When no bytes follow the record, nothing is sent between the open and the close, not
        // even the seek.
        if (c.comment == 0) {
            EXPECT_EQ(log, (std::vector<std::string>{Named(0xA3, "RCR_0001.rcr"), kClose}));
            continue;
        }
        EXPECT_EQ(log[1], Hex({0xA0, 7, 0xB5, 0x14, 0x06, 0, 0}));
        EXPECT_EQ(log[2], Hex({0xA0, 4, 0xA6, c.comment}));
        EXPECT_EQ(log.back(), kClose);
        EXPECT_TRUE(std::equal(comment.begin(), comment.end(), file.begin() + 1556));
        // Only a full 22-byte comment contains the whole text; CommentText gives it without the
        // bytes after its terminating zero.
        if (c.size >= 1578) {
            EXPECT_EQ(torvo::viewer::CViewerLink::CommentText(comment), "Weld 7 \u00B5m");
        }
    }

    // Without an open file nothing is read; a failed read gives nothing.
    std::vector<uint8_t> comment;
    // With no file open, ReadSetupComment sends nothing and returns 0.
    EXPECT_EQ(link->ReadSetupComment(comment), 0);
    EXPECT_EQ(link->OpenFileForRead("RCR_0001.rcr"), 2000);
    sim->AddFault(Fault(SimFaultKind::FailChunk, 0xA6, 0, 1));
    EXPECT_EQ(link->ReadSetupComment(comment), 0);
    EXPECT_TRUE(comment.empty());
    link->CloseFile();
    // When the open gets no answer it returns -1, and no comment can be read after it.
    sim->AddFault(Fault(SimFaultKind::NoReply, 0xA3));
    EXPECT_EQ(link->OpenFileForRead("RCR_0001.rcr"), -1);
    EXPECT_EQ(link->ReadSetupComment(comment), 0);
}

TEST_F(ViewerLinkTest, DeleteQuietsThePulserAndDeletesOnlyWhatExists)
{
    using DeleteResult = torvo::viewer::CViewerLink::DeleteResult;
    Start();
    Put("TTH_0003.tth", {1, 2, 3, 4});
    Open();
    // The register writes that quiet the pulser; they come before the delete only when the file is
    // there.
    const std::vector<std::string> quiet{RegWrite(11, 0), RegWrite(6, 0), RegWrite(7, 0), RegWrite(14, 23),
                                         RegWrite(15, 0)};
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists);
        log.clear();
        // Gone either way: what the operator asked for holds. The pulser is quieted once: no register
        // it depends on is written between the two deletes.
        EXPECT_EQ(link->DeleteInstrumentFile("TTH_0003.tth"), DeleteResult::Deleted);
        // For an absent file the log starts with the open request, and no read or delete follows.
        const size_t quieted = exists ? quiet.size() : 0;
        ASSERT_GE(log.size(), quieted + 1);
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + long(quieted)),
                  std::vector<std::string>(quiet.begin(), quiet.begin() + long(quieted)));
        EXPECT_EQ(log[quieted], Named(0xA3, "TTH_0003.tth"));
        // The four bytes are read in full before the delete request is sent.
        EXPECT_EQ(Count(Hex({0xA0, 4, 0xA6, 4})), exists ? 1u : 0u); // read whole first
        EXPECT_EQ(Count(Named(0xA7, "TTH_0003.tth")), exists ? 1u : 0u);
        EXPECT_FALSE(sim->Files().Exists("TTH_0003.tth"));
    }

    // A file whose contents cannot be read is not deleted.
    Put("TTH_0004.tth", {1, 2});
    sim->AddFault(Fault(SimFaultKind::FailChunk, 0xA6, 0, 1));
    log.clear();
    // When the read fails, Kept is returned and no delete request is sent.
    EXPECT_EQ(link->DeleteInstrumentFile("TTH_0004.tth"), DeleteResult::Kept);
    EXPECT_EQ(Count(Named(0xA7, "TTH_0004.tth")), 0u);
    EXPECT_TRUE(sim->Files().Exists("TTH_0004.tth"));

    // A delete whose answer is lost is judged by what the instrument holds afterwards; one that
    // the instrument does not answer at all is not called done.
    sim->AddFault(Fault(SimFaultKind::NoReply, 0xA7));
    EXPECT_EQ(link->DeleteInstrumentFile("TTH_0004.tth"), DeleteResult::Deleted);
    EXPECT_FALSE(sim->Files().Exists("TTH_0004.tth"));
    Put("TTH_0005.tth", {1, 2});
    // The test expects NoAnswer while this fault is in place; ClearFaults removes it so the close
    // below runs without it.
    SimFault silent = Fault(SimFaultKind::NoReply, -1);
    silent.count = 0;
    sim->AddFault(silent);
    EXPECT_EQ(link->DeleteInstrumentFile("TTH_0005.tth"), DeleteResult::NoAnswer);
    sim->ClearFaults();

    link->CloseDevice();
    log.clear();
    // On a closed link the delete returns NoAnswer and sends nothing.
    EXPECT_EQ(link->DeleteInstrumentFile("TTH_0003.tth"), DeleteResult::NoAnswer);
    EXPECT_TRUE(log.empty());
}

TEST_F(ViewerLinkTest, InstrumentLostMidOperation)
{
    Start();
    Put("RFD_0009.rfd", std::vector<uint8_t>(400, 5));
    Open();
    // The instrument is unplugged during the read; every later operation fails until the link is
    // closed.
    sim->AddFault(Fault(SimFaultKind::Unplug, 0xA6, 2));
    std::vector<uint8_t> out;
    EXPECT_EQ(link->ReadInstrumentFile("RFD_0009.rfd", out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(link->Ping());
    std::vector<std::string> names;
    EXPECT_EQ(link->ListInstrumentFiles(names, "*.*"), -1);
    EXPECT_EQ(link->OpenFileForRead("RFD_0009.rfd"), -1);

    // The caller closes the link on a failed ping: no pipe stays open, nothing is found again.
    link->CloseDevice();
    EXPECT_FALSE(link->IsOpen());
    EXPECT_EQ(InProcessUsbOpenHandles(), 0u);
    // After the close nothing is found until the simulator is plugged in again; then the full 400
    // bytes read as before.
    EXPECT_EQ(link->EnumerateDevices(), 0);

    sim->Plug();
    ASSERT_EQ(link->EnumerateDevices(), 1);
    ASSERT_EQ(link->OpenDevice(0), 1);
    EXPECT_EQ(link->ReadInstrumentFile("RFD_0009.rfd", out), 400);
}

TEST_F(ViewerLinkTest, BindingNeedsEveryEntryPoint)
{
    // The same entry points with one of them missing: binding is refused, and no link is made.
    UsbEntryPoints partial = InProcessUsbEntryPoints();
    partial.readInt = nullptr;
    EXPECT_FALSE(torvo::viewer::BindUSBEntryPoints(partial));
    EXPECT_EQ(Instrument(), nullptr);

    // A folder without the library fails to load and leaves no link.
    EXPECT_FALSE(torvo::viewer::LoadUSBLibraryFrom({(dir.Path() / "nowhere").string()}));
    EXPECT_EQ(Instrument(), nullptr);

    // The real library is tried only when this variable names its folder; without it the test is
    // skipped.
    const char* libDir = std::getenv("TORVO_LIB_DIR");
    if (!libDir)
        GTEST_SKIP() << "TORVO_LIB_DIR not set";
    ASSERT_TRUE(torvo::viewer::LoadUSBLibraryFrom({libDir}));
    EXPECT_NE(Instrument(), nullptr);
    EXPECT_FALSE(Instrument()->IsOpen());
    torvo::viewer::UnloadUSBLibrary();
    EXPECT_EQ(Instrument(), nullptr);
}

// The viewer writes nothing, so it leaves a write another program left half done to that program,
// and keeps off the file it names until then; every other file reads as before.
TEST_F(ViewerLinkTest, AFileThatAHalfDoneWriteNamesIsNotRead)
{
    Start(320);
    // KMSEL10.ini holds the first 100 bytes of `fresh`, the staging file holds all 890, and the
    // journal names KMSEL10.ini.
    const std::vector<uint8_t> fresh = Pattern(890, 5), other = Pattern(890, 3);
    Put("KMSEL10.ini", std::vector<uint8_t>(fresh.begin(), fresh.begin() + 100));
    Put("KMSEL20.ini", other);
    Put(JournaledWrite::kStagingFile, fresh);
    Put(JournaledWrite::kJournalFile,
        JournaledWrite::JournalOf("KMSEL10.ini", Pattern(890, 9), fresh.data(), 890));
    Open();
    std::vector<uint8_t> got;
    // The file named by the journal is not read: it gives no bytes and counts as absent.
    EXPECT_LE(link->ReadInstrumentFile("kmsel10.ini", got), 0);
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(link->FileExists("KMSEL10.ini"));
    EXPECT_EQ(link->ReadInstrumentFile("KMSEL20.ini", got), 890);
    EXPECT_EQ(got, other);
    // The instrument's copy is still the 100-byte one, so the viewer did not finish the half-done
    // write.
    EXPECT_EQ(sim->Files().ReadAll("KMSEL10.ini")->size(), 100u);
}
