#pragma once
// A page break, optionally switching the orientation: 0 keep, 1 portrait, any other value landscape.
#include "report/CPrintObject.h"

#include <memory>

namespace torvo
{

class CNewPage : public CPrintObject
{
  public:
    explicit CNewPage(int orientation = 0) : m_orientation(orientation) {}

    void SetOrientation(int orientation) override { m_orientation = orientation; }
    int GetOrientation() const override { return m_orientation; }
    int IsPageBreak() const override { return 1; }

  private:
    int m_orientation = 0;
};

// A page break that layout inserts: born laid out, keeping the orientation.
std::unique_ptr<CNewPage> MakeLaidOutPageBreak();

} // namespace torvo
