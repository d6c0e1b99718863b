#pragma once
// The loggers a page formats one after the other, with the layouts Init.ini gave them before. The
// chain stops at the first failure; the change the formats belong to (MultiFileChange) formats the
// rest when it is completed.
#include "link/MeasuringFamily.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class LoggerFormatChain
{
  public:
    void Add(MeasuringFamily logger, uint8_t oldLayout) { m_steps.push_back({logger, oldLayout}); }
    bool Empty() const { return m_steps.empty(); }
    size_t Size() const { return m_steps.size(); }
    MeasuringFamily Logger(size_t i) const { return m_steps[i].logger; }

  private:
    struct Step {
        MeasuringFamily logger;
        uint8_t oldLayout;
    };
    std::vector<Step> m_steps;
};
