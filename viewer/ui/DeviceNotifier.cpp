/*
 * Starts and stops the USB library's device watch, and turns each notice that the library reports
 * on its own thread into a queued deviceChange signal on this object's thread.
 */
#include "viewer/ui/DeviceNotifier.h"

#include "link/CUSBInstrument.h"

#include <QMetaObject>

DeviceNotifier::DeviceNotifier(QObject* parent) : QObject(parent) {}

DeviceNotifier::~DeviceNotifier()
{
    Stop();
}

bool DeviceNotifier::Start(MpusbWatchDevicesFn watch)
{
    Stop();
    // A watch function that returns 0 counts as failure, and m_watch then stays null.
    if (!watch || watch(torvo::CUSBInstrument::kDeviceString, &DeviceNotifier::Notify, this) == 0)
        return false;
    m_watch = watch;
    return true;
}

void DeviceNotifier::Stop()
{
    if (m_watch)
        m_watch(nullptr, nullptr, nullptr);
    m_watch = nullptr;
}

// This runs on the library's thread, so the emit waits until the receiver's event loop runs the
// queued call.
void DeviceNotifier::Notify(void* self, uint32_t event)
{
    auto* notifier = static_cast<DeviceNotifier*>(self);
    QMetaObject::invokeMethod(
        notifier, [notifier, event] { emit notifier->deviceChange(event); }, Qt::QueuedConnection);
}
