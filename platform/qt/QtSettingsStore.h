#pragma once
// The settings store over an INI file: $XDG_CONFIG_HOME/Velora/Velora.conf for the operating program
// (and the plug-in), Velora/TorvoViewer.conf for the viewer. Groups are INI sections; names are
// case-sensitive. The folder and the file are kept owner-only, since settings may hold passwords.
// Only a regular file is read or written, also through a link (settings kept in a repository of
// dotfiles): anything else under the name (a FIFO, a folder, a device, a link to one) is set aside
// at the start like a damaged file, and never written over; so is a file larger than 1 MB. A file
// the user made unreadable is left as it is: the defaults are used and nothing is saved.
// Where another account may change a folder on the way to the file, or to the file a link there
// names (another user's home, when root runs with that user's environment), nothing is written and
// no link is followed: a regular file there is read once, and the settings then live in memory.
#include "platform/ISettingsStore.h"

#include <QString>
#include <memory>
#include <string>

class QSettings;
class QTemporaryFile;

namespace torvo
{

class QtSettingsStore : public ISettingsStore
{
  public:
    explicit QtSettingsStore(const QString& filePath);
    ~QtSettingsStore() override;

    // $XDG_CONFIG_HOME/Velora (QStandardPaths' generic config folder + "/Velora").
    static QString ConfigFolder();
    static std::unique_ptr<QtSettingsStore> OpenVelora();
    static std::unique_ptr<QtSettingsStore> OpenViewer();

    QString FilePath() const { return m_path; }

    std::optional<std::string> GetString(std::string_view group, std::string_view name) const override;
    std::optional<int64_t> GetInt(std::string_view group, std::string_view name) const override;
    bool SetString(std::string_view group, std::string_view name, std::string_view value) override;
    bool SetInt(std::string_view group, std::string_view name, int64_t value) override;
    bool GroupExists(std::string_view group) const override;
    bool Remove(std::string_view group, std::string_view name) override;
    bool Sync() override;

    // Whether the settings may be written now: the name is missing, a regular file, or a link to
    // one (or to nothing yet). Says once on standard error why not.
    bool MayWrite();

  private:
    class CheckedSettings;
    bool PrepareFolder() const;
    void SetAside(const char* why);
    void OpenReadOnly(const std::string& why);
    void SaveFailed(const std::string& why);

    QString m_path;
    // The private copy of a file that is read but never written (OpenReadOnly).
    std::unique_ptr<QTemporaryFile> m_copy;
    std::unique_ptr<QSettings> m_settings;
    // The settings are used in memory only: what is under the name can be neither read nor moved.
    std::unique_ptr<ISettingsStore> m_memory;
    bool m_told = false;
};

} // namespace torvo
