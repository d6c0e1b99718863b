#pragma once
// The reasons a file operation fails that the operator is told in words of the program's own
// language; any other reason is told in the system's words.
namespace torvo
{

// Replaced: another program put something else in the file's place while it was written (our
// replacing write gives ESTALE then).
enum class FileError { Other = 0, NoPermission, NoSuchFile, NoSpace, NameTooLong, ReadOnly, Replaced };

// The reason behind an errno value.
FileError ClassifyFileError(int errorNumber);

} // namespace torvo
