#pragma once
// The measured values of flaw detection, numbered as the items of MeasValue: the gate each one
// reads, what it measures, the unit of its value, its caption (a fixed text, or a language text)
// and its result slot in the remote A-scan frame. The list is written once; the enum, the rows and
// the counts all come from it. Items with a slot are the readout grid's values (after OFF, in
// order); an item without one exists only in the single readout.
#include <cstddef>
#include <cstdint>
#include <iterator>

enum class MeasGate : uint8_t {
    kNone,
    kA,
    kB,
    kBoth, // from gate A to gate B
};

enum class MeasKind : uint8_t {
    kNothing,
    kTime,            // time of flight, or from A's measuring point to B's
    kSoundPath,       // or its difference
    kDepth,           // angle beam, or its difference
    kSurfaceDistance, // angle beam, or its difference
    kHeightDb,        // echo height over the gate threshold, or B's over A's
    kHeight,          // echo height in percent of the screen
    kOverCurve,       // echo height over the DAC curve
    kWeldRating,      // weld indication rating from gate A's echo
};

enum class MeasUnit : uint8_t {
    kNone,
    kTime,      // µs
    kLength,    // the readout format's length unit
    kDb,        // dB
    kPercent,   // %
    kAwsRating, // dB, without a unit text
};

inline constexpr int kNoSlot = -1;

// X(name, gate, kind, unit, caption, caption's language text (0: the fixed text), remote slot)
#define TORVO_MEAS_ITEMS(X)                                                                                  \
    X(Off, kNone, kNothing, kNone, u"", 55, kNoSlot)                                                         \
    X(TA, kA, kTime, kTime, u"T(A)", 0, 0)                                                                   \
    X(sA, kA, kSoundPath, kLength, u"s(A)", 0, 1)                                                            \
    X(tA, kA, kDepth, kLength, u"t(A)", 0, 2)                                                                \
    X(aA, kA, kSurfaceDistance, kLength, u"a(A)", 0, 3)                                                      \
    X(VA, kA, kHeightDb, kDb, u"V(A)", 0, 4)                                                                 \
    X(HA, kA, kHeight, kPercent, u"H(A)", 0, 5)                                                              \
    X(TB, kB, kTime, kTime, u"T(B)", 0, 6)                                                                   \
    X(sB, kB, kSoundPath, kLength, u"s(B)", 0, 7)                                                            \
    X(tB, kB, kDepth, kLength, u"t(B)", 0, 8)                                                                \
    X(aB, kB, kSurfaceDistance, kLength, u"a(B)", 0, 9)                                                      \
    X(VB, kB, kHeightDb, kDb, u"V(B)", 0, 10)                                                                \
    X(HB, kB, kHeight, kPercent, u"H(B)", 0, 11)                                                             \
    X(dT, kBoth, kTime, kTime, u"\u0394T", 0, 12)                                                            \
    X(ds, kBoth, kSoundPath, kLength, u"\u0394s", 0, 13)                                                     \
    X(dt, kBoth, kDepth, kLength, u"\u0394t", 0, 14)                                                         \
    X(da, kBoth, kSurfaceDistance, kLength, u"\u0394a", 0, 15)                                               \
    X(dV, kBoth, kHeightDb, kDb, u"\u0394V", 0, 16)                                                          \
    X(dVCA, kA, kOverCurve, kDb, u"\u0394VC(A)", 0, 17)                                                      \
    X(dVCB, kB, kOverCurve, kDb, u"\u0394VC(B)", 0, 18)                                                      \
    X(AWS, kA, kWeldRating, kAwsRating, u"AWS", 0, kNoSlot)

enum class MeasItemId : int {
#define TORVO_MEAS_ITEM_ENUM(name, gate, kind, unit, caption, text, slot) name,
    TORVO_MEAS_ITEMS(TORVO_MEAS_ITEM_ENUM)
#undef TORVO_MEAS_ITEM_ENUM
};

struct MeasItemRow {
    MeasGate gate;
    MeasKind kind;
    MeasUnit unit;
    const char16_t* caption;
    int captionText;
    int slot;
};

inline constexpr MeasItemRow kMeasItems[] = {
#define TORVO_MEAS_ITEM_ROW(name, gate, kind, unit, caption, text, slot)                                     \
    {MeasGate::gate, MeasKind::kind, MeasUnit::unit, caption, text, slot},
    TORVO_MEAS_ITEMS(TORVO_MEAS_ITEM_ROW)
#undef TORVO_MEAS_ITEM_ROW
};

// Every item, OFF included.
inline constexpr int kMeasItemCount = static_cast<int>(std::size(kMeasItems));

constexpr int MeasItemNumber(MeasItemId id)
{
    return static_cast<int>(id);
}

constexpr const MeasItemRow& MeasItemOf(int item)
{
    return kMeasItems[static_cast<size_t>(item)];
}

namespace meas_items_detail
{
constexpr int CountSlots()
{
    int n = 0;
    for (const MeasItemRow& row : kMeasItems)
        n += row.slot != kNoSlot ? 1 : 0;
    return n;
}

// The grid's values are OFF and then the items with a slot, slot j for item j + 1, before any
// item of the single readout alone.
constexpr bool GridComesFirst(int gridCount)
{
    for (int i = 0; i < kMeasItemCount; ++i) {
        const int slot = kMeasItems[static_cast<size_t>(i)].slot;
        const bool inGrid = i > 0 && i < gridCount;
        if (inGrid ? slot != i - 1 : slot != kNoSlot)
            return false;
    }
    return true;
}
} // namespace meas_items_detail

// The values the readout grid holds: OFF and every item with a slot.
inline constexpr int kMeasValueCount = 1 + meas_items_detail::CountSlots();

static_assert(MeasItemNumber(MeasItemId::Off) == 0 && MeasItemOf(0).kind == MeasKind::kNothing,
              "item 0 is OFF");
static_assert(meas_items_detail::GridComesFirst(kMeasValueCount),
              "the grid's items come first, slot j for item j + 1; the single readout's after them");
static_assert(kMeasItemCount <= 32, "MeasValue's mask has a bit per item");
