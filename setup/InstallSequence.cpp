/*
 * Runs one install from an unpacked archive. Run first checks that no folder it writes to could be
 * changed by another user, removes older installations named in the install list, then writes the
 * install record before making the target folder, copies the files (the uninstaller first), writes
 * the device rule, menu entries and autostart entry, and logs each item in the setup log. Break
 * sets m_broken, which stops every later step and makes Run roll back through the uninstaller over
 * the record and then put back a kept earlier installation; Fail only adds an error. Once the
 * record exists, each folder is entered into it before it is made, so an install cut off midway
 * leaves nothing its removal does not know of.
 */
#include "setup/InstallSequence.h"

#include "platform/FolderTrust.h"
#include "setup/DesktopEntry.h"
#include "setup/FileOps.h"
#include "setup/InstallRecord.h"
#include "setup/Latin1.h"
#include "setup/PayloadNames.h"
#include "setup/SafePath.h"
#include "setup/SetupLog.h"
#include "setup/TextFile.h"
#include "setup/Uninstaller.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace torvo::setup
{

namespace fs = std::filesystem;

namespace
{

// `found` is true only when the file was read whole; callers use it to tell a missing file from an
// empty one.
std::string ReadText(const fs::path& path, bool* found = nullptr)
{
    FileText text = ReadWholeFile(path);
    if (found)
        *found = text.status == FileText::Read;
    return std::move(text.bytes);
}

// lstat does not follow links, so a symbolic link counts as existing even when it points nowhere.
bool Exists(const fs::path& path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// A rule passes only with uaccess and with every MODE's quoted value ending in '0', the octal
// digit for other users: MODE="0660" passes, MODE="0666" is refused, and so is a MODE with an
// empty value or without a closing quote. The search goes on four characters past each match, so
// every MODE in the rule is checked.
std::string CheckUdevRule(std::string_view rule)
{
    if (rule.find("uaccess") == std::string_view::npos)
        return "the device rule does not grant access through uaccess";
    for (size_t at = rule.find("MODE"); at != std::string_view::npos; at = rule.find("MODE", at + 4)) {
        const size_t open = rule.find('"', at);
        const size_t close = open == std::string_view::npos ? open : rule.find('"', open + 1);
        if (close == std::string_view::npos || close == open + 1 || rule[close - 1] != '0')
            return "the device rule gives other users a permission mode";
    }
    return {};
}

// m_earlier works in ".earlier-installation" inside the unpack folder, where an earlier
// installation of this product is kept until the new one is in.
InstallSequence::InstallSequence(InstallList& list, const InstallFolders& folders, fs::path unpackFolder,
                                 ISetupObserver& observer, ICommandRunner& runner)
    : m_list(list), m_folders(folders), m_unpack(std::move(unpackFolder)), m_observer(observer),
      m_runner(runner), m_earlier(m_unpack / ".earlier-installation")
{
}

void InstallSequence::Fail(std::string error)
{
    m_outcome.errors.push_back(std::move(error));
}

// Fail lets the run go on; Break also sets m_broken, which each later step tests, so Run rolls
// back.
void InstallSequence::Break(std::string error)
{
    m_broken = true;
    Fail(std::move(error));
}

// A failed log write breaks the install, since the rollback works over the log as far as it got.
void InstallSequence::LogLine(const std::string& line)
{
    if (m_log.IsOpen() && m_log.WriteLine(line) != SetupLogWriter::kOk)
        Break(m_say("setup log: {1}", {m_log.LastError()}));
}

// Before the record exists, the folders made are only collected in m_createdFolders; the first
// WriteRecord puts them on record.
std::string InstallSequence::MakeFolderOnRecord(const fs::path& folder)
{
    if (!m_recordWritten)
        return MakeFolder(folder, &m_createdFolders);
    // The folders go on record before they are made: an install cut off in between (a full disk,
    // a kill) leaves none that its removal does not know of.
    std::string why;
    const std::vector<fs::path> missing = MissingFolders(folder, &why);
    if (!why.empty())
        return why;
    if (!missing.empty()) {
        const size_t known = m_createdFolders.size();
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            m_createdFolders.push_back(it->string());
        // On a failed write the list is cut back to what the record holds, since these folders are
        // then not made at all.
        if (!WriteRecord()) {
            m_createdFolders.resize(known);
            return m_say("the install record cannot be written");
        }
    }
    // They are on record already, so MakeFolder need not list them again.
    return MakeFolder(folder, nullptr);
}

Destination InstallSequence::PrepareOnRecord(const fs::path& folder, const std::string& name)
{
    // Folders within the name are made on record too.
    Destination d = LocateInside(folder, name);
    // For a name with subfolders, e.g. "bin/x", this makes folder/bin on record before
    // PrepareDestination is run again over it.
    if (d.error.empty())
        d.error = MakeFolderOnRecord(d.path.parent_path());
    return d.error.empty() ? PrepareDestination(folder, name) : d;
}

fs::path InstallSequence::FolderOf(int destinationType) const
{
    // Every other type, kTargetFolder among them, goes to the normalized target folder.
    switch (destinationType) {
    case kSystemFolder:
        return m_folders.systemFolder;
    case kWindowsFolder:
        return m_folders.windowsFolder;
    default:
        return m_target;
    }
}

fs::path InstallSequence::RecordPath() const
{
    // One record per title: the file name is the title followed by kRecordSuffix, which
    // RemoveOlderVersions looks for.
    return m_folders.records / (m_list.Title + std::string(kRecordSuffix));
}

InstallOutcome InstallSequence::Run()
{
    // All run state is reset, so a second Run on the same object starts clean.
    m_outcome = InstallOutcome();
    m_broken = false;
    m_recordWritten = false;
    m_createdFolders.clear();
    // Normalized, so e.g. "/opt//foo/./bin" becomes "/opt/foo/bin" before it is checked, recorded
    // and logged.
    m_target = fs::path(m_list.TargetFolder).lexically_normal();
    // Where another user could change what goes in, a program of theirs could take the place of
    // ours and be run by the next install, as root for a system-wide one: nothing is touched.
    if (const std::string why = CheckFolders(); !why.empty()) {
        Fail(m_say("nothing is installed where another user could change it: {1}", {why}));
        m_outcome.status = InstallOutcome::NotInstalled;
        return m_outcome;
    }
    m_observer.ShowStep(m_say("Uninstalling previous versions..."));
    // It returns 0 only when the user declines to remove incompatible software; nothing of this
    // install exists yet, so there is no rollback. A Break inside it still returns 1 and leads to
    // the rollback below.
    if (!RemoveOlderVersions()) {
        m_outcome.status = InstallOutcome::Stopped;
        return m_outcome;
    }
    m_observer.StepProgress();
    // What an install killed while writing its record left beside it.
    RemoveLeftovers(m_folders.records, false);

    // Without a usable title and target folder nothing can be installed so that it can be removed.
    std::string why = CheckPlainName(m_list.Title);
    // Both problems are reported before stopping, since Break does not return.
    if (!why.empty())
        Break(m_say("the install list gives no usable title: {1}", {why}));
    if (!m_target.is_absolute())
        Break(
            m_say("the install list gives no target folder as a full path (\"{1}\")", {m_list.TargetFolder}));
    // The record comes first, so that even the target folder is made on record.
    if (!m_broken && WriteRecord()) {
        if (why = MakeFolderOnRecord(m_target); !why.empty())
            Break(why);
        else if (m_log.Open(m_target) != SetupLogWriter::kOk)
            Break(m_log.LastError());
    }
    if (!m_broken) {
        LogLine(SetupLogTitleLine(m_list.Title));
        LogLine(SetupLogExeLine(m_list.ExeName));
        // The uninstaller installed beside the programs finds the record through this file.
        why = WriteFileAtomically(m_target / kRecordPointerName, RecordPath().string() + "\n", 0644);
        if (why.empty())
            LogLine(SetupLogFileLine(kTargetFolder, false, kRecordPointerName));
        else
            Break(why);
    }
    if (!m_broken) {
        m_observer.ShowStep(m_say("Copying new files..."));
        CopyFiles();
    }
    // Each later step runs only while nothing has broken; the autostart entry is written only with
    // menu entries.
    if (!m_broken) {
        m_observer.ShowStep(m_say("Installing drivers..."));
        InstallDrivers();
    }
    if (!m_broken && !m_list.Icons.empty()) {
        CreateShortcuts();
        if (!m_broken && m_list.Autostart)
            WriteRunKey();
    }
    // A failed close breaks the install as well and leads to rollback.
    if (m_log.IsOpen() && m_log.Close() != SetupLogWriter::kOk)
        Break(m_say("setup log: {1}", {m_log.LastError()}));
    if (m_broken) {
        // The new install's files go first, so that the earlier installation comes back into an
        // emptied place.
        RollBack();
        PutBackEarlierInstallation();
        return m_outcome;
    }
    // The kept earlier installation is dropped only once the new one is fully in.
    m_earlier.Discard();
    DescribeInstallation();
    // Any error, even one that did not break the install such as an ignored record, gives
    // InstalledWithErrors.
    m_outcome.status =
        m_outcome.errors.empty() ? InstallOutcome::Installed : InstallOutcome::InstalledWithErrors;
    return m_outcome;
}

// Returns the first problem found; empty folders are not used by this run and are skipped, and the
// target is checked only when it is a full path.
std::string InstallSequence::CheckFolders() const
{
    std::vector<const fs::path*> folders = {
        &m_folders.records,  &m_folders.systemFolder, &m_folders.windowsFolder,      &m_folders.udevRules,
        &m_folders.icons,    &m_folders.applications, &m_folders.desktopDirectories, &m_folders.menus,
        &m_folders.autostart};
    if (m_target.is_absolute())
        folders.insert(folders.begin(), &m_target);
    for (const fs::path* folder : folders)
        if (!folder->empty())
            if (std::string why = CheckTrustedPath(*folder); !why.empty())
                return why;
    // What someone else left in the programs' folder while it was open to them stays theirs: a
    // library or a program of theirs beside ours would be run.
    return m_target.is_absolute() ? CheckTrustedContents(m_target) : std::string();
}

void InstallSequence::RollBack()
{
    m_outcome.notes.clear(); // about an installation that is not there
    m_outcome.status = InstallOutcome::NotInstalled;
    // Before the record was written nothing went on it, so only the folders made go.
    if (!m_recordWritten) {
        RemoveCreatedFolders(m_createdFolders);
        return;
    }
    // The uninstaller's own removal, over the record and the log as far as they got.
    const UninstallOutcome undone = Uninstall(RecordPath(), m_runner);
    // The record names every folder the install made; should it not have been read, they go still.
    RemoveCreatedFolders(m_createdFolders);
    for (const std::string& error : undone.errors)
        Fail(m_say("removing the failed install: {1}", {error}));
    // When the uninstaller could not remove everything, the record stays so that the next install
    // removes the rest.
    if (undone.ok) {
        m_outcome.notes.push_back(m_say("What the install had written was removed again."));
    } else {
        m_outcome.status = InstallOutcome::PartlyRemoved;
        m_outcome.notes.push_back(
            m_say("What is left is on record in \"{1}\"; installing again removes it first.",
                  {RecordPath().string()}));
    }
}

void InstallSequence::PutBackEarlierInstallation()
{
    // Empty when no earlier installation of this product was kept.
    if (m_earlier.Empty())
        return;
    const std::vector<std::string> errors = m_earlier.Restore();
    for (const std::string& error : errors)
        Fail(m_say("the earlier installation could not be put back whole: {1}", {error}));
    if (errors.empty())
        m_outcome.notes.push_back(m_say("The earlier installation was put back as it was."));
    // The device rules are reloaded only when the restored installation brought rules back and
    // this scope reloads them.
    if (m_earlier.RestoredRules() && m_folders.reloadUdev &&
        m_runner.Run({"udevadm", "control", "--reload"}) != 0)
        Fail(m_say("the device rules could not be reloaded (udevadm); the instrument is accessible after a "
                   "restart"));
}

std::string InstallSequence::LocalName(const std::string& name) const
{
    return m_say(name);
}

void InstallSequence::DescribeInstallation()
{
    // The menu entries named are those whose program was copied, since CopyFile fills fullPath;
    // the group's levels are joined with " > ", e.g. "A > B". The uninstaller is named only when
    // it is on disk.
    std::vector<std::string>& where = m_outcome.where;
    where.push_back(m_say("The programs are in {1}.", {m_target.string()}));
    std::string entries;
    for (const CIconEntry& entry : m_list.Icons)
        if (!entry.fullPath.empty())
            entries += (entries.empty() ? "" : ", ") + LocalName(entry.description);
    std::string group;
    for (const std::string& part : GroupParts(m_list.Group))
        group += (group.empty() ? "" : " > ") + part;
    if (!entries.empty())
        where.push_back(
            group.empty()
                ? (m_mainProgram.empty() ? m_say("Start them from the menu ({1}).", {entries})
                                         : m_say("Start them from the menu ({1}), or run {2}.",
                                                 {entries, m_mainProgram.string()}))
                : (m_mainProgram.empty()
                       ? m_say("Start them from the menu group \"{1}\" ({2}).", {LocalName(group), entries})
                       : m_say("Start them from the menu group \"{1}\" ({2}), or run {3}.",
                               {LocalName(group), entries, m_mainProgram.string()})));
    else if (!m_mainProgram.empty())
        where.push_back(m_say("Start it with {1}.", {m_mainProgram.string()}));
    const fs::path uninstaller = m_target / kUninstallerName;
    if (Exists(uninstaller))
        where.push_back(m_say("To remove them: {1}", {uninstaller.string()}));
}

struct InstallSequence::Found {
    std::string applicationName;
    std::vector<std::string> command;
    std::string displayName;
    fs::path recordPath;
};

// Returns 1 to go on and 0 when the user declines. Records are sorted so that uninstallers run in
// the same order each time; a folder that cannot be listed ends the scan silently. A record that
// cannot be trusted or read is reported and skipped, and a record matches when its ApplicationName
// equals any UninstallNames entry, ignoring case.
int InstallSequence::RemoveOlderVersions()
{
    if (m_list.UninstallNames.empty())
        return 1;
    std::vector<fs::path> records;
    std::error_code ec;
    for (fs::directory_iterator it(m_folders.records, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == kRecordSuffix)
            records.push_back(it->path());
    std::sort(records.begin(), records.end());

    std::vector<Found> found;
    for (const fs::path& path : records) {
        InstallRecord record;
        std::string why = CheckTrustedFile(path);
        if (why.empty()) {
            const InstallRecordResult read = ReadInstallRecordFile(path.string(), record);
            why = read.ok ? std::string() : read.error;
        }
        if (!why.empty()) {
            Fail("install record \"" + path.string() + "\" ignored: " + why);
            continue;
        }
        for (const std::string& name : m_list.UninstallNames) {
            if (EqualsIgnoringCase(record.ApplicationName, name)) {
                found.push_back({record.ApplicationName, record.UninstallCommand,
                                 record.DisplayName.empty() ? record.ApplicationName : record.DisplayName,
                                 path});
                break;
            }
        }
    }

    const std::string caption = SetupCaption();
    for (Found& installation : found) {
        // Stops at a Break, so no further installation is removed once this install is rolling
        // back.
        if (m_broken)
            break;
        // The same product is replaced without asking; any other matching software needs the
        // user's consent.
        if (!EqualsIgnoringCase(installation.applicationName, m_list.ExeName)) {
            const std::string question = m_say(
                "{1} has detected the following software installed:\n\n{2}\n\nThis software is "
                "incompatible with the current version of the {1} Software\nWould you like to uninstall "
                "{2} now?",
                {caption, installation.displayName});
            if (!m_observer.AskYesNo(caption, question)) {
                m_observer.ShowExclamation(caption, m_say("{1} cannot continue installation process. Please "
                                                          "uninstall the incompatible software prior to "
                                                          "installing {1}",
                                                          {caption}));
                return 0;
            }
        }
        RunUninstaller(installation);
    }
    return 1;
}

// A parsed record always has a command whose first argument is a full path, so front() is never
// taken on an empty vector.
void InstallSequence::RunUninstaller(Found& installation)
{
    const std::string program = installation.command.front();
    // Our own uninstaller is known by its file name; when it is missing, the record is removed in
    // this process through Uninstall.
    if (fs::path(program).filename() == kUninstallerName) {
        // An install killed before its uninstaller was in place: its record is removed the
        // uninstaller's way from here.
        if (!Exists(program)) {
            const UninstallOutcome removed = Uninstall(installation.recordPath, m_runner);
            for (const std::string& error : removed.errors)
                Fail(m_say("removing {1}: {2}", {installation.displayName, error}));
            return;
        }
        // Our uninstaller asks nothing when told so.
        installation.command.push_back("--unattended");
    }
    // It runs with this install's rights: never one that another user could have put in its place.
    if (program.find('/') != std::string::npos) {
        if (const std::string why = CheckTrustedPath(program); !why.empty()) {
            Break(m_say("the uninstaller of {1} is not run, since another user could have changed it: {2}",
                        {installation.displayName, why}));
            return;
        }
    }
    // An earlier installation of this product goes only once it can come back, should the new one
    // fail to go in.
    if (EqualsIgnoringCase(installation.applicationName, m_list.ExeName)) {
        if (const std::string why = m_earlier.Keep(installation.recordPath); !why.empty()) {
            Break(m_say("the earlier installation is left as it is, since it cannot be kept until the new "
                        "one is in place: {1}",
                        {why}));
            return;
        }
    }
    // A signal, a start failure or a nonzero status is only reported: the new install goes on over
    // whatever is left.
    const int status = m_runner.Run(installation.command);
    if (const int signal = ICommandRunner::SignalOf(status); signal != 0)
        Fail(m_say("the uninstaller of {1} (\"{2}\") was interrupted before it ended ({3})",
                   {installation.displayName, program, ::strsignal(signal)}));
    else if (status == ICommandRunner::kNotStarted)
        Fail(m_say("the uninstaller of {1} (\"{2}\") could not be started",
                   {installation.displayName, program}));
    else if (status != 0)
        Fail(m_say("the uninstaller of {1} ended with status {2}",
                   {installation.displayName, std::to_string(status)}));
}

void InstallSequence::CopyFiles()
{
    // Without a readable source manifest no file has a source version, so every file is copied;
    // the installed manifest is read without checking for the same reason.
    m_mainProgram.clear();
    const fs::path sourceManifest = m_unpack / kVersionManifestName;
    if (const VersionManifestResult read = m_sourceVersions.ReadFile(sourceManifest.string()); !read.ok)
        Fail("\"" + sourceManifest.string() + "\": " + read.error);
    const fs::path installedManifest = m_target / kVersionManifestName;
    // A damaged record of installed versions only costs version checks: everything is copied.
    m_installedVersions.ReadFile(installedManifest.string());

    // The use counts file is checked for trust only when it exists; whatever is wrong with it is
    // held in m_sharedCountsError and reported after the files, and only when a shared file was
    // met.
    const fs::path counts = m_folders.records / kSharedCountsName;
    m_sharedCountsError = Exists(counts) ? CheckTrustedFile(counts) : std::string();
    if (m_sharedCountsError.empty())
        m_sharedCountsError = m_sharedCounts.ReadFile(counts.string()).error;
    m_sharedCountsChanged = false;

    // The uninstaller first, so that whatever follows can be removed by it.
    const auto isUninstaller = [](const InstallFile& file) {
        return file.DestinationType == kTargetFolder &&
               fs::path(file.TargetName).filename() == kUninstallerName;
    };
    for (InstallFile& file : m_list.Files)
        if (!m_broken && isUninstaller(file))
            CopyFile(file);
    for (InstallFile& file : m_list.Files)
        if (!m_broken && !isUninstaller(file))
            CopyFile(file);
    if (m_broken)
        return;
    if (m_sharedCountsChanged && !m_sharedCountsError.empty())
        Fail("use counts of shared files \"" + counts.string() +
             "\" left as they were: " + m_sharedCountsError);

    // The manifest is written after the files, so it lists the versions that were copied; a failed
    // write breaks the install.
    if (const std::string why = WriteFileAtomically(installedManifest, m_installedVersions.Format(), 0644);
        !why.empty())
        Break(why);
    else
        LogLine(SetupLogFileLine(kTargetFolder, false, kVersionManifestName));
}

// Returns true when the counts cannot be used, so copying goes on. The records folder is made on
// record, since the counts file lives there.
bool InstallSequence::CountSharedFile(const fs::path& path, bool existed)
{
    m_sharedCountsChanged = true;
    if (!m_sharedCountsError.empty())
        return true; // reported once the files are done
    m_sharedCounts.Add(path.string(), existed);
    // Saved before the file goes on record, so that its removal never releases a count it did not add.
    std::string why = MakeFolderOnRecord(m_folders.records);
    if (why.empty())
        why = WriteFileAtomically(m_folders.records / kSharedCountsName, m_sharedCounts.Format(), 0644);
    if (!why.empty())
        Break(why);
    return why.empty();
}

void InstallSequence::CopyFile(InstallFile& file)
{
    const fs::path source = m_unpack / file.FileName;
    const fs::path folder = FolderOf(file.DestinationType);
    Destination destination;
    // The target folder was made in Run, so only the other destination folders are made here.
    destination.error = file.DestinationType == kTargetFolder ? std::string() : MakeFolderOnRecord(folder);
    if (destination.error.empty())
        destination = PrepareOnRecord(folder, file.TargetName);
    if (!destination.error.empty()) {
        Break(file.TargetName + ": " + m_say.Failure(destination.error));
        return;
    }
    // The menu entry and the autostart entry later point at this installed path.
    if (CIconEntry* icon = m_list.FindIconEntry(file.FileName))
        icon->fullPath = destination.path.string();
    if (EqualsIgnoringCase(file.FileName, m_list.ExeName))
        m_mainProgram = destination.path;

    // Taken before copying: CountSharedFile is told whether the file was already there.
    const bool existed = Exists(destination.path);
    // Only files in the target folder keep a record of their installed version.
    const bool versioned = file.DestinationType == kTargetFolder;
    const std::optional<uint64_t> sourceVersion = m_sourceVersions.Find(file.FileName);
    const std::optional<uint64_t> installedVersion =
        versioned ? m_installedVersions.Find(file.TargetName) : std::nullopt;
    // A file is left as it is only when it has a nonzero FileVersion, is already installed, has
    // both versions known and SourceIsNewer does not find the source newer.
    const bool keep = file.FileVersion != 0 && existed && sourceVersion && installedVersion &&
                      !SourceIsNewer(*sourceVersion, *installedVersion);
    if (!keep) {
        if (!Exists(source)) {
            Break(m_say("{1}: not in the installer's archive", {file.FileName}));
            return;
        }
        if (const std::string why = CopyFileAtomically(source, destination.path, PlainMode(source));
            !why.empty()) {
            Break(why);
            return;
        }
        // A target-folder file copied without a source version loses its manifest entry, so no
        // later install keeps it for an old version.
        if (versioned && sourceVersion)
            m_installedVersions.Set(file.TargetName, *sourceVersion);
        else if (versioned)
            m_installedVersions.Remove(file.TargetName);
    }
    // A shared file counts its installations, whether or not it was copied this time.
    if (file.SharingFlag && !CountSharedFile(destination.path, existed))
        return;
    // A file excluded from uninstall is not logged, so the removal leaves it in place.
    if (!file.ExcludeFromUninstall)
        LogLine(SetupLogFileLine(file.DestinationType, file.SharingFlag, file.TargetName));
    m_observer.StepProgress();
}

// Makes the folder and the name's subfolders on record, writes the file with mode 0644 and logs it
// as a shortcut line, so removal takes it again; `written` receives the path. Returns false after
// a Break.
bool InstallSequence::WriteSystemFile(const fs::path& folder, const std::string& name, std::string_view bytes,
                                      fs::path* written)
{
    std::string why = MakeFolderOnRecord(folder);
    const Destination destination = why.empty() ? PrepareOnRecord(folder, name) : Destination{};
    if (why.empty())
        why = destination.error;
    if (why.empty())
        why = WriteFileAtomically(destination.path, bytes, 0644);
    if (!why.empty()) {
        Break(why);
        return false;
    }
    LogLine(SetupLogShortcutLine(destination.path.string()));
    if (written)
        *written = destination.path;
    return true;
}

void InstallSequence::InstallDrivers()
{
    bool found = false;
    const std::string rule = ReadText(m_unpack / kUdevRuleName, &found);
    if (!found)
        return; // an archive without a device rule installs no device access
    // An empty udevRules folder means this install may not place device rules, which the note
    // tells the user.
    if (m_folders.udevRules.empty()) {
        m_outcome.notes.push_back(m_say("A USB instrument needs the device rule, which only a system-wide "
                                        "install (as root) puts in place."));
        return;
    }
    // A rule that fails the check is only reported: the install goes on without device access.
    if (const std::string why = CheckUdevRule(rule); !why.empty()) {
        Fail(why);
        return;
    }
    // Returns when the write failed, which has broken the install already, or when this scope does
    // not reload rules.
    if (!WriteSystemFile(m_folders.udevRules, std::string(kUdevRuleName), rule) || !m_folders.reloadUdev)
        return;
    // Rules are read again, and an instrument already plugged in gets the new access.
    if (m_runner.Run({"udevadm", "control", "--reload"}) != 0 ||
        m_runner.Run({"udevadm", "trigger", "--subsystem-match=usb", "--attr-match=idVendor=04d8"}) != 0)
        Fail(m_say("the device rules could not be reloaded (udevadm); the instrument is accessible after a "
                   "restart"));
}

// Writes an icon (when the archive has one) and a desktop entry for each menu entry, then, when
// the list names a group and at least one desktop entry was written, one directory file per group
// level and the menu layout. Level names are joined with "-", so groups "A" and "B" give files for
// "A" and "A-B".
void InstallSequence::CreateShortcuts()
{
    m_observer.ShowStep(m_say("Creating icons..."));
    const std::vector<std::string> groups = GroupParts(m_list.Group);
    std::vector<std::string> desktopFiles;
    for (const CIconEntry& entry : m_list.Icons) {
        if (m_broken)
            return;
        // fullPath stays empty when no copied file carried this entry's program name; the entry is
        // skipped but still counted as a step.
        if (entry.fullPath.empty()) {
            Fail(m_say("menu entry \"{1}\": no program of the install list is \"{2}\"",
                       {entry.description, entry.program}));
            m_observer.StepProgress();
            continue;
        }
        const std::string stem = DesktopFileStem(entry.program);
        DesktopEntryFields fields;
        fields.name = entry.description;
        fields.program = entry.fullPath;
        fields.workingFolder = fs::path(entry.fullPath).parent_path().string();
        bool hasIcon = false;
        const std::string icon = ReadText(m_unpack / (entry.program + std::string(kIconSuffix)), &hasIcon);
        fs::path iconPath;
        if (hasIcon && WriteSystemFile(m_folders.icons, stem + std::string(kIconSuffix), icon, &iconPath))
            fields.icon = iconPath.string();
        const std::string templateText =
            ReadText(m_unpack / (entry.program + std::string(kDesktopTemplateSuffix)));
        const std::string name = stem + std::string(kDesktopTemplateSuffix);
        if (WriteSystemFile(m_folders.applications, name, DesktopEntryText(templateText, fields)))
            desktopFiles.push_back(name);
        m_observer.StepProgress();
    }
    if (m_broken || groups.empty() || desktopFiles.empty())
        return;
    // The menu group: a name for each level and the layout that puts the entries into it.
    std::vector<std::string> directoryFiles;
    std::string path;
    for (const std::string& group : groups) {
        path += (path.empty() ? "" : "-") + group;
        const std::string name = DesktopFileStem(path) + ".directory";
        if (WriteSystemFile(m_folders.desktopDirectories, name,
                            DirectoryEntryText(group, {}, SetupTexts::German(group))))
            directoryFiles.push_back(name);
    }
    WriteSystemFile(m_folders.menus, DesktopFileStem(m_list.Group) + ".menu",
                    MenuFileText(groups, directoryFiles, desktopFiles));
}

void InstallSequence::WriteRunKey()
{
    // m_mainProgram is set only by CopyFile, for a file whose name equals ExeName.
    if (m_mainProgram.empty()) {
        Fail(m_say("autostart: the install list installs no program named \"{1}\"", {m_list.ExeName}));
        return;
    }
    DesktopEntryFields fields;
    fields.name = m_list.Title;
    fields.program = m_mainProgram.string();
    fields.workingFolder = m_mainProgram.parent_path().string();
    WriteSystemFile(m_folders.autostart,
                    DesktopFileStem(m_list.ExeName) + std::string(kDesktopTemplateSuffix),
                    DesktopEntryText({}, fields));
}

// Called before the target folder is made, and again by MakeFolderOnRecord whenever new folders
// are to be made, each time rewriting the whole record. The records folder is made only on the
// first call, and a folder made then goes into CreatedFolders as well. The uninstall command
// points at the uninstaller in the target folder with this record's path, so it works before that
// uninstaller has been copied.
bool InstallSequence::WriteRecord()
{
    InstallRecord record;
    record.ApplicationName = m_list.ExeName;
    record.AppToUninstall = m_list.ExeName;
    record.DisplayName = m_list.Title;
    record.TargetFolder = m_target.string();
    record.SystemFolder = m_folders.systemFolder.string();
    record.WindowsFolder = m_folders.windowsFolder.string();
    record.SystemRoot = m_folders.systemRoot.string();
    record.Scope = m_folders.scope == InstallScope::System ? "system" : "user";
    // Every folder the install may write entries into, named before it writes any.
    for (const fs::path* folder : {&m_folders.udevRules, &m_folders.icons, &m_folders.applications,
                                   &m_folders.desktopDirectories, &m_folders.menus, &m_folders.autostart})
        if (!folder->empty())
            record.Folders.push_back(folder->string());
    const fs::path path = RecordPath();
    record.UninstallCommand = {(m_target / kUninstallerName).string(), "--record", path.string()};
    std::string why = m_recordWritten ? std::string() : MakeFolder(m_folders.records, &m_createdFolders);
    record.CreatedFolders = m_createdFolders;
    const std::string text = FormatInstallRecord(record);
    // An empty text means a value held a control character; such a record is never written.
    if (why.empty() && text.empty())
        why = "the install record cannot hold a line break in a name or folder";
    if (why.empty())
        why = WriteFileAtomically(path, text, 0644);
    if (!why.empty()) {
        Break(why);
        return false;
    }
    m_recordWritten = true;
    return true;
}

} // namespace torvo::setup
