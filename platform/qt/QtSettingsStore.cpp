#include "platform/qt/QtSettingsStore.h"
#include "platform/FolderTrust.h"
#include "platform/MemorySettingsStore.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/Utf.h"
#include "platform/qt/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace torvo
{
namespace
{

constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// "group/name", or just "name" for the root group, which the INI file keeps in [General].
QString Key(std::string_view group, std::string_view name)
{
    const std::string g = NormalizeSettingsGroup(group);
    const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return g.empty() ? n : QString::fromStdString(g) + u'/' + n;
}

std::optional<int64_t> ParseInt(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Settings take a few kilobytes; a file far beyond that is damaged, and reading it whole would
// cost the program its memory and its quick end.
constexpr off_t kMaxSettingsBytes = off_t(1) << 20;

enum class Entry { Missing, Regular, Other };

// What is under `path`, a link followed: a link to nothing yet counts as missing (writing creates
// the file it names).
Entry Inspect(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {
    };
    if (::lstat(name.constData(), &st) != 0)
        return Entry::Missing;
    if (S_ISLNK(st.st_mode) && ::stat(name.constData(), &st) != 0)
        return errno == ENOENT ? Entry::Missing : Entry::Other;
    return S_ISREG(st.st_mode) ? Entry::Regular : Entry::Other;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

// The file that a save replaces: the one a link names (links followed), or the name itself.
struct SavedFile {
    std::string path;
    bool throughLink = false;
    bool exists = false;
    struct stat st {
    };
};

SavedFile FileBehind(const QString& name)
{
    SavedFile f;
    f.path = QFile::encodeName(name).toStdString();
    struct stat st {
    };
    if (::lstat(f.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        f.throughLink = true;
        // Where the save writes: the end of the links (a name that does not exist yet too), found
        // as the save itself finds it.
        QFileInfo link(name);
        for (int depth = 0; depth < 128 && link.isSymLink(); ++depth)
            link.setFile(link.symLinkTarget());
        f.path = QFile::encodeName(link.filePath()).toStdString();
    }
    f.exists = ::stat(f.path.c_str(), &f.st) == 0;
    return f;
}

// Why the settings may not be written at `name`, nor a link there followed: a folder on the way to
// it, or to the file a link there names, that another account may change. Empty when none.
std::string WhyNotOurs(const QString& name)
{
    const std::string path = QFile::encodeName(name).toStdString();
    if (std::string why = CheckTrustedPath(FolderOf(path)); !why.empty())
        return why;
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return CheckTrustedPath(FolderOf(FileBehind(name).path));
    return {};
}

// Why a file cannot take `bytes` more in `folder` (a full disk, a quota, a size limit): a file of
// that size is written there and removed again. 0 when it can.
int WhyNoRoomFor(const std::string& folder, off_t bytes)
{
    ReplacingFile probe(folder + "/settings-room-check", ".XXXXXXXX");
    const std::string block(4096, '\n');
    bool written = probe.Create();
    for (off_t left = bytes; written && left > 0; left -= off_t(block.size()))
        written = probe.Write(
            std::string_view(block).substr(0, size_t(std::min<off_t>(left, off_t(block.size())))));
    written = written && probe.Flush();
    return written ? 0 : probe.ErrorNumber();
}

void Settle(const SavedFile& before)
{
    // The save puts a new file in place. A file that was there keeps the owner and the mode it had
    // (the user may have opened it to the group, or keep it elsewhere behind a link); a new one is
    // owner-only, since settings may hold passwords. Nothing is changed when nothing was written,
    // nor on a file that is not the one the save made.
    const int fd = ::open(before.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {
    };
    const bool replaced = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                          st.st_uid == ::geteuid() &&
                          (!before.exists || st.st_dev != before.st.st_dev || st.st_ino != before.st.st_ino);
    if (replaced) {
        if (before.exists && (st.st_uid != before.st.st_uid || st.st_gid != before.st.st_gid))
            (void)::fchown(fd, before.st.st_uid, before.st.st_gid);
        // The permission bits only: a set-id bit has no place on settings that root may have written.
        const mode_t mode = before.exists ? before.st.st_mode & 0777 : S_IRUSR | S_IWUSR;
        (void)::fchmod(fd, mode);
    }
    ::close(fd);
}

std::string WhyNotSaved(const QString& name)
{
    // The save writes a lock file beside the name, a new file beside the file it replaces, and
    // renames that over it: the first of these that cannot be done is the reason.
    const SavedFile file = FileBehind(name);
    const auto said = [](const std::string& what, int error) { return what + ": " + std::strerror(error); };
    if (file.exists && ::faccessat(AT_FDCWD, file.path.c_str(), W_OK, AT_EACCESS) != 0)
        return said(file.path + " cannot be written", errno);
    const std::string nameFolder = FolderOf(QFile::encodeName(name).toStdString());
    const std::string fileFolder = FolderOf(file.path);
    for (const std::string& folder : {nameFolder, fileFolder})
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            return said("no file can be made in " + folder, errno);
    if (const int error = WhyNoRoomFor(fileFolder, file.exists ? file.st.st_size + 4096 : 4096))
        return said("the file cannot be written", error);
    return "the file cannot be written";
}

} // namespace

// Writes only through MayWrite, also the ones QSettings makes by itself from the event loop.
class QtSettingsStore::CheckedSettings : public QSettings
{
  public:
    CheckedSettings(QtSettingsStore& owner, const QString& path)
        : QSettings(path, QSettings::IniFormat), m_owner(owner)
    {
    }

  protected:
    bool event(QEvent* e) override
    {
        // The save the event loop asks for goes the store's way, which checks and settles the file.
        if (e->type() == QEvent::UpdateRequest) {
            m_owner.Sync();
            return true;
        }
        return QSettings::event(e);
    }

  private:
    QtSettingsStore& m_owner;
};

QtSettingsStore::QtSettingsStore(const QString& filePath) : m_path(filePath)
{
    // Root run with another user's home (sudo -E, su without -) would write through that user's
    // links into root's own files, and leave files of root's in that home: nothing is written, and
    // no link followed, where another account may change the way to the file.
    if (const std::string why = WhyNotOurs(m_path); !why.empty()) {
        OpenReadOnly(why);
        return;
    }
    // A FIFO or a device would hold the program up in the open, or feed it without end.
    if (Inspect(m_path) == Entry::Other) {
        SetAside("is not a regular file");
        if (Inspect(m_path) == Entry::Other) {
            m_memory = std::make_unique<MemorySettingsStore>();
            return;
        }
    }
    if (Inspect(m_path) == Entry::Regular) {
        const QByteArray name = QFile::encodeName(m_path);
        struct stat st {
        };
        if (::stat(name.constData(), &st) == 0 && st.st_size > kMaxSettingsBytes) {
            SetAside("is larger than settings ever are (1 MB)");
            if (Inspect(m_path) != Entry::Missing) {
                m_memory = std::make_unique<MemorySettingsStore>();
                return;
            }
        } else if (const int fd = OpenRegularFile(name.toStdString()); fd >= 0) {
            ::close(fd);
        } else {
            // The user made it unreadable (mode 0000 or 0200, say): that is theirs to keep, so it is
            // neither set aside nor given another mode nor written over.
            std::fprintf(stderr,
                         "%s cannot be read (%s); it is left as it is, the defaults are in use and the "
                         "settings are not saved\n",
                         name.constData(), std::strerror(errno));
            m_told = true;
            m_memory = std::make_unique<MemorySettingsStore>();
            return;
        }
    }
    m_settings = std::make_unique<CheckedSettings>(*this, m_path);
    if (m_settings->status() != QSettings::FormatError)
        return;
    // Writing back over a file that could not be read would lose whatever it held: it is kept
    // aside for the user, and the program starts from its defaults.
    m_settings.reset();
    SetAside("cannot be read");
    m_settings = std::make_unique<CheckedSettings>(*this, m_path);
}

void QtSettingsStore::OpenReadOnly(const std::string& why)
{
    m_told = true;
    m_memory = std::make_unique<MemorySettingsStore>();
    const QByteArray name = QFile::encodeName(m_path);
    // Said once in a run, also when the file is opened by more than one part of the program, and
    // shown on the screen once the program's window is up.
    const auto tell = [&name](const char* format, const char* path, const std::string& reason) {
        std::string line(size_t(std::max(0, std::snprintf(nullptr, 0, format, path, reason.c_str()))), '\0');
        std::snprintf(line.data(), line.size() + 1, format, path, reason.c_str());
        TellLeftOut(LeftOut::Settings, name.toStdString(), line);
    };
    struct stat st {
    };
    if (::lstat(name.constData(), &st) != 0) {
        tell("%s: the settings are not saved, since %s", name.constData(), why);
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        tell("%s is a link that is not followed, since %s; the defaults are in use and the settings are "
             "not saved",
             name.constData(), why);
        return;
    }
    // What the file holds is read once, from the one regular file opened, into a private copy of
    // ours: whatever is put under the name later is never read, nor written.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    QByteArray content;
    struct stat opened {
    };
    bool read = fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                opened.st_size <= kMaxSettingsBytes;
    if (read) {
        char block[4096];
        ssize_t n = 0;
        while (content.size() <= kMaxSettingsBytes && (n = ::read(fd, block, sizeof block)) > 0)
            content.append(block, n);
        read = n == 0 && content.size() <= kMaxSettingsBytes;
    }
    if (fd >= 0)
        ::close(fd);
    const QString folder = QFile::decodeName(RuntimeFolder().c_str());
    auto copy = std::make_unique<QTemporaryFile>((folder.isEmpty() ? QDir::tempPath() : folder) +
                                                 QStringLiteral("/settings-XXXXXX.conf"));
    if (!read || !copy->open() || copy->write(content) != content.size() || !copy->flush()) {
        tell("%s is not read, since %s; the defaults are in use and the settings are not saved",
             name.constData(), why);
        return;
    }
    copy->close();
    tell("%s: the settings are read but not saved, since %s", name.constData(), why);
    m_memory.reset();
    m_copy = std::move(copy);
    m_settings = std::make_unique<CheckedSettings>(*this, m_copy->fileName());
    if (m_settings->status() == QSettings::FormatError) {
        m_settings.reset();
        m_memory = std::make_unique<MemorySettingsStore>();
    }
}

void QtSettingsStore::SetAside(const char* why)
{
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray stamp =
        QFile::encodeName(m_path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // A link is moved, never what it names; and never over a copy kept before (one of the same
    // second gets a number).
    QByteArray aside = stamp;
    bool kept = false;
    for (int n = 2; n < 1000; ++n) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE) == 0) {
            kept = true;
            break;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without no-replace renames: a name that is free now is taken.
            struct stat st {
            };
            if (::lstat(aside.constData(), &st) != 0 && errno == ENOENT &&
                ::rename(from.constData(), aside.constData()) == 0) {
                kept = true;
                break;
            }
        } else if (errno != EEXIST) {
            break;
        }
        aside = stamp + '-' + QByteArray::number(n);
    }
    if (kept)
        std::fprintf(stderr, "%s %s; it was kept as %s and the defaults are in use\n", from.constData(), why,
                     aside.constData());
    else
        std::fprintf(stderr,
                     "%s %s and cannot be moved aside; the defaults are in use and the settings are not "
                     "saved\n",
                     QFile::encodeName(m_path).constData(), why);
}

bool QtSettingsStore::MayWrite()
{
    if (m_copy)
        return false; // said at the start
    if (Inspect(m_path) != Entry::Other)
        return true;
    SaveFailed("it is not a regular file, nor a link to one, and is not written over");
    return false;
}

void QtSettingsStore::SaveFailed(const std::string& why)
{
    // Once: the settings stay in use in memory, and the user learns that they were not kept.
    if (m_told)
        return;
    m_told = true;
    std::fprintf(stderr, "%s: the settings could not be saved: %s\n", QFile::encodeName(m_path).constData(),
                 why.c_str());
}

QtSettingsStore::~QtSettingsStore()
{
    if (m_copy) {
        m_settings.reset(); // what it writes goes to the private copy, removed with it
        return;
    }
    if (m_settings && !MayWrite()) {
        // QSettings writes what is pending when it goes, whatever is under the name by then: it is
        // kept instead, never to be destroyed (this happens at most once, at the end of a run).
        static auto* const refused = new std::vector<QSettings*>;
        refused->push_back(m_settings.release());
        return;
    }
    Sync();
}

QString QtSettingsStore::ConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velora");
}

std::unique_ptr<QtSettingsStore> QtSettingsStore::OpenVelora()
{
    return std::make_unique<QtSettingsStore>(ConfigFolder() + QStringLiteral("/Velora.conf"));
}

std::unique_ptr<QtSettingsStore> QtSettingsStore::OpenViewer()
{
    return std::make_unique<QtSettingsStore>(ConfigFolder() + QStringLiteral("/TorvoViewer.conf"));
}

std::optional<std::string> QtSettingsStore::GetString(std::string_view group, std::string_view name) const
{
    if (m_memory)
        return m_memory->GetString(group, name);
    if (!IsValidSettingsName(name))
        return std::nullopt;
    const QVariant v = m_settings->value(Key(group, name));
    if (!v.isValid())
        return std::nullopt;
    // An unquoted value with commas in a hand-edited file reads as a list; take it back as text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", ")).toStdString();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().toStdString();
    return v.toString().toStdString();
}

std::optional<int64_t> QtSettingsStore::GetInt(std::string_view group, std::string_view name) const
{
    if (m_memory)
        return m_memory->GetInt(group, name);
    if (!IsValidSettingsName(name))
        return std::nullopt;
    const QVariant v = m_settings->value(Key(group, name));
    if (!v.isValid() || v.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return ParseInt(v.toString());
}

bool QtSettingsStore::SetString(std::string_view group, std::string_view name, std::string_view value)
{
    if (m_memory)
        return m_memory->SetString(group, name, value);
    if (!IsValidSettingsName(name) || !PrepareFolder())
        return false;
    // Text that is not UTF-8 (a folder's name, say) is kept as the bytes it is.
    if (Utf8ToUtf16(value))
        m_settings->setValue(Key(group, name),
                             QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    else
        m_settings->setValue(Key(group, name),
                             QByteArray(value.data(), static_cast<qsizetype>(value.size())));
    return m_settings->status() == QSettings::NoError;
}

bool QtSettingsStore::SetInt(std::string_view group, std::string_view name, int64_t value)
{
    if (m_memory)
        return m_memory->SetInt(group, name, value);
    if (!IsValidSettingsName(name) || !PrepareFolder())
        return false;
    m_settings->setValue(Key(group, name), static_cast<qlonglong>(value));
    return m_settings->status() == QSettings::NoError;
}

bool QtSettingsStore::GroupExists(std::string_view group) const
{
    if (m_memory)
        return m_memory->GroupExists(group);
    const std::string g = NormalizeSettingsGroup(group);
    if (g.empty())
        return QFileInfo::exists(m_path) || !m_settings->allKeys().isEmpty();
    m_settings->beginGroup(QString::fromStdString(g));
    const bool exists = !m_settings->allKeys().isEmpty();
    m_settings->endGroup();
    return exists;
}

bool QtSettingsStore::Remove(std::string_view group, std::string_view name)
{
    if (m_memory)
        return m_memory->Remove(group, name);
    if (!IsValidSettingsName(name))
        return false;
    const QString key = Key(group, name);
    if (!m_settings->contains(key))
        return false;
    m_settings->remove(key);
    return true;
}

bool QtSettingsStore::PrepareFolder() const
{
    if (m_copy)
        return true;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (QFileInfo::exists(folder))
        return true;
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, kOwnerFolder);
    return true;
}

bool QtSettingsStore::Sync()
{
    if (m_memory || m_copy || !MayWrite())
        return false;
    const SavedFile before = FileBehind(m_path);
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError) {
        Settle(before);
        return true;
    }
    // The file is replaced whole or not at all, so it keeps what it held.
    SaveFailed(WhyNotSaved(m_path) + "; it keeps its earlier content");
    return false;
}

} // namespace torvo
