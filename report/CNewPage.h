#pragma once
// A page break, optionally switching the orientation: 0 keep, 1 portrait, any other value landscape.
#include "report/CPrintObject.h"

namespace torvo
{

class CNewPage : public CPrintObject
{
  public:
    explicit CNewPage(int orientation = 0) : orientation_(orientation) {}

    void SetOrientation(int orientation) override { orientation_ = orientation; }
    int GetOrientation() const override { return orientation_; }
    int IsPageBreak() const override { return 1; }

  private:
    int orientation_ = 0;
};

// A page break that layout inserts: born laid out, keeping the orientation.
CNewPage* MakeLaidOutPageBreak();

} // namespace torvo
