/*
 * Loads a button picture by id from compiled-in image resources.
 */
#include "shell/ui/ControlImages.h"

#include <QString>

namespace controls
{

QImage ControlImage(int id)
{
    return QImage(QStringLiteral(":/images/%1.png").arg(id));
}

} // namespace controls
