// The sensor-ID dialog against the simulated instrument of hardware variant 2.
#include "ui/PagesTestSupport.h"

#include "sim/SimFault.h"
#include "torvo/ui/pages/CSensorIDDlg.h"

#include <QLineEdit>

#include <limits>

namespace
{

using namespace pagetest;

class SensorId : public SimPageTest
{
  protected:
    // Variant 2 is used with the given stored sensor ID. The instrument is opened here because the
    // dialog reads the ID when it is built.
    void Start(uint8_t present)
    {
        torvo::sim::SimSettings s;
        s.hardwareVariant = 2;
        s.sensorId = present;
        StartInstrument(s);
        OpenInstrument();
    }
    void TearDown() override
    {
        // The device is closed before the base teardown releases the link.
        link.CloseDevice();
        SimPageTest::TearDown();
    }
};

TEST(SensorIdParse, DecimalPrefixWithoutOverflow)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // Leading blanks and a sign are accepted, digits are read up to the first non-digit, and no
    // digits gives 0. Results are clamped to the int32 range instead of wrapping: 4294967304 is
    // 2^32 + 8, which would wrap to 8, but it gives kMax.
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  \t8", 8},
        {"+119", 119},
        {"-8", -8},
        {"12ab", 12},
        {"0008", 8},
        {"4294967304", kMax},
        {"99999999999999999999999", kMax},
        {"-99999999999", kMin},
        {"2147483647", kMax},
        {"-2147483648", kMin},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(CSensorIDDlg::ParseId(text), value) << text;
}

TEST_F(SensorId, ShowsOnlyAValidPresentId)
{
    // Only a stored ID from 8 to 119 appears in the field; 7, 120 and 0 leave it empty.
    const std::pair<uint8_t, QString> cases[] = {{7, ""}, {120, ""}, {8, "8"}, {119, "119"}, {0, ""}};
    for (const auto& [present, shown] : cases) {
        Start(present);
        CSensorIDDlg dialog(*program.link.control);
        controls::ProvideEnvironment(dialog, &LoadedLanguage());
        EXPECT_EQ(dialog.IdField()->text(), shown) << int(present);
        link.CloseDevice();
        FreeLink();
    }
    // An instrument that does not answer leaves the field empty too.
    Start(50);
    // The fault is added before the dialog is built, so its read gets no reply.
    sim->AddFault({torvo::sim::SimFaultKind::NoReply, 'U', -1, 0, 1, 0});
    CSensorIDDlg dialog(*program.link.control);
    controls::ProvideEnvironment(dialog, &LoadedLanguage());
    EXPECT_EQ(dialog.IdField()->text(), QString());
}

TEST_F(SensorId, RefusesIdsOutsideTheRangeAndWritesValidOnesAfterYes)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // "4294967304" parses to kMax and not to 8, so it is refused like the other out-of-range
    // values.
    const Case cases[] = {{"7", false},          {"120", false}, {"", false},
                          {"4294967304", false}, {"8", true},    {"119", true}};
    for (const Case& c : cases) {
        Start(50);
        op.texts.clear();
        CSensorIDDlg dialog(*program.link.control);
        controls::ProvideEnvironment(dialog, &LoadedLanguage());
        dialog.IdField()->setText(c.text);
        // The Yes answer is queued for the confirmation. An invalid ID shows text 240 and never
        // reaches the question or the instrument; a valid one shows 236, is written and accepts
        // the dialog.
        op.answers = {QMessageBox::Yes};
        dialog.OnApply();
        if (!c.valid) {
            EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(240)}) << c.text;
            EXPECT_EQ(dialog.result(), 0) << c.text;
            EXPECT_EQ(sim->SensorId(), 50) << c.text;
        } else {
            EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(236)}) << c.text;
            EXPECT_EQ(dialog.result(), int(QDialog::Accepted)) << c.text;
            EXPECT_EQ(sim->SensorId(), std::atoi(c.text)) << c.text;
        }
        link.CloseDevice();
        FreeLink();
    }
}

TEST_F(SensorId, NoSendsNothingAndAFailedWriteIsSaidAndKeepsTheDialog)
{
    Start(50);
    CSensorIDDlg dialog(*program.link.control);
    controls::ProvideEnvironment(dialog, &LoadedLanguage());
    dialog.IdField()->setText("60");
    // Answering No writes nothing and keeps the dialog open with the typed text still in the
    // field.
    op.answers = {QMessageBox::No};
    dialog.OnApply();
    EXPECT_EQ(sim->SensorId(), 50);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.IdField()->text(), QStringLiteral("60"));

    op.texts.clear();
    // With the write getting no reply, the confirmation 236 is followed by failure text 234 and
    // the dialog stays open.
    sim->AddFault({torvo::sim::SimFaultKind::NoReply, 'T', -1, 0, 1, 0});
    op.answers = {QMessageBox::Yes};
    dialog.OnApply();
    EXPECT_EQ(op.texts, (std::vector<QString>{LoadedText(236), LoadedText(234)}));
    EXPECT_EQ(dialog.result(), 0);

    op.texts.clear();
    op.answers = {QMessageBox::Yes};
    // Applying once more after the failure writes 60 and accepts the dialog.
    dialog.OnApply();
    EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(236)});
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(sim->SensorId(), 60);
}

} // namespace
