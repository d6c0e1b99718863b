#pragma once
// Names the installer looks for among the members of its archive, and in the target folder.
#include <string_view>

namespace torvo::setup
{

inline constexpr std::string_view kSetupListName = "setup.lst";
inline constexpr std::string_view kLogoName = "logo.bmp";
// The same header picture with its line under the name in German; without it German shows the other.
inline constexpr std::string_view kGermanLogoName = "logo-de.bmp";
// The versions of the archive's files; the install keeps the installed ones under the same name.
inline constexpr std::string_view kVersionManifestName = "versions.lst";
// The rule that lets the user at the seat open the instrument.
inline constexpr std::string_view kUdevRuleName = "70-torvo-instrument.rules";
// Our uninstaller, installed beside the programs.
inline constexpr std::string_view kUninstallerName = "torvo-uninstall";
// For each icon entry's program P (lower case), "P.desktop" holds the menu entry's further keys
// and "P.png" its icon.
inline constexpr std::string_view kDesktopTemplateSuffix = ".desktop";
inline constexpr std::string_view kIconSuffix = ".png";
inline constexpr std::string_view kRecordSuffix = ".record";
// In the target folder: the full path of the installation's record, so that the uninstaller
// installed beside it finds it wherever the records were put.
inline constexpr std::string_view kRecordPointerName = "install-record.path";
// The installer's working folder under the temporary folder: this stem, "-" and six letters.
inline constexpr std::string_view kUnpackStem = "TorvoSetup";

} // namespace torvo::setup
