/*
 * Builds a ZIP archive entirely in memory with libzip and returns its bytes, giving each member
 * Unix external attributes as a Unix archiver would.
 */
#pragma once
// ZIP archives made in code, as a Unix archiver writes them.
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace setup_test
{

struct Member {
    std::string name;
    std::string bytes;
    uint32_t mode = 0100644; // Unix type and permission bits
};

inline std::vector<uint8_t> MakeArchive(const std::vector<Member>& members)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The extra reference keeps the buffer source alive after zip_close releases the archive's
    // own, so the written bytes can still be read back.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const Member& m : members) {
        zip_source_t* data = zip_source_buffer(archive, m.bytes.data(), m.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, m.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        // ZIP keeps the Unix st_mode in the upper 16 bits of the external attributes: the default
        // 0100644 is 0x81A4 and is stored as 0x81A40000.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         m.mode << 16);
    }
    zip_close(archive);
    // zip_close has written the whole archive into the buffer; reopening it, measuring it with
    // seek and tell, and reading from the start copies it out.
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

} // namespace setup_test
