// The instrument's record list against the simulated instrument.
#include "ui/PagesTestSupport.h"

#include "screens/ui/CUSBSaveOpen.h"
#include "shell/ui/CSmallButton.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstring>

namespace
{

using namespace pagetest;
using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A stored record of `size` bytes with `comment` where records keep it.
std::vector<uint8_t> Record(const std::string& comment, size_t size = 1578)
{
    // Records are filled with 0x55; only one of at least 1578 bytes has the 22-byte comment field
    // at 1556, which is zeroed and then given the comment cut to 22 bytes. Records of 1577 or 1556
    // bytes therefore carry no comment.
    std::vector<uint8_t> bytes(size, 0x55);
    if (size >= 1578) {
        std::fill(bytes.begin() + 1556, bytes.begin() + 1578, 0);
        std::memcpy(bytes.data() + 1556, comment.data(), std::min<size_t>(comment.size(), 22));
    }
    return bytes;
}

std::string Numbered(int n)
{
    char name[32];
    // Four digits with leading zeros: 7 gives "TFD_0007.tfd".
    std::snprintf(name, sizeof name, "TFD_%04d.tfd", n);
    return name;
}

class SaveOpenDialog : public SimPageTest
{
  protected:
    void TearDown() override
    {
        // The dialog works on program.link.files, so it is destroyed before the device is closed.
        dialog.reset();
        link.CloseDevice();
        SimPageTest::TearDown();
    }
    // The instrument with `files`, listing them itself (firmware before the record catalogue).
    void Start(Files files, uint16_t firmware = 316)
    {
        torvo::sim::SimSettings s;
        s.firmwareVersion = firmware;
        StartInstrument(s, std::move(files));
        OpenInstrument();
    }
    CUSBSaveOpen& Run(int openMode)
    {
        // Each Run replaces the earlier dialog; prefix, type and mode are set before OnInitDialog,
        // which builds the list and the proposed name.
        dialog = std::make_unique<CUSBSaveOpen>(*program.link.files);
        controls::ProvideEnvironment(*dialog, &LoadedLanguage());
        dialog->m_prefix = QStringLiteral("TFD_");
        dialog->m_type = QStringLiteral("tfd");
        dialog->m_openMode = openMode;
        dialog->OnInitDialog();
        return *dialog;
    }
    static Files Many(int count)
    {
        Files files;
        for (int n = 1; n <= count; ++n)
            files.emplace_back(Numbered(n), Record("C" + std::to_string(n)));
        return files;
    }
    std::unique_ptr<CUSBSaveOpen> dialog;
};

TEST_F(SaveOpenDialog, CommentsShowFromStoredRecordsOfTheFullSize)
{
    // The 1577- and 1556-byte records show no comment, the 22-character comment fills the field
    // exactly and shows whole, the lower-case name is listed in capitals, and the record of
    // another type is left out; with 1 to 5 taken the proposal is 0006.
    Start({{"TFD_0001.tfd", Record("WELD-2")},
           {"TFD_0002.tfd", Record("WELD-3", 1577)},
           {"TFD_0003.tfd", Record("WELD-4", 1556)},
           {"TFD_0004.tfd", Record("ABCDEFGHIJKLMNOPQRSTUV")},
           {"tfd_0005.tfd", Record("")},
           {"TTH_0001.tth", Record("OTHER")}});
    CUSBSaveOpen& d = Run(0);
    EXPECT_EQ(d.Entries(), (QStringList{"TFD_0001 (WELD-2)", "TFD_0002", "TFD_0003",
                                        "TFD_0004 (ABCDEFGHIJKLMNOPQRSTUV)", "TFD_0005"}));
    EXPECT_TRUE(d.CommentsButton()->isChecked());
    EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("TFD_0006"));
    EXPECT_EQ(d.NameEdit()->selectedText(), QStringLiteral("TFD_0006"));
    EXPECT_TRUE(d.OkButton()->isEnabled());
    EXPECT_FALSE(d.MoveAllowed());
}

TEST_F(SaveOpenDialog, FortyRecordsNeedConsentBeforeTheirCommentsAreRead)
{
    // Thirty-nine records have their comments read without asking; at forty the button starts
    // released and only names are read.
    Start(Many(39));
    EXPECT_TRUE(Run(0).Entries().contains(QStringLiteral("TFD_0039 (C39)")));
    EXPECT_TRUE(dialog->CommentsButton()->isChecked());
    link.CloseDevice();

    Start(Many(40));
    CUSBSaveOpen& d = Run(0);
    EXPECT_TRUE(d.Entries().contains(QStringLiteral("TFD_0040")));
    EXPECT_FALSE(d.CommentsButton()->isChecked());
    EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("TFD_0041"));

    // The queued answer is given to the question box; No leaves the button released and the names
    // unchanged.
    op.answers = {QMessageBox::No};
    d.CommentsButton()->click();
    EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(254)});
    EXPECT_FALSE(d.CommentsButton()->isChecked());
    EXPECT_TRUE(d.Entries().contains(QStringLiteral("TFD_0040")));

    op.texts.clear();
    op.answers = {QMessageBox::Yes};
    d.CommentsButton()->click();
    EXPECT_EQ(op.texts.size(), 1u);
    EXPECT_TRUE(d.CommentsButton()->isChecked());
    EXPECT_TRUE(d.Entries().contains(QStringLiteral("TFD_0040 (C40)")));

    // Releasing the button lists names only, without asking.
    op.texts.clear();
    d.CommentsButton()->click();
    EXPECT_TRUE(op.texts.empty());
    EXPECT_TRUE(d.Entries().contains(QStringLiteral("TFD_0040")));
}

TEST_F(SaveOpenDialog, ProposalByFirmware)
{
    // Before the catalogue: the first free number, also when the records show comments.
    Start({{"TFD_0001.tfd", Record("A")}, {"TFD_0002.tfd", Record("B")}, {"TFD_0004.tfd", Record("")}});
    EXPECT_EQ(Run(0).NameEdit()->text(), QStringLiteral("TFD_0003"));
    link.CloseDevice();

    // With the catalogue: its next number; none, or one too large for a name, proposes nothing.
    const std::pair<std::vector<uint8_t>, QString> cases[] = {
        {{7, 0}, QStringLiteral("TFD_0007")},
        {{0x0F, 0x27}, QStringLiteral("TFD_9999")},
        {{0x10, 0x27}, QString()}, // 10000
        {{}, QString()},
    };
    for (const auto& [number, proposed] : cases) {
        Files files = {{"TFD_0001.tfd", Record("")}};
        if (!number.empty())
            files.emplace_back("TFD.AFN", number);
        Start(files, 320);
        CUSBSaveOpen& d = Run(0);
        EXPECT_EQ(d.NameEdit()->text(), proposed) << proposed.toStdString();
        EXPECT_EQ(d.OkButton()->isEnabled(), !proposed.isEmpty());
        link.CloseDevice();
    }

    // A number file left behind by a save cut off after its list: a listed record's name is never
    // proposed to be saved over.
    const std::string listed = "TFD_0001.TFD\nTFD_0002.TFD\n";
    // The number file says 1, but 0001 and 0002 are listed, so the proposal moves past them to
    // 0003.
    Start({{"TFD_0001.tfd", Record("")},
           {"TFD_0002.tfd", Record("")},
           {"TFD_LIST.IND", std::vector<uint8_t>(listed.begin(), listed.end())},
           {"TFD.AFN", {1, 0}}},
          320);
    EXPECT_EQ(Run(0).NameEdit()->text(), QStringLiteral("TFD_0003"));
    link.CloseDevice();
}

TEST_F(SaveOpenDialog, NameEditingFollowsTheNameRules)
{
    Start({});
    CUSBSaveOpen& d = Run(0);
    QLineEdit* edit = d.NameEdit();
    edit->selectAll();
    // Inserted letters are turned to capitals, a dot is refused and so is a ninth character; an
    // empty name disables OK.
    edit->insert(QStringLiteral("tfd_12"));
    EXPECT_EQ(edit->text(), QStringLiteral("TFD_12"));
    edit->insert(QStringLiteral("."));
    EXPECT_EQ(edit->text(), QStringLiteral("TFD_12"));
    edit->insert(QStringLiteral("ab"));
    EXPECT_EQ(edit->text(), QStringLiteral("TFD_12AB"));
    edit->insert(QStringLiteral("C")); // a ninth character
    EXPECT_EQ(edit->text(), QStringLiteral("TFD_12AB"));
    EXPECT_TRUE(d.OkButton()->isEnabled());
    edit->selectAll();
    edit->del();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_FALSE(d.OkButton()->isEnabled());
}

TEST_F(SaveOpenDialog, PickingAnEntryNamesTheFile)
{
    Start({{"TFD_0003.tfd", Record("WELD-2")}, {"TFD_0009.tfd", Record("")}});
    CUSBSaveOpen& save = Run(0);
    // Picking a row puts its name, without the comment, into the edit and selects it; OnOk returns
    // that name with the lower-case type appended.
    save.List()->setCurrentRow(0);
    EXPECT_EQ(save.NameEdit()->text(), QStringLiteral("TFD_0003"));
    EXPECT_EQ(save.NameEdit()->selectedText(), QStringLiteral("TFD_0003"));
    save.OnOk();
    EXPECT_EQ(save.result(), IDOK);
    EXPECT_EQ(save.FileName(), QStringLiteral("TFD_0003.tfd"));

    // In open mode the name cannot be typed and starts at the first entry.
    CUSBSaveOpen& open = Run(1);
    EXPECT_EQ(open.NameEdit()->text(), QStringLiteral("TFD_0003"));
    EXPECT_TRUE(open.NameEdit()->isReadOnly());
    open.List()->setCurrentRow(1);
    EXPECT_EQ(open.NameEdit()->text(), QStringLiteral("TFD_0009"));
    open.OnOk();
    EXPECT_EQ(open.FileName(), QStringLiteral("TFD_0009.tfd"));
    open.reject();
    EXPECT_EQ(open.result(), IDCANCEL);
}

TEST_F(SaveOpenDialog, OpenModeWithoutRecordsOrWithoutAnAnsweringInstrument)
{
    Start({});
    EXPECT_EQ(Run(1).NameEdit()->text(), QString());
    EXPECT_TRUE(dialog->Entries().isEmpty());
    // Opening with no records still leaves OK enabled, with an empty name.
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    link.CloseDevice();

    // Listing fails quietly: no entries, and a save proposes the first number.
    Start({{"TFD_0001.tfd", Record("A")}});
    // The instrument no longer replies, so the list stays empty and the save proposes 0001
    // although a record exists.
    sim->AddFault({torvo::sim::SimFaultKind::NoReply, -1, -1, 0, 0, 0});
    EXPECT_TRUE(Run(0).Entries().isEmpty());
    EXPECT_EQ(dialog->NameEdit()->text(), QStringLiteral("TFD_0001"));
}

} // namespace
