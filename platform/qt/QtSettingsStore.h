#pragma once
// The settings store over an INI file: $XDG_CONFIG_HOME/Velora/Velora.conf for the operating program
// (and the plug-in), Velora/TorvoViewer.conf for the viewer. Groups are INI sections; names are
// case-sensitive. The folder and the file are kept owner-only, since settings may hold passwords.
#include "platform/ISettingsStore.h"

#include <QString>
#include <memory>

class QSettings;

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

  private:
    bool PrepareFolder() const;

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace torvo
