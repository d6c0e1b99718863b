/*
 * Drives the link's file operations against the scripted FakeInstrument and checks both their
 * results and the exact requests on the wire. Tests take a log position with Mark() and compare
 * only what follows it, so earlier session setup does not count. Faults are injected by exchange
 * number through fake.faults or by request content through fake.faultFor. The last test builds a
 * fresh fake and link for each unplug point.
 */
#include "LinkFixture.h"

#include "link/CRecordCatalog.h"

TEST_F(LinkTest, FilesRoundTripAtChunkBoundaries)
{
    Open();
    // Each write replaces content (a file that holds nothing yet is written as a new one).
    fake.PutFile("KMSEL10.ini", Pattern(7));
    // Sizes sit under, on and just over the 50-byte chunk, then two larger multi-chunk sizes, and
    // 0 last so an emptied file is checked too.
    for (size_t size : {1u, 49u, 50u, 51u, 1556u, 1578u, 0u}) {
        SCOPED_TRACE(size);
        const auto data = Pattern(size, static_cast<uint8_t>(size));
        const size_t mark = Mark();
        EXPECT_EQ(link.Files().ReplaceInstrumentFile("KMSEL10.ini", data.data(), static_cast<int32_t>(size)),
                  1);
        // With 51 bytes there are 2 chunks, so 2*2+1 = 5 writes are expected; with 0 bytes only 1.
        size_t writes = 0;
        for (const std::string& r : fake.LogSince(mark))
            if (r.rfind("a0", 0) == 0 && r.substr(6, 2) == "a5") {
                ++writes;
                // At most 53 bytes per request, 3 header bytes plus 50 data, which is 158 hex
                // characters.
                EXPECT_LE(r.size(), (53u * 3) - 1);
            }
        // The staging copy, the journal and the file itself.
        EXPECT_EQ(writes, 2 * ((size + 49) / 50) + 1);
        // Looked up in a different case, so the store must match names without regard to case.
        ASSERT_TRUE(fake.File("kmsel10.INI"));
        EXPECT_EQ(*fake.File("KMSEL10.ini"), data);

        // Starts non-empty, so the read must replace the buffer's content, not append to it.
        std::vector<uint8_t> back{9};
        EXPECT_EQ(link.Files().ReadInstrumentFile("KMSEL10.ini", back), static_cast<int32_t>(size));
        EXPECT_EQ(back, data);
        EXPECT_EQ(link.Files().GetInstrumentFileSize("KMSEL10.ini"), static_cast<int32_t>(size));
        // An empty file counts as not existing.
        EXPECT_EQ(link.Files().FileExists("KMSEL10.ini"), size > 0 ? 1 : 0);
    }
    // Every request of the loop carried its true length in byte 1.
    EXPECT_FALSE(fake.lengthByteMismatch);
}

TEST_F(LinkTest, ReadSendsChunksOfFiftyAndClosesEmptyFiles)
{
    Open();
    fake.PutFile("a.bin", Pattern(120));
    const size_t mark = Mark();
    std::vector<uint8_t> out;
    EXPECT_EQ(link.Files().ReadInstrumentFile("a.bin", out), 120);
    // Three data requests ask for 50, 50 and the remaining 20, never past the end, then the close.
    EXPECT_EQ(fake.LogSince(mark),
              (std::vector<std::string>{Named(0xA3, "a.bin"), Hex({0xA0, 4, 0xA6, 50}),
                                        Hex({0xA0, 4, 0xA6, 50}), Hex({0xA0, 4, 0xA6, 20}), FileClose()}));

    fake.PutFile("empty", {});
    const size_t mark2 = Mark();
    EXPECT_EQ(link.Files().ReadInstrumentFile("empty", out), 0);
    EXPECT_TRUE(out.empty());
    // An empty file is opened and closed with no 0xA6 request at all.
    EXPECT_EQ(fake.LogSince(mark2), (std::vector<std::string>{Named(0xA3, "empty"), FileClose()}));
    // The fake reports size 0 for an absent name, so a strict read cannot tell it from an empty
    // file.
    EXPECT_EQ(link.Files().ReadInstrumentFileStrict("absent", out), 0) << "absent and empty read the same";
}

TEST_F(LinkTest, ImplausibleSizesAreFailuresNotAllocations)
{
    Open();
    fake.PutFile("x", Pattern(10));
    std::vector<uint8_t> out;
    // Negative sizes, one past kMaxWholeFileSize, and the largest int32 value.
    for (int32_t size : {-1, -2000000000, torvo::CUSBInstrument::kMaxWholeFileSize + 1, 2147483647}) {
        SCOPED_TRACE(size);
        fake.SetReportedSize("x", size);
        // Each pass makes two reads, and each only opens and closes the file, so 4 requests follow
        // this mark.
        const size_t mark = Mark();
        EXPECT_EQ(link.Files().ReadInstrumentFile("x", out), 0);
        // A size beyond any whole read is told apart from a link that failed.
        EXPECT_EQ(link.Files().ReadInstrumentFileStrict("x", out), size > 0 ? kFileTooLarge : -1);
        EXPECT_TRUE(out.empty());
        // open and close only, no data requested
        EXPECT_EQ(fake.LogSince(mark).size(), 4u);
    }
    // A negative size also makes the file count as empty and absent and refuses a block open.
    fake.SetReportedSize("x", -5);
    EXPECT_EQ(link.Files().GetInstrumentFileSize("x"), 0);
    EXPECT_EQ(link.Files().FileExists("x"), 0);
    EXPECT_EQ(link.Files().OpenInstrumentFile("x"), -1);
}

TEST_F(LinkTest, NamesBeyondTheRequestAreRefused)
{
    Open();
    // 60 characters is the longest name accepted; 61 is refused.
    const std::string longest(60, 'n');
    const std::string tooLong(61, 'n');
    const auto data = Pattern(3);
    EXPECT_EQ(link.Files().ReplaceInstrumentFile(longest, data.data(), 3), 1);
    const size_t mark = Mark();
    EXPECT_EQ(link.Files().ReplaceInstrumentFile(tooLong, data.data(), 3), 0);
    EXPECT_EQ(link.Files().ReplaceInstrumentFile(tooLong, data.data(), 3), 0);
    std::vector<uint8_t> out;
    EXPECT_EQ(link.Files().ReadInstrumentFile(tooLong, out), 0);
    EXPECT_EQ(link.Files().ReadInstrumentFileStrict(tooLong, out), -1);
    EXPECT_EQ(link.Files().LoggerFiles().Open(tooLong), -1);
    // A 14-character name fills the whole 14-byte name field of the 0xB7 request and is refused.
    EXPECT_EQ(link.Files().LoggerFiles().Patch("FOURTEENCHARSX", 0, data.data(), 3), 0);
    EXPECT_EQ(link.Files().ReplaceInstrumentFile(std::string("a\0b", 3), data.data(), 3), 0);
    // None of the refused calls sent a request.
    EXPECT_EQ(fake.log.size(), mark);
    // Names travel in the single-byte code page; what it cannot hold becomes one '?'.
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("caf\xC3\xA9\xCE\xA9.txt", data.data(), 3), 1);
    // The two multibyte characters travel as one byte each, the first as 0xE9 and the second as
    // '?'.
    EXPECT_TRUE(fake.File("caf\xE9?.txt"));
}

TEST_F(LinkTest, ListingSplitsOnLineFeedsAndCutsThePattern)
{
    Open();
    std::vector<std::string> names{"stale"};
    // The fake compares "*.zzz" as a literal name, so nothing matches and the stale entry must be
    // cleared.
    EXPECT_EQ(link.Files().ListInstrumentFiles(names, "*.zzz"), 1);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(fake.log.back(), FileClose()) << "closed also after an empty listing";

    fake.PutFile("a", {});
    // A listing over several pieces.
    for (int i = 0; i < 12; ++i)
        fake.PutFile("FILE_" + std::to_string(100 + i) + ".TFD", {1});
    // 12 names of 13 bytes with line feeds make 156 bytes, read in four pieces; ".tfd" matches by
    // suffix without case, so "a" is left out.
    EXPECT_EQ(link.Files().ListInstrumentFiles(names, ".tfd"), 1);
    EXPECT_EQ(names.size(), 12u);
    // Names arrive in the fake's key order.
    EXPECT_EQ(names.front(), "FILE_100.TFD");

    const size_t mark = Mark();
    link.Files().ListInstrumentFiles(names, "ABCDEFGHIJKLMNOPQRST");
    // A 20-character pattern goes out cut to its first 12 characters.
    EXPECT_EQ(fake.log[mark], Named(0xA8, "ABCDEFGHIJKL"));
    const size_t mark2 = Mark();
    link.Files().ListInstrumentFiles(names, "");
    // An empty pattern is sent as "*.*", which also brings in "a".
    EXPECT_EQ(fake.log[mark2], Named(0xA8, "*.*"));
    EXPECT_NE(std::find(names.begin(), names.end(), "a"), names.end());

    // Exchange +0 is the 0xA8 request, so +1 is the first piece; a short piece fails the whole
    // listing, empties names and still closes the listing.
    fake.faults[fake.exchanges + 1] = FakeInstrument::Fault::ShortReply; // first A1 piece
    EXPECT_EQ(link.Files().ListInstrumentFiles(names, "*.*"), -1);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(fake.log.back(), FileClose());
    link.CloseDevice();
    // Without an open device the listing fails with -1.
    EXPECT_EQ(link.Files().ListInstrumentFiles(names, "*.*"), -1);
}

TEST_F(LinkTest, ListingWithEmptyPiecesYieldsOnlyNames)
{
    Open();
    // The override replaces the built listing, so the pieces hold exactly this text, empty line
    // included.
    fake.listing = std::string("a\nb\n\nc\n");
    std::vector<std::string> names;
    EXPECT_EQ(link.Files().ListInstrumentFiles(names, "*.*"), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    // The explicit length leaves out a trailing line feed.
    fake.listing = std::string("x\ny", 3);
    EXPECT_EQ(link.Files().ListInstrumentFiles(names, "*.*"), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}))
        << "a last name without its line feed still counts";
}

TEST_F(LinkTest, PlainAndStrictWritesReportIncompleteFiles)
{
    Open();
    const auto data = Pattern(120);
    // The n-th chunk and every one after it, so that the write's second try fails too.
    auto failNthChunk = [&](int n) {
        // seen is copied into a mutable lambda, so the count lives in the installed std::function
        // and each call to failNthChunk starts again from 0.
        int seen = 0;
        fake.faultFor = [seen, n](const std::vector<uint8_t>& r) mutable {
            if (r[0] == 0xA0 && r[2] == 0xA5 && ++seen >= n)
                return FakeInstrument::Fault::NoReply;
            return FakeInstrument::Fault::None;
        };
    };
    // The count covers every 0xA5 request of the call, whatever file it goes to; failing from the
    // second or from the third on must both report 0.
    failNthChunk(2);
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("RTL.TMP", data.data(), 120), 0);
    EXPECT_EQ(fake.log.back(), FileClose()) << "the file is still closed";
    failNthChunk(3);
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("KMSEL20.ini", data.data(), 120), 0);

    // Only the close (0xA4) gets a short reply; all data has been sent, yet the write still fails.
    fake.faultFor = [](const std::vector<uint8_t>& r) {
        return r[0] == 0xA0 && r[2] == 0xA4 ? FakeInstrument::Fault::ShortReply : FakeInstrument::Fault::None;
    };
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("RTL.TMP", data.data(), 120), 0) << "close not full";
    // No reply to the create (0xA2).
    fake.faultFor = [](const std::vector<uint8_t>& r) {
        return r[0] == 0xA0 && r[2] == 0xA2 ? FakeInstrument::Fault::NoReply : FakeInstrument::Fault::None;
    };
    const size_t mark = Mark();
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("new.bin", data.data(), 120), 0);
    for (const std::string& r : fake.LogSince(mark))
        EXPECT_FALSE(r.rfind("a0", 0) == 0 && r.substr(6, 2) == "a5") << "no data after a failed create";
    fake.faultFor = nullptr;
    // With faults cleared, the same write succeeds, so the failures above came from the faults
    // alone.
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("RTL.TMP", data.data(), 120), 1);

    link.CloseDevice();
    // After the device is closed, writes fail, also when repeated.
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("RTL.TMP", data.data(), 120), 0);
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("RTL.TMP", data.data(), 120), 0);
}

TEST_F(LinkTest, WritesQuietThePulserAndReplaceExistingFiles)
{
    Open();
    fake.PutFile("Log.ini", {1, 2, 3, 4});
    const size_t mark = Mark();
    const uint8_t data[2] = {0, 0};
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("Log.ini", data, 2), 1);
    const auto sent = fake.LogSince(mark);
    ASSERT_GE(sent.size(), 6u);
    // Before any file request the write sets registers 11, 6, 7, 14 and 15 in this order, 14 to 23
    // and the rest to 0.
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 5),
              (std::vector<std::string>{RegWrite(11, 0), RegWrite(6, 0), RegWrite(7, 0), RegWrite(14, 23),
                                        RegWrite(15, 0)}));
    // The existing file is deleted during the write, and the stored content is exactly the 2 new
    // bytes, not the old 4 with an overlay.
    EXPECT_NE(std::find(sent.begin(), sent.end(), Named(0xA7, "Log.ini")), sent.end());
    EXPECT_EQ(*fake.File("Log.ini"), (std::vector<uint8_t>{0, 0}));

    EXPECT_EQ(link.Files().DeleteInstrumentFile("Log.ini"), 1);
    EXPECT_FALSE(fake.File("Log.ini"));
    const size_t mark2 = Mark();
    // A second delete returns 0 and sends no 0xA7 for the name.
    EXPECT_EQ(link.Files().DeleteInstrumentFile("Log.ini"), 0);
    for (const std::string& r : fake.LogSince(mark2))
        EXPECT_NE(r, Named(0xA7, "Log.ini"));
}

TEST_F(LinkTest, BlockAccessReadsWritesAndAppends)
{
    Open();
    fake.PutFile("ThData.dl", Pattern(1560));
    ASSERT_EQ(link.Files().OpenInstrumentFile("ThData.dl"), 1560);
    std::vector<uint8_t> out;
    const size_t mark = Mark();
    // Asking for 22 bytes at 1550 of a 1560-byte file returns the 10 that exist; the first request
    // is the seek, with 1550 = 0x060E little-endian.
    EXPECT_EQ(link.Files().ReadInstrumentFileAt(1550, 22, out), 10);
    EXPECT_EQ(fake.log[mark], Hex({0xA0, 7, 0xB5, 0x0E, 0x06, 0, 0}));
    const auto whole = Pattern(1560);
    EXPECT_EQ(out, std::vector<uint8_t>(whole.begin() + 1550, whole.end()));
    // Reads at the end or before the start return 0.
    EXPECT_EQ(link.Files().ReadInstrumentFileAt(1560, 1, out), 0);
    EXPECT_EQ(link.Files().ReadInstrumentFileAt(-1, 1, out), 0);
    // Block writes need the file opened through LoggerFiles; a file opened for reading refuses
    // them.
    EXPECT_EQ(link.Files().LoggerFiles().WriteAt(0, out.data(), 1), 0) << "opened for reading";
    EXPECT_EQ(link.Files().CloseInstrumentFile(), 1);
    EXPECT_EQ(link.Files().ReadInstrumentFileAt(0, 1, out), 0) << "closed";

    ASSERT_EQ(link.Files().LoggerFiles().Open("ThData.dl"), 1560);
    const auto tail = Pattern(60, 99);
    // Writing at exactly the end appends, taking the file to 1620 bytes.
    EXPECT_EQ(link.Files().LoggerFiles().WriteAt(1560, tail.data(), 60), 1);
    const size_t mark2 = Mark();
    // An offset past the end would leave a gap, so it is refused before any request goes out.
    EXPECT_EQ(link.Files().LoggerFiles().WriteAt(1561, tail.data(), 1), 0);
    EXPECT_EQ(fake.log.size(), mark2);
    // Overwrites in place; the size stays 1620.
    EXPECT_EQ(link.Files().LoggerFiles().WriteAt(10, tail.data(), 5), 1);
    link.Files().LoggerFiles().Close();
    const auto stored = *fake.File("ThData.dl");
    ASSERT_EQ(stored.size(), 1620u);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 1560, stored.end()), tail);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 10, stored.begin() + 15),
              std::vector<uint8_t>(tail.begin(), tail.begin() + 5));

    // The third exchange from here gets a short reply; the 200-byte read then fails as a whole and
    // hands back no partial data.
    fake.faults[fake.exchanges + 2] = FakeInstrument::Fault::ShortReply;
    ASSERT_EQ(link.Files().OpenInstrumentFile("ThData.dl"), 1620);
    EXPECT_EQ(link.Files().ReadInstrumentFileAt(0, 200, out), 0);
    EXPECT_TRUE(out.empty());
    link.Files().CloseInstrumentFile();
}

TEST_F(LinkTest, PatchCarriesNameAndOffset)
{
    Open();
    fake.PutFile("ThIndex.DL", Pattern(30));
    const uint8_t staged[3] = {7, 8, 9};
    EXPECT_EQ(link.Files().LoggerFiles().Patch("ThIndex.DL", 21, staged, 3), 1);
    // The request is 21 bytes: header, the name zero-padded to 14 bytes, then the offset 21 in
    // four little-endian bytes. The fake's 0xB7 copies its DLAPP.TMP staging file to that offset,
    // so 7, 8, 9 at bytes 21 to 23 show the data went through that file.
    EXPECT_EQ(fake.log.back(), Hex({0xA0, 21,  0xB7, 'T', 'h', 'I', 'n', 'd', 'e', 'x', '.',
                                    'D',  'L', 0,    0,   0,   0,   21,  0,   0,   0}));
    const auto stored = *fake.File("ThIndex.DL");
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 21, stored.begin() + 24),
              (std::vector<uint8_t>{7, 8, 9}));
}

// Pulling the instrument at every possible exchange of an operation: the operation fails at once,
// never reports a partial file as written, and nothing crashes.
TEST_F(LinkTest, UnplugDuringAnyOperationFails)
{
    // 130 bytes take three chunks of 50, 50 and 30.
    const auto data = Pattern(130);
    struct Op {
        const char* name;
        std::function<bool(torvo::CUSBInstrument&)> succeeded;
    };
    const Op ops[] = {

        {"write",
         [&](torvo::CUSBInstrument& u) {
             return u.Files().ReplaceInstrumentFile("KMSEL10.ini", data.data(), 130) == 1;
         }},
        {"strict write",
         [&](torvo::CUSBInstrument& u) {
             return u.Files().ReplaceInstrumentFile("RTL.TMP", data.data(), 130) == 1;
         }},
        {"read",
         [](torvo::CUSBInstrument& u) {
             std::vector<uint8_t> out;
             return u.Files().ReadInstrumentFile("old.bin", out) == 130;
         }},
        {"list",
         [](torvo::CUSBInstrument& u) {
             std::vector<std::string> names;
             return u.Files().ListInstrumentFiles(names, "*.*") == 1;
         }},
    };
    for (const Op& op : ops) {
        // Matches both "write" and "strict write".
        const bool isWrite = std::string(op.name).find("write") != std::string::npos;
        std::vector<size_t> survived; // unplug points the operation still reported success for
        size_t total = 0;
        for (size_t at = 0;; ++at) {
            // Declared before the link, so the fake outlives it; its constructor points the entry
            // points at this instance.
            FakeInstrument f;
            f.PutFile("old.bin", data);
            torvo::CUSBInstrument u(FakeInstrument::EntryPoints());
            ASSERT_EQ(u.EnumerateDevices(), 1);
            ASSERT_EQ(u.OpenDevice(0), 1);
            const size_t start = f.exchanges;
            // at counts exchanges after the session is open; 0 pulls the device on the operation's
            // first request.
            f.unplugAt = start + at;
            const bool ok = op.succeeded(u);
            // An unplugged write still raises exchanges, so exchanges <= unplugAt means no request
            // reached the unplug point: the operation ran undisturbed, must have succeeded, and
            // total records its exchange count, which ends the sweep.
            if (f.exchanges <= *f.unplugAt) {
                EXPECT_TRUE(ok) << op.name;
                total = f.exchanges - start;
                break;
            }
            // Reads and listings that report success are collected and judged once the sweep is
            // over.
            if (ok && !isWrite)
                survived.push_back(at);
            // A write reported done holds its new content whole, also when the pull came while the
            // journal was being cleared.
            if (ok && isWrite) {
                EXPECT_EQ(f.File(std::string(op.name) == "write" ? "KMSEL10.ini" : "RTL.TMP"), data)
                    << op.name;
            }
            const size_t before = f.exchanges;
            u.CloseDevice();
            // Closing after a pull may take at most 16 exchanges and must still leave no session
            // open.
            EXPECT_LE(f.exchanges - before, 16u) << "close gives up quickly";
            EXPECT_EQ(u.IsSessionOpen(), 0);
        }
        // A read or listing whose data all arrived may lose only its closing exchange.
        if (!isWrite) {
            // total - 1 is the last exchange; success is allowed only when the pull came there,
            // never for an earlier one.
            EXPECT_TRUE(survived.empty() || survived == std::vector<size_t>{total - 1})
                << op.name << " survived " << testing::PrintToString(survived) << " of " << total;
        }
    }
}
