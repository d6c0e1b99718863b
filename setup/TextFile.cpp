/*
 * Reads a whole file as raw bytes into a FileText, telling a missing file apart from one that
 * cannot be opened or read.
 */
#include "setup/TextFile.h"

#include "setup/SetupTexts.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace torvo::setup
{

FileText ReadWholeFile(const std::filesystem::path& path)
{
    FileText text;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        text.status = errno == ENOENT ? FileText::Missing : FileText::Failed;
        text.error = "cannot open \"" + path.string() + "\": " + SystemReason(errno);
        return text;
    }
    text.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A failed read gives no partial bytes: readers see Failed and an empty text.
    if (in.bad()) {
        text.status = FileText::Failed;
        text.error = "cannot read \"" + path.string() + "\"";
        text.bytes.clear();
    }
    return text;
}

} // namespace torvo::setup
