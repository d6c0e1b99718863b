/*
 * Reports which logger a format chain stopped at and, for a chain cut short, writes back
 * Init.ini's old layouts from that logger on.
 */
#include "link/LoggerFormatChain.h"

#include <algorithm>

std::optional<MeasuringFamily> LoggerFormatChain::Failed(int completed) const
{
    if (completed < 0 || size_t(completed) >= m_steps.size())
        return std::nullopt;
    return m_steps[size_t(completed)].logger;
}

int LoggerFormatChain::RestoreUnformatted(InstrumentFileService& files, int completed) const
{
    // A count outside the chain, including a finished chain, leaves Init.ini untouched and returns
    // 1.
    if (!Failed(completed))
        return 1;
    InitIniFile ini;
    if (!ini.Read(files))
        return 0;
    // For example, completed 1 of 3 steps restores the layouts of steps 1 and 2.
    for (size_t i = size_t(std::max(completed, 0)); i < m_steps.size(); ++i)
        ini.SetLayout(m_steps[i].logger, m_steps[i].oldLayout);
    return ini.Write(files);
}
