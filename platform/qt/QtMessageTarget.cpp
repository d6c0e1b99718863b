/*
 * Posted messages travel the Qt event loop as MessageEvents, while sent ones go straight to the
 * handler; both end at the same handler.
 */
#include "platform/qt/QtMessageTarget.h"

#include "platform/qt/MessageEvent.h"

namespace torvo
{

QtMessageTarget::QtMessageTarget(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

bool QtMessageTarget::PostMessage(uint32_t code, uintptr_t wParam, intptr_t lParam)
{
    return PostWindowMessage(this, {code, wParam, lParam});
}

intptr_t QtMessageTarget::SendMessage(uint32_t code, uintptr_t wParam, intptr_t lParam)
{
    // Without a handler, a sent message yields 0.
    return m_handler ? m_handler({code, wParam, lParam}) : 0;
}

bool QtMessageTarget::event(QEvent* e)
{
    if (e->type() == MessageEvent::Type()) {
        if (m_handler)
            m_handler(static_cast<MessageEvent*>(e)->Message());
        // A message event counts as handled even without a handler, so QObject::event never sees
        // it.
        return true;
    }
    return QObject::event(e);
}

} // namespace torvo
