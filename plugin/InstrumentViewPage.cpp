/*
 * Builds the instrument view page of a record as four bands of "label = value" rows. Rows wraps
 * the record, the unit flag and the text source. It reads fields either raw (F) or rounded (R),
 * fetches texts by number and formats gate lengths in inches or millimetres. Each band has a left
 * and a right section, each with two columns of rows at fixed x positions. BuildInstrumentViewPage
 * builds the bands in order, and several rows depend on the display field 9 and the DAC field 41.
 */
#include "plugin/InstrumentViewPage.h"

#include "link/MeasuringFamily.h"
#include "model/DacMode.h"
#include "model/DisplayMode.h"
#include "model/ITextSource.h"
#include "platform/NumberFormat.h"

#include <optional>
#include <string_view>

namespace
{

// The x range of the section on each side of a band.
constexpr int kLeftSectionX = 10, kLeftSectionRightX = 125;
constexpr int kRightSectionX = 250, kRightSectionRightX = 375;

// The DAC mode field names the set-up's DACMode item, or this number for a DGS curve shown as the
// DAC curve, which no set-up holds.
constexpr int kDacFieldDgs = 4;

// Widens each char to one char16_t, which keeps ASCII text as it is.
std::u16string Ascii(std::string_view s)
{
    return std::u16string(s.begin(), s.end());
}

std::u16string Fixed(float value, int decimals)
{
    return Ascii(torvo::FormatFixed(value, decimals));
}

// 12.50 -> 12.5, 12.0 -> 12.
std::u16string Trimmed(std::u16string s)
{
    // A string without a point is left alone, so "120" keeps its zeros.
    if (s.find(u'.') == std::u16string::npos)
        return s;
    while (!s.empty() && s.back() == u'0')
        s.pop_back();
    if (!s.empty() && s.back() == u'.')
        s.pop_back();
    return s;
}

class Rows
{
  public:
    Rows(const InstrumentViewRecord& r, bool imperial, const ITextSource& t)
        : m_r(r), m_imperial(imperial), m_t(t)
    {
    }

    std::u16string T(int n) const { return m_t.GetText(n); }
    float F(size_t n) const { return m_r.Field(n); }
    // Switches and codes are compared after RoundToInt32, so a stored 0.9999 counts as 1.
    int R(size_t n) const { return torvo::RoundToInt32(m_r.Field(n)); }
    DisplayMode Display() const { return DisplayModeFromNumber(R(9)); }
    // Curves 1 to 3 are drawn beside a DAC or DGS curve, never in the RF display.
    bool OffsetCurvesShown() const
    {
        // An empty optional from DacModeFromNumber compares unequal to Dac. For example, field 41
        // = 4 (the DGS number) with a non-RF display shows the curves.
        return (DacModeFromNumber(R(41)) == DacMode::Dac || R(41) == kDacFieldDgs) &&
               Display() != DisplayMode::Rf;
    }
    std::u16string Row(int label, const std::u16string& value) const { return T(label) + u" = " + value; }
    std::u16string OnOff(bool on) const { return T(on ? kOn : kOff); }
    // A gate position: inches with two decimals, millimetres with one.
    std::u16string Length(size_t n) const
    {
        // An imperial 1.234 gives "1.23" followed by the text kIn.
        return m_imperial ? Fixed(F(n), 2) + u" " + T(kIn) : Fixed(F(n), 1) + u" " + T(kMm);
    }
    std::u16string Curve(size_t n) const
    {
        const int c = R(n);
        // A zero offset, or curves that are not shown, gives the off text. A positive offset gets
        // an explicit sign: 3 gives "+3" and -2 gives "-2", each followed by the kDb text.
        if (!OffsetCurvesShown() || c == 0)
            return T(kOff);
        return Ascii(c > 0 ? "+" : "") + Ascii(std::to_string(c)) + u" " + T(kDb);
    }

    // A gate's section: labels and fields of its switch, threshold, start and width.
    void Gate(InstrumentViewSection& gate, const std::array<int, 4>& labels,
              const std::array<size_t, 4>& fields) const
    {
        // Labels and fields pair by position. Entry 0 is the switch (nonzero means on), entry 1
        // the threshold in percent without decimals, and entries 2 and 3 are lengths in the right
        // column.
        gate.left.push_back(Row(labels[0], OnOff(R(fields[0]) != 0)));
        gate.left.push_back(Row(labels[1], Fixed(F(fields[1]), 0) + u" %"));
        gate.right.push_back(Row(labels[2], Length(fields[2])));
        gate.right.push_back(Row(labels[3], Length(fields[3])));
    }

    InstrumentViewBand Band1() const;
    InstrumentViewBand Band2() const;
    InstrumentViewBand Band3() const;
    InstrumentViewBand Band4() const;

    static constexpr int kMm = 9, kMs = 10, kUs = 12, kDb = 13, kIn = 14, kInMs = 16, kHz = 17, kMhz = 18;
    static constexpr int kNs = 43, kOn = 53, kOff = 54;

  private:
    const InstrumentViewRecord& m_r;
    bool m_imperial;
    const ITextSource& m_t;
};

InstrumentViewSection Section(std::u16string title, bool leftOfBand)
{
    InstrumentViewSection s;
    // The title gets a colon; leftOfBand picks the x range of the section.
    s.title = std::move(title) + u":";
    s.leftX = leftOfBand ? kLeftSectionX : kRightSectionX;
    s.rightX = leftOfBand ? kLeftSectionRightX : kRightSectionRightX;
    return s;
}

InstrumentViewBand Rows::Band1() const
{
    InstrumentViewBand b{Section(T(75), true), Section(T(76), false)};
    auto& basics = b.first;
    // One decimal, then trimmed: a stored 20.0 gives "20".
    basics.left.push_back(Row(22, Trimmed(Fixed(F(1), 1)) + u" " + T(kDb)));
    // The RF display has no reject.
    basics.left.push_back(Row(27, (Display() == DisplayMode::Rf ? u"0" : Fixed(F(10), 0)) + u" %"));
    basics.left.push_back(
        Row(24, m_imperial ? Trimmed(Fixed(F(4), 1)) + u" " + T(kInMs) : Fixed(F(4), 0) + u" " + T(kMs)));
    const float range = F(12);
    // Imperial values below 4 get 3 decimals, others 2; metric values below 100 get 1, others 0.
    // So 250 gives "250" and 50 gives "50.0", trimmed to "50".
    const int rangeDecimals = m_imperial ? (range < 4 ? 3 : 2) : (range < 100 ? 1 : 0);
    basics.right.push_back(Row(25, Trimmed(Fixed(range, rangeDecimals)) + u" " + T(m_imperial ? kIn : kMm)));
    basics.right.push_back(Row(26, Trimmed(Fixed(F(11), 2)) + u" " + T(kUs)));

    auto& pulser = b.second;
    pulser.left.push_back(Row(129, T(R(3) == 0 ? 45 : 46)));
    pulser.left.push_back(Row(21, Fixed(F(7), 0) + u" " + T(kHz)));
    pulser.left.push_back(Row(135, T(R(48) == 0 ? 136 : 137)));
    pulser.right.push_back(Row(20, Fixed(F(6), 0) + u" " + T(kNs)));
    // Field 36 packs the firing level (tens) and the alarm A switch (units).
    const int firingLevel = R(36) / 10;
    if (firingLevel > 0)
        pulser.right.push_back(Row(44, Ascii(std::to_string(firingLevel))));
    return b;
}

InstrumentViewBand Rows::Band2() const
{
    InstrumentViewBand b{Section(T(63), true), Section(T(77), false)};
    Gate(b.first, {195, 196, 140, 138}, {13, 20, 24, 25});

    auto& receiver = b.second;
    const int filter = R(8);
    // Filter code 5 shows as off and adds no band row. Codes 0 to 4 pick a band text; any other
    // code gives an empty value.
    receiver.left.push_back(Row(23, OnOff(filter != 5)));
    if (filter != 5) {
        static constexpr const char16_t* kBands[] = {u"0.1-13 ", u"1-3 ", u"3-5 ", u"5-7 ", u"0.5-25 "};
        receiver.left.push_back(Row(194, filter >= 0 && filter <= 4 ? kBands[filter] + T(kMhz) : u""));
    }
    static constexpr int kRectification[] = {49, 58, 59, 52};
    const int display = R(9);
    // Display codes 0 to 3 pick a text; any other code gives an empty value.
    receiver.right.push_back(Row(130, display >= 0 && display <= 3 ? T(kRectification[display]) : u""));
    return b;
}

InstrumentViewBand Rows::Band3() const
{
    InstrumentViewBand b{Section(T(64), true), Section(T(78), false)};
    Gate(b.first, {198, 197, 141, 139}, {14, 21, 26, 27});

    auto& alarm = b.second;
    alarm.left.push_back(Row(195, OnOff(R(36) % 10 != 0)));
    alarm.left.push_back(Row(198, OnOff(R(39) != 0)));
    alarm.right.push_back(Row(200, T(R(37) == 0 ? 50 : 51)));
    alarm.right.push_back(Row(199, T(R(40) == 0 ? 50 : 51)));
    return b;
}

InstrumentViewBand Rows::Band4() const
{
    InstrumentViewBand b{Section(T(79) + u"/" + T(57), true), Section(T(80), false)};
    auto& curves = b.first;
    std::u16string dacMode;
    // A number that is neither a DacMode nor the DGS number leaves the value empty.
    if (const std::optional<DacMode> mode = DacModeFromNumber(R(41))) {
        switch (*mode) {
        case DacMode::Off:
            dacMode = T(kOff);
            break;
        case DacMode::Dac:
            dacMode = T(56);
            break;
        case DacMode::Tcg:
            dacMode = T(55);
            break;
        }
    } else if (R(41) == kDacFieldDgs) {
        dacMode = T(57);
    }
    curves.left.push_back(Row(39, dacMode));
    curves.left.push_back(Row(110, Curve(28)));
    curves.left.push_back(Row(112, Curve(30)));
    // The value of field 42 with no decimals, followed by a space.
    curves.right.push_back(Row(38, Fixed(F(42), 0) + u" "));
    curves.right.push_back(Row(111, Curve(29)));

    auto& measure = b.second;
    // Built once because the flaw and corrosion rows both use it.
    const std::u16string probeDelay = Row(28, Fixed(F(32), 2) + u" " + T(kUs));
    // The record's family field; a number that names no family adds no rows.
    const std::optional<MeasuringFamily> family = FamilyFromNumber(R(15));
    if (!family)
        return b;
    switch (*family) {
    case MeasuringFamily::FlawDetection: {
        // Modes 0 and 1 pick a text; any other mode gives an empty value.
        const int mode = R(45);
        measure.left.push_back(probeDelay);
        measure.left.push_back(Row(36, mode == 0 ? T(66) : mode == 1 ? T(65) : u""));
        measure.right.push_back(Row(37, Fixed(F(34), 0) + T(67)));
        break;
    }
    case MeasuringFamily::Thickness:
        // A field 16 value of 1 shows field 17 in the kUs text; any other value shows off.
        measure.left.push_back(Row(168, R(16) == 1 ? Fixed(F(17), 2) + u" " + T(kUs) : T(kOff)));
        break;
    case MeasuringFamily::Corrosion:
        measure.left.push_back(Row(36, T(R(16) == 1 ? 170 : 171)));
        measure.left.push_back(probeDelay);
        break;
    }
    return b;
}

} // namespace

InstrumentViewPage BuildInstrumentViewPage(const InstrumentViewRecord& record, bool imperial,
                                           const ITextSource& texts)
{
    // The bands are built left to right, and each reads the record and texts through the
    // references held by rows.
    const Rows rows(record, imperial, texts);
    return {rows.Band1(), rows.Band2(), rows.Band3(), rows.Band4()};
}
