/*
 * Makes a uniquely named folder under the system temporary directory when the object is built,
 * writes and reads whole files in it in binary mode, and deletes the whole tree when the object
 * goes.
 */
#include "tests/support/TempDir.h"

#include "platform/DeleteTree.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace torvo::test
{

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "torvo-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the template lives in a writable string and
    // becomes m_path only once a folder was made.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    DeleteTree(m_path, true);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& content) const
{
    const std::filesystem::path p = m_path / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

std::string TempDir::Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace torvo::test
