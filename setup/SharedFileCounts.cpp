/*
 * Keeps the use counts of shared files in a map by full path: Parse or ReadFile fill it all or
 * nothing, Add and Release change it, and Format writes it back sorted by path, with no zero
 * counts.
 */
#include "setup/SharedFileCounts.h"

#include "setup/TextFile.h"

namespace torvo::setup
{

SharedFileCountsResult SharedFileCounts::Parse(std::string_view bytes)
{
    m_counts.clear();
    std::map<std::string, uint32_t> read;
    SharedFileCountsResult result;
    ForEachLine(bytes, [&](std::string_view line, int number) {
        if (line.empty())
            return true;
        const LineRefusal refuse{result, number};
        const size_t tab = line.find('\t');
        // At most nine digits, so the largest count, 999999999, fits in 32 bits without overflow.
        if (tab == std::string_view::npos || tab == 0 || tab > 9)
            return refuse("expected a count, a tab and a path");
        uint32_t count = 0;
        for (char c : line.substr(0, tab)) {
            if (c < '0' || c > '9')
                return refuse("the count is not a number");
            count = count * 10 + static_cast<uint32_t>(c - '0');
        }
        const std::string path(line.substr(tab + 1));
        if (path.empty() || path.front() != '/')
            return refuse("the path is not a full path");
        // A tab or carriage return is a control character too, so a CRLF line is refused.
        for (unsigned char c : path)
            if (c < 0x20 || c == 0x7F)
                return refuse("control character in the path");
        // A zero count is dropped; a repeated path keeps its last count.
        if (count > 0)
            read[path] = count;
        return true;
    });
    if (result.ok)
        m_counts = std::move(read);
    return result;
}

SharedFileCountsResult SharedFileCounts::ReadFile(const std::string& path)
{
    m_counts.clear();
    const FileText text = ReadWholeFile(path);
    if (text.status == FileText::Failed)
        return {false, 0, text.error};
    return Parse(text.bytes);
}

std::string SharedFileCounts::Format() const
{
    std::string out;
    for (const auto& [path, count] : m_counts)
        out += std::to_string(count) + "\t" + path + "\n";
    return out;
}

uint32_t SharedFileCounts::Add(const std::string& path, bool existed)
{
    uint32_t& count = m_counts[path];
    // A path not yet listed starts at 0; an existing file goes up by one, capped at Parse's nine
    // digits; a new file restarts at 1, so a stale 5 becomes 1.
    count = existed && count < 999999999u ? count + 1 : existed ? count : 1;
    return count;
}

uint32_t SharedFileCounts::Release(const std::string& path)
{
    const auto it = m_counts.find(path);
    if (it == m_counts.end() || it->second <= 1) {
        if (it != m_counts.end())
            m_counts.erase(it);
        return 0;
    }
    return --it->second;
}

uint32_t SharedFileCounts::Count(const std::string& path) const
{
    const auto it = m_counts.find(path);
    return it == m_counts.end() ? 0 : it->second;
}

} // namespace torvo::setup
