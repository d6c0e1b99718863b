#pragma once
// Brings the USB library's arrival and removal notices from its watch thread onto the GUI thread.
#include "platform/mpusb/mpusbapi.h"

#include <QObject>

class DeviceNotifier : public QObject
{
    Q_OBJECT
  public:
    explicit DeviceNotifier(QObject* parent = nullptr);
    ~DeviceNotifier() override;

    // Starts the library's watch of the instrument; false when there is none to start.
    bool Start(MpusbWatchDevicesFn watch);
    // Ends it: once this returns no notice comes any more.
    void Stop();

  signals:
    // kMpusbDeviceArrival or kMpusbDeviceRemoval, on this object's thread.
    void deviceChange(uint32_t event);

  private:
    static void Notify(void* self, uint32_t event);
    MpusbWatchDevicesFn m_watch = nullptr;
};
