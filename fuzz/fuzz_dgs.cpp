// The DGS catalogue: any bytes are refused or loaded without reading outside them, and a loaded
// catalogue lists its probes and computes curves for each without overflow. Every input is tried
// as it stands and with a probe count of 1, so that mutations reach the probe records.
#include "model/IDgsList.h"
#include "screens/CDGSData.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

class NullList : public IDgsList
{
  public:
    void Clear() override { count = 0; }
    void Add(const std::u16string&) override { ++count; }
    void Select(int index) override { selection = index; }
    int Selection() const override { return selection; }
    void SetDropHeight(int) override {}
    int count = 0;
    int selection = -1;
};

void Exercise(CDGSData& dgs)
{
    NullList probes, diameters;
    dgs.FillProbeCombo(&probes, &diameters);
    const int count = dgs.GetProbeCount();
    for (int p = 0; p < count && p < 8; ++p) {
        for (int k = 0; k < CDGSData::kSizes; k += 5) {
            probes.selection = p;
            diameters.selection = k;
            dgs.OnSelectionChanged();
            const int n = dgs.GetPointCount();
            if (n < 0 || n > CDGSData::kDistances)
                __builtin_trap();
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < n; ++i)
                    if (dgs.GetPoints(c)[i].amplitude < 2)
                        __builtin_trap(); // every drawn point stands at least at height 2
            (void)dgs.GetReflectorGainDb(1);
            (void)dgs.GetProbeDelay();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDGSData dgs(std::string("/nonexistent/dgs.bin"));
    if (dgs.LoadFromBytes(data, size))
        Exercise(dgs);
    if (size >= 1402) {
        std::vector<uint8_t> fixed(data, data + size);
        fixed[1400] = 1;
        fixed[1401] = 0;
        if (dgs.LoadFromBytes(fixed.data(), fixed.size()))
            Exercise(dgs);
    }
    return 0;
}
