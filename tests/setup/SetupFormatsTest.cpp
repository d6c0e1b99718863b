// The small text formats of the installer: version manifest, install record, menu entries and the
// command line.
#include "setup/DesktopEntry.h"
#include "setup/FileOps.h"
#include "setup/InstallFolders.h"
#include "setup/InstallRecord.h"
#include "setup/SetupSession.h"
#include "setup/SetupTexts.h"
#include "setup/VersionManifest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

using namespace torvo::setup;
namespace fs = std::filesystem;

namespace
{

TEST(VersionManifest, ComparesHighHalfFirstThenLowHalfUnsigned)
{
    // Dereferences the parse result directly, so every literal in this test must parse.
    const auto v = [](const char* text) { return *ParseFileVersion(text); };
    EXPECT_TRUE(SourceIsNewer(v("1.0.0.0"), v("0.65535.65535.65535")));
    EXPECT_TRUE(SourceIsNewer(v("1.2.0.1"), v("1.2.0.0")));
    // Within the low half the third part outranks the fourth, and 65535 must count as large rather
    // than negative, so 1.2.65535.0 beats 1.2.1.65535.
    EXPECT_TRUE(SourceIsNewer(v("1.2.65535.0"), v("1.2.1.65535")));
    // Equal versions are not newer, so an equal file is not replaced.
    EXPECT_FALSE(SourceIsNewer(v("1.2.0.0"), v("1.2.0.0")));
    EXPECT_FALSE(SourceIsNewer(v("1.2.0.0"), v("1.3.0.0")));
    EXPECT_EQ(FormatFileVersion(v("65535.0.7.12")), "65535.0.7.12");
}

TEST(VersionManifest, AMalformedLineRefusesTheWholeManifest)
{
    VersionManifest manifest;
    // A "#" comment, a blank line, a CR LF line end and spaces around "=" are all accepted.
    ASSERT_TRUE(manifest.Parse("# versions\nTorvo = 1.2.3.4\r\n\nlibmpusbapi.so=1.0.0.0\n").ok);
    EXPECT_EQ(FormatFileVersion(*manifest.Find("Torvo")), "1.2.3.4");
    EXPECT_FALSE(manifest.Find("torvo")) << "names keep their case";
    // Format writes name=version lines in the order read, with no comments or spaces.
    EXPECT_EQ(manifest.Format(), "Torvo=1.2.3.4\nlibmpusbapi.so=1.0.0.0\n");
    // Each bad line has too few or too many parts, a part above 65535, no "=", a path as the name,
    // a non-digit, or an empty name.
    for (const char* bad : {"Torvo=1.2.3\n", "Torvo=1.2.3.4.5\n", "Torvo=1.2.3.65536\n", "Torvo 1.2.3.4\n",
                            "../Torvo=1.2.3.4\n", "Torvo=1.2.3.x\n", "=1.2.3.4\n"}) {
        const VersionManifestResult r = manifest.Parse(std::string("a=1.0.0.0\n") + bad);
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_EQ(r.line, 2) << bad;
        EXPECT_TRUE(manifest.Empty()) << bad;
    }
}

TEST(InstallRecord, RoundTripsAndRefusesWhatCouldMisdirectTheUninstaller)
{
    InstallRecord record;
    record.ApplicationName = "Torvo";
    record.AppToUninstall = "Torvo";
    record.DisplayName = "Velora Torvo for PC";
    record.TargetFolder = "/opt/velora torvo";
    record.SystemFolder = "/opt/lib";
    record.WindowsFolder = "/opt/share";
    record.SystemRoot = "/";
    record.Scope = "system";
    record.Folders = {"/usr/local/share/applications", "/etc/udev/rules.d"};
    record.CreatedFolders = {"/var/lib/velora", "/var/lib/velora/installs"};
    record.UninstallCommand = {"/opt/velora torvo/torvo-uninstall", "--record", "/var/lib/a b.record"};
    const std::string text = FormatInstallRecord(record);
    InstallRecord read;
    ASSERT_TRUE(ParseInstallRecord(text, read).ok);
    // Formatting the parsed record gives the same text back, including an uninstall command whose
    // arguments contain spaces.
    EXPECT_EQ(FormatInstallRecord(read), text);
    EXPECT_EQ(read.UninstallCommand, record.UninstallCommand);
    EXPECT_EQ(read.CreatedFolders, record.CreatedFolders);

    // good holds the three keys a record needs. The bad cases add an unknown key, a line without
    // "=", a relative or tab-holding folder, drop ApplicationName or UninstallCommand, or use
    // relative paths.
    const std::string good = "ApplicationName=Torvo\nTargetFolder=/opt/t\nUninstallCommand=/opt/t/u\n";
    for (const std::string& bad :
         {good + "Colour=red\n", good + "no equals sign\n", good + "Folder=relative\n",
          good + "CreatedFolder=var/lib\n", good + "TargetFolder=relative\n", good + "Folder=/a\tb\n",
          std::string("TargetFolder=/opt/t\nUninstallCommand=/opt/t/u\n"),
          std::string("ApplicationName=Torvo\nTargetFolder=/opt/t\n"),
          std::string("ApplicationName=T\nTargetFolder=/t\nUninstallCommand=u\n")})
        EXPECT_FALSE(ParseInstallRecord(bad, read).ok) << bad;
    record.DisplayName = "two\nlines";
    // A value with a line break cannot be kept on one line, so formatting yields an empty string
    // instead of a record.
    EXPECT_EQ(FormatInstallRecord(record), "");
}

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscaped)
{
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/velora-torvo/Torvo", "\"/opt/velora-torvo/Torvo\""},
        {"/home/a b/Torvo", "\"/home/a b/Torvo\""},
        {"/x/\"q\"/$HOME/`t`", "\"/x/\\\\\"q\\\\\"/\\\\$HOME/\\\\`t\\\\`\""},
        {"/x/100%/T", "\"/x/100%%/T\""},
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExecArgument(c.path), c.exec) << c.path;
}

TEST(DesktopEntry, FileStemsAndNestedGroups)
{
    // The stem is lower-cased with hyphens for spaces and a fixed prefix. The third case shows
    // that the slash and the non-ASCII letter do not reach the stem.
    EXPECT_EQ(DesktopFileStem("Torvo"), "velora-torvo");
    EXPECT_EQ(DesktopFileStem("Velora Torvo for PC"), "velora-torvo-for-pc");
    EXPECT_EQ(DesktopFileStem("../Ä b"), "velora-..-b");
    // Either slash kind splits the group, and empty parts are dropped, so trailing separators add
    // nothing.
    EXPECT_EQ(GroupParts("A\\B/C\\\\"), (std::vector<std::string>{"A", "B", "C"}));
    // Each group level becomes a nested Menu naming its own directory file, and the desktop file
    // is included in the innermost one; "&" is escaped as "&amp;".
    const std::string menu = MenuFileText({"A & B", "C"}, {"velora-a-b.directory", "velora-a-b-c.directory"},
                                          {"velora-torvo.desktop"});
    EXPECT_NE(
        menu.find("  <Menu>\n    <Name>A &amp; B</Name>\n    <Directory>velora-a-b.directory</Directory>\n"
                  "    <Menu>\n      <Name>C</Name>"),
        std::string::npos)
        << menu;
    EXPECT_NE(menu.find("<Include>\n        <Filename>velora-torvo.desktop</Filename>\n      </Include>\n"
                        "    </Menu>\n  </Menu>\n</Menu>\n"),
              std::string::npos)
        << menu;
}

// A menu entry carries the German name and comment of its template; the group is named in German.
TEST(DesktopEntry, GermanNamesOfTheTemplateAndTheGroupAreKept)
{
    DesktopEntryFields fields;
    fields.name = "Velora Torvo Instrument";
    fields.program = "/opt/velora-torvo/Torvo";
    fields.workingFolder = "/opt/velora-torvo";
    // Name and Exec come from fields. Name[de], Comment and Comment[de] are copied from the
    // template, and Icon[de] is dropped.
    const std::string entry = DesktopEntryText(
        "[Desktop Entry]\nName=ignored\nName[de]=Velora Torvo Gerät\nComment=Operate\nComment[de]=Bedienen\n"
        "Exec=ignored\nIcon[de]=ignored\n",
        fields);
    for (const char* line : {"Name=Velora Torvo Instrument\n", "Name[de]=Velora Torvo Gerät\n",
                             "Comment=Operate\n", "Comment[de]=Bedienen\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line << "\n" << entry;
    for (const char* line : {"Name=ignored", "Exec=ignored", "Icon[de]"})
        EXPECT_EQ(entry.find(line), std::string::npos) << line << "\n" << entry;
    // Passing German texts adds a Name[de] line with the translated group name.
    EXPECT_EQ(DirectoryEntryText("Velora Torvo for PC", {}, SetupTexts::German("Velora Torvo for PC")),
              "[Desktop Entry]\nType=Directory\nName=Velora Torvo for PC\nName[de]=Velora Torvo für PC\n");
}

// The uninstaller's question takes the answer its language offers: "j" in German.
TEST(SetupTexts, AYesIsTheLanguages)
{
    struct Case {
        const char* answer;
        bool english;
        bool german;
    } cases[] = {
        {"y", true, true},      {"Y", true, true},
        {"yes", true, true},    {" Yes\r", true, true},
        {"j", false, true},     {"J", false, true},
        {"ja", false, true},    {"Ja", false, true},
        {"", false, false},     {"n", false, false},
        {"nein", false, false}, {"no", false, false},
        {"jy", false, false},   {"yes please", false, false},
    };
    // A default-constructed SetupTexts is English.
    const SetupTexts english, german(SetupLanguage::German);
    for (const Case& c : cases) {
        // Answers are trimmed and case-insensitive and must be a whole word: "jy" and "yes please"
        // are refused. English accepts only the y and yes forms, while German also accepts j and
        // ja.
        EXPECT_EQ(english.SaysYes(c.answer), c.english) << "'" << c.answer << "'";
        EXPECT_EQ(german.SaysYes(c.answer), c.german) << "'" << c.answer << "'";
    }
}

// The installer speaks the language the operating program was set to, else the session's locale.
TEST(SetupTexts, LanguageOfTheSessionAndTextsWithValues)
{
    struct Case {
        const char* saved;
        const char* locale;
        SetupLanguage language;
    } cases[] = {
        {"", "de_DE.UTF-8", SetupLanguage::German}, {"", "de", SetupLanguage::German},
        {"", "de_AT@euro", SetupLanguage::German},  {"", "en_GB.UTF-8", SetupLanguage::English},
        {"", "C.UTF-8", SetupLanguage::English},    {"", "", SetupLanguage::English},
        {"", "dsb_DE", SetupLanguage::English},     {"English", "de_DE.UTF-8", SetupLanguage::English},
        {"Deutsch", "C", SetupLanguage::German},
    };
    // A saved language wins over the locale. Otherwise only a locale whose language code is "de"
    // gives German: "dsb_DE" stays English, so the country part does not count.
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSetupLanguage(c.saved, c.locale), c.language) << c.saved << " " << c.locale;

    const SetupTexts english, german(SetupLanguage::German);
    // {n} placeholders are filled by position from the list, counting from 1.
    EXPECT_EQ(english("The programs are in {1}.", {"/opt/x"}), "The programs are in /opt/x.");
    EXPECT_EQ(german("The programs are in {1}.", {"/opt/x"}), "Die Programme sind in /opt/x.");
    EXPECT_EQ(german("Start them from the menu group \"{1}\" ({2}), or run {3}.", {"G", "E", "/p"}),
              "Starten Sie sie aus der Menügruppe „G“ (E) oder mit /p.");
    // A text with no translation keeps its English, and a placeholder with no value stays as
    // written.
    EXPECT_EQ(german("not translated {1} {2}", {"a"}), "not translated a {2}");
    EXPECT_EQ(german("Successfully installed"), "Erfolgreich installiert");
}

// What fails is told in the chosen language, the system's reason too, also where a German
// sentence holds an English failure; the failures are made as the installer makes them.
TEST(SetupTexts, FailuresAreToldInTheLanguageDownToTheirReasons)
{
    const SetupTexts english, german(SetupLanguage::German);
    const torvo::test::TempDir dir;
    const fs::path d = dir.Path();
    // "file" is a regular file, so creating file/sub fails with a not-a-folder reason.
    dir.Write("file", "");
    const struct {
        std::string failure;
        std::string german;
    } cases[] = {
        {torvo::setup::WriteFileAtomically(d / "missing/x", "x", 0644),
         "in „" + (d / "missing").string() +
             "“ kann keine Datei angelegt werden: Datei oder Ordner nicht gefunden"},
        {torvo::setup::MakeFolder(d / "file/sub"),
         "„" + (d / "file/sub").string() + "“ kann nicht gelesen werden: Kein Ordner"},
        {torvo::setup::RemoveFile(d), "„" + d.string() + "“ ist ein Ordner, keine Datei"},
        {german("{1}; nothing was installed, since a second install at the same time could not be held off",
                {"the lock file /var/tmp/x.lock cannot be opened: " + torvo::setup::SystemReason(EACCES)}),
         "die Sperrdatei /var/tmp/x.lock kann nicht geöffnet werden: Keine Berechtigung; es wurde nichts "
         "installiert, da eine gleichzeitige zweite Installation nicht verhindert werden konnte"},
        {german("removing {1}: {2}", {"Old Suite", "cannot remove \"/a: b\": Read-only file system"}),
         "Entfernen von Old Suite: „/a: b“ kann nicht entfernt werden: Das Dateisystem ist schreibgeschützt"},
        {"a failure no one foresaw: Permission denied", "a failure no one foresaw: Permission denied"},
    };
    for (const auto& c : cases) {
        // German translates the message together with its system reason, while English returns it
        // as is.
        EXPECT_EQ(german.Failure(c.failure), c.german);
        EXPECT_EQ(english.Failure(c.failure), c.failure);
    }
    // The reasons keep the C library's English and each has its German.
    for (const int error :
         {EACCES, EPERM,   ENOENT,    ENOSPC,       EDQUOT, EROFS, EEXIST, ENOTDIR, EISDIR, ELOOP,
          EBUSY,  ETXTBSY, ENOTEMPTY, ENAMETOOLONG, EIO,    EXDEV, EFBIG,  EMFILE,  EMLINK, ENOMEM}) {
        // SystemReason must give exactly the strerror text, and German must have a translation for
        // each of these codes.
        const std::string reason = torvo::setup::SystemReason(error);
        EXPECT_EQ(reason, std::strerror(error));
        EXPECT_NE(german.Failure(reason), reason);
    }
}

TEST(SetupOptions, CommandLine)
{
    SetupOptions o;
    // Options that take a value read it from the next argument, and --user sets the user scope.
    ASSERT_TRUE(ParseSetupOptions({"--unattended", "--prefix", "/p", "--system-root", "/r", "--user"}, o).ok);
    EXPECT_TRUE(o.unattended);
    EXPECT_EQ(o.prefix, "/p");
    EXPECT_EQ(o.systemRoot, "/r");
    EXPECT_EQ(o.scope, InstallScope::User);
    // A missing value, an empty value and an unknown option each make parsing fail.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--prefix"}, {"--prefix", ""}, {"--force"}})
        EXPECT_FALSE(ParseSetupOptions(bad, o).ok) << bad[0];
}

// A system root takes the programs' folder with everything else unless a prefix is given: a
// packager's or a test's install never writes /opt or the real home.
TEST(InstallFolders, TheDefaultProgramsFolderLiesUnderTheSystemRoot)
{
    struct Case {
        InstallScope scope;
        const char* systemRoot;
        const char* prefix;
        const char* programs;
    } cases[] = {
        {InstallScope::System, "/", "", "/opt"},
        {InstallScope::System, "/r", "", "/r/opt"},
        {InstallScope::System, "/r", "/p", "/p"},
        {InstallScope::User, "/", "", "/home/u/.local"},
        {InstallScope::User, "/r", "", "/r/home/u/.local"},
        {InstallScope::User, "/r", "/p", "/p"},
    };
    // Home is fixed at /home/u. A system root is put in front of the default folder, for example
    // User with "/r" gives /r/home/u/.local, while a given prefix is used as it stands.
    for (const Case& c : cases) {
        FolderOptions options;
        options.scope = c.scope;
        options.systemRoot = c.systemRoot;
        options.prefix = c.prefix;
        options.home = "/home/u";
        const InstallFolders folders = MakeInstallFolders(options);
        EXPECT_EQ(folders.programFiles, c.programs) << c.systemRoot << " " << c.prefix;
        // In every case the system folder is lib under the programs folder.
        EXPECT_EQ(folders.systemFolder, folders.programFiles / "lib");
    }
}

} // namespace
