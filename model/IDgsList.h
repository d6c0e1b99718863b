#pragma once
// One of the two drop-down lists of the DGS set-up (probes, reflector diameters) as the DGS data
// fills and reads it. The screens own the real lists; the DGS data only holds a reference.
#include <string>

class IDgsList
{
  public:
    virtual ~IDgsList() = default;
    virtual void Clear() = 0;
    virtual void Add(const std::u16string& text) = 0;
    virtual void Select(int index) = 0;
    // The selected entry, -1 when none is selected.
    virtual int Selection() const = 0;
    // Height of the dropped-down list in list items.
    virtual void SetDropHeight(int items) = 0;
};
