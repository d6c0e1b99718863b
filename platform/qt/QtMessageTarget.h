#pragma once
// A message target on the Qt event loop: posted messages arrive through the loop, sent ones at once,
// both at the one handler.
#include "platform/WindowMessage.h"

#include <QObject>
#include <functional>

namespace torvo
{

class QtMessageTarget : public QObject, public IMessageTarget
{
    Q_OBJECT
  public:
    using Handler = std::function<intptr_t(const WindowMessage&)>;

    explicit QtMessageTarget(Handler handler, QObject* parent = nullptr);

    bool PostMessage(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) override;
    intptr_t SendMessage(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) override;

  protected:
    bool event(QEvent* e) override;

  private:
    Handler m_handler;
};

} // namespace torvo
