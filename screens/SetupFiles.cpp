#include "screens/SetupFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setupfiles
{

namespace
{

// By family, then standard and second edition.
constexpr FileKind kKinds[3][2] = {
    {{"tfd", "TFD_", 120}, {"rfd", "RFD_", 120}},
    {{"tth", "TTH_", 171}, {"rth", "RTH_", 171}},
    {{"tcr", "TCR_", 170}, {"rcr", "RCR_", 170}},
};

} // namespace

const FileKind& KindFor(MeasuringFamily family, bool extended)
{
    return kKinds[FamilyNumber(family)][extended ? 1 : 0];
}

std::string Filter(std::string_view description, const FileKind& kind)
{
    std::string filter(description);
    filter += " (*.";
    filter += kind.extension;
    filter += ")|*.";
    filter += kind.extension;
    filter += "||";
    return filter;
}

std::string MakeNextFileName(const std::string& folder, std::string_view prefix, std::string_view extension)
{
    const int digits = prefix.size() < 8 ? int(8 - prefix.size()) : 1;
    int limit = 1;
    for (int i = 0; i < digits && limit < 100000000; ++i)
        limit *= 10;
    for (int n = 1; n < limit; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%0*d", digits, n);
        std::string name(prefix);
        name += number;
        name += ".";
        name += extension;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(folder) / name, ec) && !ec)
            return name;
    }
    return {};
}

void RememberFolder(std::string& lastFolder, const std::string& chosenPath)
{
    if (chosenPath.rfind("\\\\", 0) == 0 || chosenPath.rfind("//", 0) == 0)
        return;
    const std::filesystem::path folder = std::filesystem::path(chosenPath).parent_path();
    if (!folder.empty())
        lastFolder = folder.string();
}

int ReadSetupFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kCannotOpen;
    // One byte more than a record tells a larger file without reading all of it.
    std::vector<uint8_t> data(kRecordBytes + 1);
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    if (in.bad())
        return kCannotOpen;
    data.resize(size_t(in.gcount()));
    if (data.size() > kRecordBytes)
        return kTooLarge;
    if (data.size() < kMinRecordBytes)
        return kTooShort;
    bytes = std::move(data);
    return kRead;
}

int WriteSetupFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return 0;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else
            ok = false;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // The new file gets the permissions a plain create would have given it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::chmod(temp.c_str(), 0666 & ~mask) == 0;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok)
        std::filesystem::remove(temp, ec);
    return ok ? 1 : 0;
}

} // namespace setupfiles
