// The page manager's model store over the set-up model: the family set-up saved on leaving is the
// one that comes back on the next visit.
#include "model/CKamselModelStore.h"
#include "model/ModelServices.h"

#include <gtest/gtest.h>

namespace
{

std::vector<uint8_t> Visit(int family, const std::vector<uint8_t>* stored)
{
    ModelServices services;
    CKamselModelStore store(services);
    store.CreateModel(UnitSystem::Metric, FamilyFromNumber(family).value(), false);
    EXPECT_NE(store.CurrentModel(), nullptr);
    if (store.LoadingFlag())
        store.InitDefaults();
    store.SetLoadingFlag(false);
    if (stored)
        store.ApplyStoredSetup(*stored);
    auto record = store.BuildSetupRecord();
    store.DeleteModel();
    EXPECT_EQ(store.CurrentModel(), nullptr);
    return record;
}

class ModelStoreRoundTrip : public ::testing::TestWithParam<int>
{
};

TEST_P(ModelStoreRoundTrip, ASavedSetUpComesBackUnchanged)
{
    const auto first = Visit(GetParam(), nullptr);
    ASSERT_EQ(first.size(), 890u);
    const auto second = Visit(GetParam(), &first);
    ASSERT_EQ(second.size(), first.size());
    // Every stored value; the slots' limit and flag fields are the model's working state and may
    // tighten on loading (the DAC point count with gate A off, for one).
    for (size_t slot = 0; slot < 43; ++slot)
        for (size_t b = 0; b < 4; ++b)
            ASSERT_EQ(second[12 + 15 * slot + b], first[12 + 15 * slot + b]) << "parameter " << slot;
    for (size_t i = 3 + 15 * 43; i < first.size(); ++i)
        ASSERT_EQ(second[i], first[i]) << "byte " << i;
    EXPECT_EQ(second[2], first[2]) << "units";
}

INSTANTIATE_TEST_SUITE_P(Families, ModelStoreRoundTrip, ::testing::Values(0, 1, 2));

} // namespace
