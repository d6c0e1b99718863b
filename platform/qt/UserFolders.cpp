#include "platform/qt/UserFolders.h"

#include "platform/UserCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace torvo
{
namespace
{

std::string OwnerOnlyFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return {};
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder.toStdString();
}

std::string OwnerOnlyFolder(QStandardPaths::StandardLocation base)
{
    const QString root = QStandardPaths::writableLocation(base);
    if (root.isEmpty())
        return {};
    return OwnerOnlyFolder(root + QStringLiteral("/Velora"));
}

} // namespace

std::string UserDataFolder()
{
    return OwnerOnlyFolder(QStandardPaths::GenericDataLocation);
}

std::string UserCacheFolder()
{
    return OwnerOnlyFolder(QString::fromStdString(UserCachePath()));
}

std::string DocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder.toStdString();
}

std::string RuntimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder.toStdString();
}

} // namespace torvo
