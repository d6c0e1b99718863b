#include "platform/qt/QtSettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <charconv>
#include <cstdio>

namespace torvo
{
namespace
{

constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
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

} // namespace

QtSettingsStore::QtSettingsStore(const QString& filePath)
    : m_path(filePath), m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    if (m_settings->status() != QSettings::FormatError)
        return;
    // Writing back over a file that could not be read would lose whatever it held: it is kept
    // aside for the user, and the program starts from its defaults.
    m_settings.reset();
    const QString aside = m_path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::rename(m_path, aside))
        std::fprintf(stderr, "%s cannot be read; it was kept as %s and the defaults are in use\n",
                     QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData());
    else
        std::fprintf(stderr, "%s cannot be read and cannot be moved aside; the defaults are in use\n",
                     QFile::encodeName(m_path).constData());
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
}

QtSettingsStore::~QtSettingsStore()
{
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
    if (!IsValidSettingsName(name))
        return std::nullopt;
    const QVariant v = m_settings->value(Key(group, name));
    if (!v.isValid())
        return std::nullopt;
    // An unquoted value with commas in a hand-edited file reads as a list; take it back as text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", ")).toStdString();
    return v.toString().toStdString();
}

std::optional<int64_t> QtSettingsStore::GetInt(std::string_view group, std::string_view name) const
{
    if (!IsValidSettingsName(name))
        return std::nullopt;
    const QVariant v = m_settings->value(Key(group, name));
    if (!v.isValid() || v.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return ParseInt(v.toString());
}

bool QtSettingsStore::SetString(std::string_view group, std::string_view name, std::string_view value)
{
    if (!IsValidSettingsName(name) || !PrepareFolder())
        return false;
    m_settings->setValue(Key(group, name),
                         QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    return m_settings->status() == QSettings::NoError;
}

bool QtSettingsStore::SetInt(std::string_view group, std::string_view name, int64_t value)
{
    if (!IsValidSettingsName(name) || !PrepareFolder())
        return false;
    m_settings->setValue(Key(group, name), static_cast<qlonglong>(value));
    return m_settings->status() == QSettings::NoError;
}

bool QtSettingsStore::GroupExists(std::string_view group) const
{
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
    m_settings->sync();
    if (QFileInfo::exists(m_path))
        QFile::setPermissions(m_path, kOwnerFile);
    return m_settings->status() == QSettings::NoError;
}

} // namespace torvo
