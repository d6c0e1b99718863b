#pragma once
// A window message as a Qt event: posted to a QObject and delivered by its event loop. Window classes
// may handle it in event() themselves; QtMessageTarget does so for logic that has no window.
#include "platform/WindowMessage.h"

#include <QEvent>

class QObject;

namespace torvo
{

class MessageEvent : public QEvent
{
  public:
    explicit MessageEvent(const WindowMessage& message) : QEvent(Type()), m_message(message) {}
    const WindowMessage& Message() const { return m_message; }

    // The event type registered for window messages.
    static QEvent::Type Type();

  private:
    WindowMessage m_message;
};

// Queues `message` for `receiver`; false when there is no receiver. Qt drops the event if the
// receiver is destroyed before it is delivered.
bool PostWindowMessage(QObject* receiver, const WindowMessage& message);

} // namespace torvo
