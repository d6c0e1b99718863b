// Packets against the instrument core: reply lengths, identity, registers, malformed requests.
#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace torvo::sim::test
{
namespace
{

// Packets go straight to the instrument's `Exchange`, with no USB layer in between. Nothing else
// holds the instrument, so a `unique_ptr` is enough.
class SimProtocolTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_sim = std::make_unique<SimInstrument>(SettingsIn(m_dir.Path()));
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
    }
    Bytes Send(const Bytes& request)
    {
        // `EXPECT`, rather than `ASSERT`, lets a test continue after an exchange that sent
        // nothing; the bytes are still returned for the checks that follow.
        const SimReply r = m_sim->Exchange(request.data(), request.size());
        EXPECT_TRUE(r.sent);
        return r.bytes;
    }
    TempDir m_dir;
    std::unique_ptr<SimInstrument> m_sim;
};

TEST_F(SimProtocolTest, IdentityAndRegisterBanks)
{
    // Bytes 2 and 3 of the `0x44` reply are the version, low byte first. They come from two
    // separate exchanges.
    EXPECT_EQ(Send(Packet({0x44}))[2] | (Send(Packet({0x44}))[3] << 8), 320); // firmware 317 or later
    EXPECT_LT(Send(Packet({0x49}))[2], 100);                                  // model byte below 100
    // Variant probe: register 2 answers the variant whatever was written to it.
    Send(Packet({0x43, 2, 0, 0}));
    // Byte 4 of a register read holds the value: a 0 was written to register 2, yet the read gives
    // 1.
    EXPECT_EQ(Send(Packet({0x42, 2, 0, 0}))[4], 1);
    EXPECT_EQ(Send(Packet({0x42, 85, 0, 0}))[4], 0); // register 85 leaves flaw detection on
    // A plain register reads back what was written; register 0x0C00 travels as 00 0C.
    Send(Packet({0x43, 0x00, 0x0C, 0x5A}));
    // The register number is sent low byte first, so 0x0C00 goes as 0x00, 0x0C.
    EXPECT_EQ(Send(Packet({0x42, 0x00, 0x0C, 0}))[4], 0x5A);
    EXPECT_EQ(m_sim->WrittenRegister(0x0C00), 0x5A);
    // Gate results and settings share numbers 20..35 but not banks.
    Send(Packet({0x43, 25, 0, 0x77}));
    EXPECT_EQ(m_sim->WrittenRegister(25), 0x77);
    // `WrittenRegister` shows the setting that was written, while a read of register 25 answers
    // from the other bank.
    EXPECT_NE(Send(Packet({0x42, 25, 0, 0}))[4], 0x77);
    // Sensor ID and screen blanking.
    Send(Packet({0x54, 42}));
    EXPECT_EQ(Send(Packet({0x55}))[2], 42);
    // `0x4C` blanks the screen and `0x4B` shows it again.
    Send(Packet({0x4C}));
    EXPECT_TRUE(m_sim->ScreenBlanked());
    Send(Packet({0x4B}));
    EXPECT_FALSE(m_sim->ScreenBlanked());
}

TEST_F(SimProtocolTest, PowerOffLeavesTheInstrumentGoneUntilStartedAgain)
{
    // Power-off still gets its 3-byte reply. After it, exchanges are not sent at all until
    // `PowerOn`.
    EXPECT_EQ(Send(Packet({0x46})).size(), 3u);
    EXPECT_FALSE(m_sim->IsPresent());
    const Bytes ping = Packet({0xA0, 0xB2});
    EXPECT_FALSE(m_sim->Exchange(ping.data(), ping.size()).sent);
    m_sim->PowerOn();
    EXPECT_EQ(Send(ping).size(), 4u);
}

TEST_F(SimProtocolTest, OldFirmwareRefusesScreenCommands)
{
    SimSettings s = SettingsIn(m_dir.Path());
    s.firmwareVersion = 297;
    // A second instrument on the same folder, with firmware 297: the blanking command gets only
    // the one-byte failure reply.
    SimInstrument old(s);
    std::string error;
    ASSERT_TRUE(old.Start(&error));
    const Bytes blank = Packet({0x4C});
    EXPECT_EQ(old.Exchange(blank.data(), blank.size()).bytes.size(), 1u);
}

TEST_F(SimProtocolTest, MalformedRequestsGetAFailureAndLeaveFilesIntact)
{
    ASSERT_TRUE(m_sim->Files().WriteAll("Keep.ini", {1, 2, 3}));
    // 61 characters, used as a name that is over the accepted length.
    const std::string longName(61, 'A');
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"length byte too large", {0x49, 0x05}},
        {"length byte too small", {0x42, 0x03, 2, 0, 0}},
        {"unknown command", {0x99, 0x02}},
        {"unknown file sub-command", {0xA0, 0x03, 0xEE}},
        {"oversize name", NamePacket(0xA2, longName)},
        {"name without terminator", {0xA0, 0x06, 0xA7, 'K', 'e', 'y'}},
        {"path outside the folder", NamePacket(0xA2, "../evil")},
        {"path in a sub-folder", NamePacket(0xA7, "sub/Keep.ini")},
        {"hidden name", NamePacket(0xA2, ".hidden")},
        {"wildcard in a delete", NamePacket(0xA7, "*.ini")},
        {"chunk above 50 bytes", Packet({0xA0, 0xA6, 51})},
        {"block number above 7", Packet({0x28, 8})},
        {"packet above 64 bytes", Bytes(65, 0x41)},
        {"empty packet", {}},
        {"seek beyond the end", Packet({0xA0, 0xB5}, Le32(100))},
        {"patch without a staging file",
         Packet({0xA0, 0xB7, 'K', 'e', 'e', 'p', '.', 'i', 'n', 'i', 0, 0, 0, 0, 0, 0}, Le32(0))},
    };
    for (const auto& [what, request] : cases) {
        Bytes req = request;
        // `Packet` would set this length byte to 66. Setting it to 65 makes the byte match the
        // packet's real size, so the only fault left is the size of 65 bytes.
        if (std::string(what) == "packet above 64 bytes")
            req[1] = 65;
        const SimReply r = m_sim->Exchange(req.data(), req.size());
        EXPECT_TRUE(r.sent) << what;
        // Every case must still get a reply, and that reply is the one-byte failure.
        EXPECT_EQ(r.bytes.size(), 1u) << what;
    }
    EXPECT_EQ(m_sim->Files().ReadAll("KEEP.INI"), (Bytes{1, 2, 3}));
    // `../evil` must not appear beside the storage folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_dir.Path()).parent_path() / "evil"));
    // The listing holds the files the started instrument already had, plus `Keep.ini` only; no
    // case created or removed a file.
    EXPECT_EQ(m_sim->Files().List("*.*"), (std::vector<std::string>{"CorData.dl", "CorIndex.dl", "Init.ini",
                                                                    "Keep.ini", "ThData.dl", "ThIndex.DL"}));
}

} // namespace
} // namespace torvo::sim::test
