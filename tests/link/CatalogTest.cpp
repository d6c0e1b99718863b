/*
 * Tests for the record catalogue kept on the instrument through the link's file calls. Each record
 * type has a catalogue file of fixed 13-byte name records and a two-byte number file giving the
 * next free record number. Writing a record updates both files. The catalogue calls answer with
 * error codes for malformed files, unknown types, firmware below 317 or a closed link, and listing
 * falls back to name patterns on older firmware.
 */
#include "LinkFixture.h"

#include "link/CRecordCatalog.h"

namespace
{
// Each name takes one 13-byte record: at most 12 name bytes, zero-padded, then 0x0A. For example,
// "AB" gives 'A', 'B', ten zeros and 0x0A.
std::vector<uint8_t> CatalogBytes(const std::vector<std::string>& names)
{
    std::vector<uint8_t> out;
    for (const std::string& n : names) {
        std::vector<uint8_t> rec(13, 0);
        std::copy(n.begin(), n.begin() + long(std::min<size_t>(12, n.size())), rec.begin());
        rec[12] = 0x0A;
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}
// Low byte first, as the number file holds it: 1 gives {1, 0} and 300 gives {0x2C, 0x01}.
std::vector<uint8_t> Number(int n)
{
    return {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
}
} // namespace

TEST_F(LinkTest, FirstRecordStartsTheCatalogueAndTheNumber)
{
    Open();
    const auto rec = Pattern(1556);
    ASSERT_EQ(link.Files().ReplaceInstrumentFile("tfd_0000.tfd", rec.data(), 1556), 1);
    EXPECT_EQ(*fake.File("TFD_LIST.IND"), CatalogBytes({"TFD_0000.TFD"}));
    EXPECT_EQ(*fake.File("TFD.AFN"), Number(1)) << "0000 exists, so 0001 is proposed";
    EXPECT_EQ(link.Files().GetNextFileNumber("tfd"), 1);

    // A lower-case name is stored upper-cased, and the next number follows the highest one listed:
    // after 0007 it is 8.
    ASSERT_EQ(link.Files().ReplaceInstrumentFile("TFD_0007.TFD", rec.data(), 1556), 1);
    EXPECT_EQ(*fake.File("TFD_LIST.IND"), CatalogBytes({"TFD_0000.TFD", "TFD_0007.TFD"}));
    EXPECT_EQ(link.Files().GetNextFileNumber("TFD"), 8);

    CRecordCatalog& cat = *link.Files().Catalog();
    EXPECT_EQ(cat.AddToCatalog("tfd_0007.tfd"), CRecordCatalog::kAlreadyListed);
    EXPECT_EQ(cat.AddToCatalog("TFD_0007"), CRecordCatalog::kNoMemory);
    EXPECT_EQ(cat.AddToCatalog("x.abc"), CRecordCatalog::kUnknownType);
}

TEST_F(LinkTest, NextNumberCountsOnlyWellFormedNames)
{
    // Only TFD_0003 and TFD_0010 count, so the next number is 10 plus 1. The letters, the
    // two-digit number and the TTH prefix are all passed over.
    fake.PutFile("TFD_LIST.IND", CatalogBytes({"TFD_0003.TFD", "TFD_0010.TFD", "TFD_ABCD.TFD", "TFD_12.TFD",
                                               "TTH_0050.TFD"}));
    Open();
    CRecordCatalog& cat = *link.Files().Catalog();
    EXPECT_EQ(cat.UpdateNextFileNumber("tfd"), 0);
    EXPECT_EQ(cat.NextFileNumber("tfd"), 11);

    fake.PutFile("TTH_LIST.IND", CatalogBytes({"TTH_12.TTH"}));
    EXPECT_EQ(cat.UpdateNextFileNumber("TTH"), 0);
    EXPECT_EQ(cat.NextFileNumber("TTH"), 0) << "no numbered record yet";
}

TEST_F(LinkTest, CatalogueRefusesMalformedFiles)
{
    Open();
    CRecordCatalog& cat = *link.Files().Catalog();
    std::vector<std::string> names;
    // Twenty-seven bytes is not a whole number of 13-byte records, so reading and adding both
    // refuse the catalogue.
    fake.PutFile("RCR_LIST.IND", Pattern(27));
    EXPECT_EQ(cat.ReadCatalog("rcr", names), CRecordCatalog::kWrongSize);
    EXPECT_EQ(cat.AddToCatalog("RCR_0001.RCR"), CRecordCatalog::kWrongSize);
    EXPECT_EQ(*fake.File("RCR_LIST.IND"), Pattern(27)) << "nothing written over it";
    // Three bytes instead of the two a number file holds.
    fake.PutFile("RCR.AFN", {1, 2, 3});
    EXPECT_EQ(cat.NextFileNumber("RCR"), CRecordCatalog::kWrongSize);
    EXPECT_EQ(cat.NextFileNumber("RTH"), CRecordCatalog::kNoNumberFile);
    EXPECT_EQ(cat.NextFileNumber("XYZ"), CRecordCatalog::kUnknownType);
    EXPECT_EQ(CRecordCatalog::IndexFileName("xyz"), "NO_FILE");
    EXPECT_EQ(CRecordCatalog::NumberFileName("rth"), "RTH.AFN");

    // Names up to the first zero byte, empty ones kept; the list is appended to.
    std::vector<uint8_t> odd = CatalogBytes({"AB", ""});
    // Index 3 lies after the zero that ends "AB" in the first record.
    odd[3] = 'Z'; // after the terminator: ignored
    fake.PutFile("RTH_LIST.IND", odd);
    names = {"keep"};
    EXPECT_EQ(cat.ReadCatalog("RTH", names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"keep", "AB", ""}));
}

TEST_F(LinkTest, CatalogueNeedsFirmware317AndAnOpenLink)
{
    // Below firmware 317 every catalogue call answers kDisabled. Listing still works by matching
    // names and returns 1 for that path.
    fake.firmware = 316;
    fake.PutFile("TFD_0001.TFD", Pattern(1556));
    fake.PutFile("TFD_LIST.IND", CatalogBytes({"TFD_0009.TFD"}));
    Open();
    CRecordCatalog& cat = *link.Files().Catalog();
    std::vector<std::string> names;
    EXPECT_EQ(cat.ReadCatalog("TFD", names), CRecordCatalog::kDisabled);
    EXPECT_EQ(cat.WriteCatalog("TFD", names), CRecordCatalog::kDisabled);
    EXPECT_EQ(cat.UpdateNextFileNumber("TFD"), CRecordCatalog::kDisabled);
    EXPECT_EQ(cat.NextFileNumber("TFD"), CRecordCatalog::kDisabled);
    EXPECT_EQ(cat.AddToCatalog("TFD_0002.TFD"), CRecordCatalog::kDisabled);
    EXPECT_EQ(link.Files().ListFilesOfType("tfd", names), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"TFD_0001.TFD"})) << "listed by pattern";
    link.CloseDevice();
    // Once the device is closed, the next-number query reports that no link is open.
    EXPECT_EQ(link.Files().GetNextFileNumber("TFD"), CRecordCatalog::kNoLink);
}

TEST_F(LinkTest, ListingByPatternAndByCatalogueAgree)
{
    const auto rec = Pattern(1556);
    std::vector<std::string> byPattern, byCatalogue;
    // Firmware 316 lists by pattern and returns 1, while 317 lists from the catalogue and returns
    // 0. The TFD record checks that other types stay out of a TTH listing.
    for (uint16_t fw : std::initializer_list<uint16_t>{316, 317}) {
        FakeInstrument f;
        f.firmware = fw;
        torvo::CUSBInstrument u(FakeInstrument::EntryPoints());
        ASSERT_EQ(u.EnumerateDevices(), 1);
        ASSERT_EQ(u.OpenDevice(0), 1);
        for (const char* name : {"TTH_0002.TTH", "TTH_0001.TTH", "TTH_0010.TTH"})
            ASSERT_EQ(u.Files().ReplaceInstrumentFile(name, rec.data(), 1556), 1);
        u.Files().ReplaceInstrumentFile("TFD_0001.TFD", rec.data(), 1556);
        std::vector<std::string>& names = fw == 316 ? byPattern : byCatalogue;
        ASSERT_EQ(u.Files().ListFilesOfType("tth", names), fw == 316 ? 1 : 0);
    }
    std::sort(byPattern.begin(), byPattern.end());
    // Only the pattern listing is sorted: the catalogue already yields name order, though the
    // records were written as 0002, 0001, 0010.
    EXPECT_EQ(byPattern, byCatalogue);
    EXPECT_EQ(byCatalogue, (std::vector<std::string>{"TTH_0001.TTH", "TTH_0002.TTH", "TTH_0010.TTH"}));
}

TEST_F(LinkTest, RecordIsCataloguedOnlyOnceWritten)
{
    Open();
    const auto rec = Pattern(1556);
    int chunks = 0;
    // Chunk writes are command 0xA0 with sub-command 0xA5. The count keeps rising across the
    // retry, so the retry fails too.
    fake.faultFor = [&chunks](const std::vector<uint8_t>& r) {
        // From the fifth chunk on, also in the write's second try.
        return r[0] == 0xA0 && r[2] == 0xA5 && ++chunks >= 5 ? FakeInstrument::Fault::NoReply
                                                             : FakeInstrument::Fault::None;
    };
    // The record write fails, so neither the catalogue nor the number file is created.
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("TCR_0004.TCR", rec.data(), 1556), 0);
    EXPECT_FALSE(fake.File("TCR_LIST.IND"));
    EXPECT_FALSE(fake.File("TCR.AFN"));
}
