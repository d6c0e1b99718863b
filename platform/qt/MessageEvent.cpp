/*
 * Wraps a window message in a Qt event of one registered type and queues it for a receiver's event
 * loop.
 */
#include "platform/qt/MessageEvent.h"

#include <QCoreApplication>

namespace torvo
{

QEvent::Type MessageEvent::Type()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostWindowMessage(QObject* receiver, const WindowMessage& message)
{
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new MessageEvent(message));
    return true;
}

} // namespace torvo
