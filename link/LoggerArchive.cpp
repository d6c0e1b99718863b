/*
 * Writes the logger archives with libzip and moves finished files into place. Each listed file is
 * added under its base name, deflated at level 5 and encrypted with traditional PKWARE under the
 * kind's password. That password comes from the settings store, or the kind's default, converted
 * to the ANSI code page. Any failure discards the archive and removes its path.
 */
#include "link/LoggerArchive.h"

#include "link/RecordTypes.h"
#include "platform/Cp1252.h"
#include "platform/ISettingsStore.h"
#include "platform/ReplacingFile.h"

#include <zip.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr int kCompressionLevel = 5;

// A null archive, or one with no error text, gives the fixed message.
std::string ZipError(zip_t* archive)
{
    const char* text = archive ? zip_strerror(archive) : nullptr;
    return text ? text : "unknown archive error";
}
} // namespace

namespace LoggerArchive
{
const char* PasswordSettingName(MeasuringFamily kind)
{
    return kind == MeasuringFamily::Thickness ? "ThicknessArchivePassword" : "CorrosionArchivePassword";
}

std::string DefaultPassword(MeasuringFamily kind)
{
    return kind == MeasuringFamily::Thickness ? "kpv5830" : "mrx4972";
}

std::string Password(const torvo::ISettingsStore& store, MeasuringFamily kind)
{
    const std::optional<std::string> stored = store.GetString(kSettingsGroup, PasswordSettingName(kind));
    // A stored empty string counts as unset, so the kind's default applies.
    return torvo::Utf8ToCp1252(stored && !stored->empty() ? *stored : DefaultPassword(kind));
}

const char* Extension(MeasuringFamily kind)
{
    return records::LoggerArchiveType(kind).extension;
}

int Write(const std::string& archivePath, const std::vector<std::string>& files, const std::string& password,
          std::string* error)
{
    // Records the reason, removes whatever is at the archive path (ignoring any error from that),
    // and returns 0.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        std::error_code ignored;
        fs::remove(archivePath, ignored);
        return 0;
    };
    if (password.empty())
        return fail("no archive password is set");
    int code = 0;
    // With ZIP_TRUNCATE, an archive already at the path is replaced, not added to.
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        // With no archive to ask, the open's error code is turned into text through a temporary
        // error object.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        return fail("cannot create " + archivePath + ": " + why);
    }
    for (const std::string& file : files) {
        const std::string name = fs::path(file).filename().string();
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        if (!source) {
            const std::string why = ZipError(archive);
            zip_discard(archive);
            return fail("cannot read " + file + ": " + why);
        }
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that zip_file_add refused stays the caller's to free; once added, the
            // archive owns it.
            zip_source_free(source);
            const std::string why = ZipError(archive);
            zip_discard(archive);
            return fail("cannot add " + name + ": " + why);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, kCompressionLevel) != 0 ||
            zip_file_set_encryption(archive, i, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0) {
            const std::string why = ZipError(archive);
            zip_discard(archive);
            return fail("cannot set up " + name + ": " + why);
        }
    }
    // The files are read, compressed and written only here, so a missing or unreadable input can
    // first fail at this point.
    if (zip_close(archive) != 0) {
        const std::string why = ZipError(archive);
        zip_discard(archive);
        return fail("cannot write " + archivePath + ": " + why);
    }
    return 1;
}

int PlaceFile(const std::string& source, const std::string& target, std::string* error)
{
    std::string why;
    if (torvo::MoveFileReplacing(source, target, why))
        return 1;
    if (error)
        *error = why;
    return 0;
}
} // namespace LoggerArchive
