#pragma once
// The loggers a page formats one after the other, with the layouts Init.ini gave them before.
// The chain stops at the first failure; Init.ini must then claim only the layouts that are really
// on the instrument, so the failed logger and those after it get their old layouts back.
#include "link/InitIniFile.h"

#include <cstdint>
#include <optional>
#include <vector>

class InstrumentFileService;

class LoggerFormatChain
{
  public:
    void Add(MeasuringFamily logger, uint8_t oldLayout) { m_steps.push_back({logger, oldLayout}); }
    bool Empty() const { return m_steps.empty(); }
    size_t Size() const { return m_steps.size(); }
    MeasuringFamily Logger(size_t i) const { return m_steps[i].logger; }

    // The logger whose format failed after `completed` formats succeeded; none when all did.
    std::optional<MeasuringFamily> Failed(int completed) const;
    // Puts the old layouts of the loggers not formatted back into Init.ini. 1 when Init.ini now
    // agrees with the instrument (nothing to restore, or written), 0 when it could not be written.
    int RestoreUnformatted(InstrumentFileService& files, int completed) const;

  private:
    struct Step {
        MeasuringFamily logger;
        uint8_t oldLayout;
    };
    std::vector<Step> m_steps;
};
