/*
 * Open appends to the log and takes its size from disk; Write turns the file over to path.1 before
 * a line that would pass the limit.
 */
#include "sim/SimExchangeLog.h"

#include <cstdio>
#include <filesystem>

namespace torvo::sim
{

bool SimExchangeLog::Open(const std::string& path, uint64_t limit)
{
    m_path = path;
    m_limit = limit;
    m_out.open(path, std::ios::app);
    if (!m_out)
        return false;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // A size that cannot be read counts as 0.
    m_size = ec ? 0 : size;
    return true;
}

void SimExchangeLog::Write(const std::string& line)
{
    if (!m_out.is_open())
        return;
    // Limit 100, size 95: a 4-character line needs 5 bytes and fits; 5 characters turn the file.
    // An empty file takes any line.
    if (m_limit > 0 && m_size > 0 && m_size + line.size() + 1 > m_limit) {
        m_out.close();
        // A log whose turn cannot be made is started afresh: it stays bounded either way.
        const std::string older = m_path + ".1";
        const bool turned = std::rename(m_path.c_str(), older.c_str()) == 0;
        m_out.open(m_path, turned ? std::ios::app : std::ios::trunc);
        m_size = 0;
        if (!m_out)
            return;
    }
    m_out << line << '\n';
    m_out.flush();
    m_size += line.size() + 1;
}

} // namespace torvo::sim
