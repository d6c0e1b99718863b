#include "platform/qt/ScratchFolder.h"

#include "platform/DeleteTree.h"

#include <QDir>
#include <QTemporaryDir>

namespace torvo
{

ScratchFolder::ScratchFolder(const std::string& tag)
{
    QString safeTag;
    for (char c : tag)
        safeTag += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? QChar(c)
                                                                                              : QChar(u'_');
    // QTemporaryDir makes the folder with mode 0700 under a name no one else can predict.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/torvo-") + safeTag + QStringLiteral("-XXXXXX"));
    if (!dir.isValid())
        return;
    dir.setAutoRemove(false); // removed by DeleteTree, which never follows links
    m_path = dir.path().toStdString();
}

ScratchFolder::~ScratchFolder()
{
    if (!m_path.empty())
        DeleteTree(m_path, true);
}

} // namespace torvo
