/*
 * Checks that ParamCatalogue::DefineAll fills the 53-slot parameter array consistently for every
 * mix of unit system, instrument family, R family, hardware variant and classic layout. It also
 * pins the values that depend on those conditions: range limits taken from the default velocity,
 * the pulser branches, the parameters the classic layout swaps, unit texts and the start state of
 * the curve offsets. Define, Make and Describe build a fresh array, turn small numbers into
 * Conditions, and label each case for SCOPED_TRACE. A last test checks that the catalogue's rows
 * cover every ParamId except Undefined49.
 */
#include "ModelFakes.h"

#include "model/ModelServices.h"
#include "model/ParamCatalogue.h"
#include "model/ParamId.h"

#include <array>
#include <memory>

using namespace modeltest;
using ParamCatalogue::Conditions;

namespace
{

using Params = ParamArray;

// Returns a newly allocated array for each call, so no case sees values left over from another;
// the caller owns it.
std::unique_ptr<Params> Define(const ModelServices& services, const Conditions& c)
{
    auto params = std::make_unique<Params>();
    ParamCatalogue::DefineAll(*params, c, services);
    return params;
}

// Units take the flag 0 or 1 and the model takes a family number; every caller here passes 0, 1 or
// 2, and value() is read without a check.
Conditions Make(int units, int model, bool rFamily = false, bool v2 = false, bool v3 = false,
                bool classic = false)
{
    Conditions c;
    c.units = UnitSystemFromFlag(units);
    c.model = FamilyFromNumber(model).value();
    c.rFamily = rFamily;
    c.variant2 = v2;
    c.variant3 = v3;
    c.classic = classic;
    return c;
}

// Reverses Make's conversions so a trace shows the same numbers a case was built from; bools print
// as 0 or 1.
std::string Describe(const Conditions& c)
{
    return "units " + std::to_string(UnitSystemFlag(c.units)) + " model " +
           std::to_string(FamilyNumber(c.model)) + " R " + std::to_string(c.rFamily) + " v2 " +
           std::to_string(c.variant2) + " v3 " + std::to_string(c.variant3) + " classic " +
           std::to_string(c.classic);
}

TEST_F(ModelTest, CatalogueInvariantsHoldEverywhere)
{
    int combinations = 0;
    // Two unit systems × three families × R on or off × three variants × classic on or off gives
    // 72 combinations, counted at the end.
    for (int units : {0, 1})
        for (int model : {0, 1, 2})
            for (bool r : {false, true})
                for (int variant : {0, 2, 3})
                    for (bool classic : {false, true}) {
                        const Conditions c = Make(units, model, r, variant == 2, variant == 3, classic);
                        SCOPED_TRACE(Describe(c));
                        auto params = Define(services, c);
                        ++combinations;
                        for (int n = 0; n < 53; ++n) {
                            SCOPED_TRACE("parameter " + std::to_string(n));
                            CKamselParam& p = (*params)[static_cast<size_t>(n)];
                            // Slot 49 is never defined, and slots 47 and 48 exist only in the
                            // classic layout.
                            const bool absent = n == 49 || (!classic && (n == 47 || n == 48));
                            if (absent) {
                                EXPECT_EQ(p.GetKind(), CKamselParam::kUndefined);
                                EXPECT_FLOAT_EQ(p.GetValue(), 0);
                                continue;
                            }
                            // ASSERT leaves the test on the first undefined slot, so later getters
                            // never read one.
                            ASSERT_NE(p.GetKind(), CKamselParam::kUndefined);
                            EXPECT_EQ(p.GetNumber(), n);
                            EXPECT_FALSE(p.GetKey().empty());
                            EXPECT_FALSE(p.GetNameText().empty()) << "name text " << p.GetNameTextId();
                            // The default must lie within [min, max], and a freshly defined
                            // parameter must hold its default.
                            EXPECT_LE(p.GetMin(), p.GetDefaultValue());
                            EXPECT_LE(p.GetDefaultValue(), p.GetMax());
                            EXPECT_FLOAT_EQ(p.GetValue(), p.GetDefaultValue());
                            // Only slot 8, the one whose limits the range test reads, carries a
                            // second range.
                            EXPECT_EQ(p.HasSecondRange() != 0, n == 8);
                            // PRF, Gain, Filter, Reject and AutoDelay send every change themselves.
                            EXPECT_EQ(p.IsSending() != 0, n == 3 || n == 4 || n == 6 || n == 10 || n == 35);
                            // Lists wrap and need a text for each step. Any other kind must not
                            // wrap, must keep its step index in [0, step count) and must render a
                            // display text.
                            if (p.GetKind() == CKamselParam::kList) {
                                EXPECT_TRUE(p.Wraps());
                                EXPECT_GT(p.GetStepCount(), 0);
                                for (int i = 0; i < p.GetStepCount(); ++i)
                                    EXPECT_FALSE(p.GetItemText(i)->empty()) << "item " << i;
                            } else {
                                EXPECT_FALSE(p.Wraps());
                                EXPECT_GE(p.GetStepIndex(), 0);
                                EXPECT_LT(p.GetStepIndex(), p.GetStepCount());
                                EXPECT_FALSE(p.GetDisplayText().empty());
                            }
                        }
                    }
    // Guards against a loop silently running fewer cases than 2×3×2×3×2.
    EXPECT_EQ(combinations, 72);
}

TEST_F(ModelTest, RangeLimitsFollowTheVelocityDefault)
{
    struct Case {
        int units, model;
        float velocity, min, max;
    };
    const Case cases[] = {
        {0, 0, 3255, 0.5f, 11393}, // 3.5 x 3255 = 11392.5 rounds up at no decimals
        {0, 1, 5950, 0.7f, 20000},      {0, 2, 5950, 0.7f, 20000},
        {1, 0, 128.1f, 0.02f, 448.35f}, {1, 1, 234.2f, 0.029f, 787.4f},
    };
    for (const Case& c : cases) {
        auto params = Define(services, Make(c.units, c.model));
        SCOPED_TRACE(Describe(Make(c.units, c.model)));
        EXPECT_FLOAT_EQ((*params)[7].GetValue(), c.velocity);
        EXPECT_FLOAT_EQ((*params)[8].GetMin(), c.min);
        EXPECT_FLOAT_EQ((*params)[8].GetMax(), c.max);
    }
    // APIK reaches as far as the gate width does.
    EXPECT_FLOAT_EQ(Define(services, Make(0, 0))->at(36).GetMax(), 7500);
    // 7500 / 25.4 = 295.28, shown as 295.3.
    EXPECT_FLOAT_EQ(Define(services, Make(1, 0))->at(36).GetMax(), 295.3f);
}

// Slot 2's maximum and step choice depend on family, R and variant. Slot 3, the PRF, tops out at
// 200 on either hardware variant and at 2000 otherwise.
TEST_F(ModelTest, PulserBranchesOnInstrument)
{
    struct Case {
        int model;
        bool r, v2, v3;
        float maxWidth;
        bool stepChoice;
    };
    const Case cases[] = {
        {0, true, false, false, 10000, true}, {0, false, false, false, 600, false},
        {0, true, true, false, 300, true},    {0, false, false, true, 300, false},
        {1, true, false, false, 150, false},  {2, false, false, false, 150, false},
    };
    for (const Case& c : cases) {
        const Conditions cond = Make(0, c.model, c.r, c.v2, c.v3);
        SCOPED_TRACE(Describe(cond));
        auto params = Define(services, cond);
        EXPECT_FLOAT_EQ((*params)[2].GetMax(), c.maxWidth);
        EXPECT_EQ((*params)[2].HasStepChoice() != 0, c.stepChoice);
        EXPECT_FLOAT_EQ((*params)[3].GetMax(), c.v2 || c.v3 ? 200 : 2000);
    }

    // Variant 2 offers only the SINGLE item in slot 5, where plain family 0 offers two.
    auto variant2 = Define(services, Make(0, 0, false, true));
    EXPECT_EQ((*variant2)[5].GetStepCount(), 1);
    EXPECT_EQ(Utf8(*(*variant2)[5].GetItemText(0)), "SINGLE");
    EXPECT_EQ(Define(services, Make(0, 0))->at(5).GetStepCount(), 2);
    EXPECT_FLOAT_EQ(Define(services, Make(0, 2))->at(5).GetValue(), 1); // corrosion starts in DUAL

    // The R family swaps slot 6's item 4, and family 1 starts slot 6 at item 0 with R and at item
    // 4 without.
    EXPECT_EQ(Utf8(*Define(services, Make(0, 0, true))->at(6).GetItemText(4)), "0.03-1 MHz");
    EXPECT_EQ(Utf8(*Define(services, Make(0, 0, false))->at(6).GetItemText(4)), "0.5-25 MHz");
    EXPECT_FLOAT_EQ(Define(services, Make(0, 1, true))->at(6).GetValue(), 0);
    EXPECT_FLOAT_EQ(Define(services, Make(0, 1, false))->at(6).GetValue(), 4);
}

// Without the classic layout, slot 47 is undefined and point entry (29) is offered instead of the
// DAC mode (30). The classic layout defines 47 and 48, enables 30 instead of 29, and renames the
// alarm parameters 22 and 23.
TEST_F(ModelTest, ClassicLayoutSwapsAlarmAndDacParameters)
{
    auto main = Define(services, Make(0, 0, false, false, false, false));
    EXPECT_FLOAT_EQ((*main)[47].GetValue(), 0);
    EXPECT_EQ((*main)[47].GetKind(), CKamselParam::kUndefined);
    EXPECT_FALSE((*main)[30].GetFlags() & CKamselParam::kEnabled);
    EXPECT_TRUE((*main)[29].GetFlags() & CKamselParam::kEnabled);
    EXPECT_EQ(Utf8((*main)[22].GetNameText()), "Alarm A");

    auto classic = Define(services, Make(0, 0, false, false, false, true));
    EXPECT_EQ((*classic)[47].GetKind(), CKamselParam::kList);
    EXPECT_EQ(Utf8(*(*classic)[48].GetItemText(2)), "Negative");
    EXPECT_TRUE((*classic)[30].GetFlags() & CKamselParam::kEnabled);
    EXPECT_FALSE((*classic)[29].GetFlags() & CKamselParam::kEnabled);
    EXPECT_EQ(Utf8((*classic)[22].GetNameText()), "Alarm Switch");
    EXPECT_EQ(Utf8((*classic)[23].GetNameText()), "Alarm Logic");
}

TEST_F(ModelTest, FamilyAndUnitBranches)
{
    // In family 1, slot 28's range collapses to 0..0 and slot 32 tops out at 5.
    auto thickness = Define(services, Make(0, 1));
    EXPECT_FLOAT_EQ((*thickness)[28].GetMin(), 0);
    EXPECT_FLOAT_EQ((*thickness)[28].GetMax(), 0);
    EXPECT_FLOAT_EQ((*thickness)[32].GetMax(), 5);

    auto imperial = Define(services, Make(1, 0));
    EXPECT_EQ(Utf8((*imperial)[33].GetNameText()), "dB/in");
    EXPECT_EQ(Utf8((*imperial)[33].GetDisplayText()), "0"); // DBMM has no unit of its own
    // The default range of 100 mm reads as 100 / 25.4 = 3.937 in.
    EXPECT_EQ(Utf8((*imperial)[8].GetDisplayText()), "3.937 in");
    EXPECT_EQ(Utf8((*imperial)[7].GetDisplayText()), "128.1 in/ms");
    EXPECT_EQ(Utf8((*imperial)[36].GetUnitText()), " mm"); // APIK keeps its metric unit text
    EXPECT_EQ(Utf8(*Define(services, Make(0, 0))->at(26).GetItemText(18)), "\u0394VC(A)");
}

// Parameters 0, 1 and 31 start disabled at 0 and show a sign once positive. -14.5 reads as -14 dB,
// not -15.
TEST_F(ModelTest, CurveOffsetsShowSignedValuesAndStartDisabled)
{
    auto params = Define(services, Make(0, 0));
    for (int n : {0, 1, 31}) {
        CKamselParam& curve = (*params)[static_cast<size_t>(n)];
        EXPECT_FALSE(curve.GetFlags() & CKamselParam::kEnabled);
        EXPECT_EQ(Utf8(curve.GetDisplayText()), "0 dB");
        curve.SetEnabled(1);
        curve.SetValue(3);
        EXPECT_EQ(Utf8(curve.GetDisplayText()), "+3 dB");
        curve.SetValue(-14.5f);
        EXPECT_EQ(Utf8(curve.GetDisplayText()), "-14 dB");
    }
    // Parameters 26, 41 and 42 also start disabled.
    for (int n : {26, 41, 42})
        EXPECT_FALSE((*params)[static_cast<size_t>(n)].GetFlags() & CKamselParam::kEnabled);
}

} // namespace

// Marks each row's id in a table sized kParamIdCount, then requires every number to be marked
// except Undefined49.
TEST(ParamIdTest, EveryParameterButUndefined49HasARow)
{
    std::array<bool, kParamIdCount> defined{};
    for (const ParamCatalogue::Row& row : ParamCatalogue::Rows())
        defined[static_cast<size_t>(Number(row.id))] = true;
    for (int n = 0; n < kParamIdCount; ++n)
        EXPECT_EQ(defined[static_cast<size_t>(n)], n != Number(ParamId::Undefined49)) << "parameter " << n;
}
