#pragma once
// The viewer's binding of the USB pipe library and its one instrument link, kept apart from the
// operating program's. Without the library, or with an entry point missing, there is no link object
// for the whole run and the viewer works without an instrument.
#include "link/UsbEntryPoints.h"

#include <string>
#include <vector>

namespace torvo::viewer
{

class CViewerLink;

// Binds libmpusbapi.so from the viewer's folder (else ../lib beside it) and creates the link object.
// A binding made before is undone first. True when the link object exists.
bool LoadUSBLibrary();
bool LoadUSBLibraryFrom(const std::vector<std::string>& folders);
// The same over entry points supplied by the caller (an in-process instrument); all seven needed.
bool BindUSBEntryPoints(const UsbEntryPoints& entryPoints);
// Deletes the link object and frees the library. The pipes are not closed here: close the link first.
void UnloadUSBLibrary();
// The one link object; none without a binding.
CViewerLink* Instrument();
// The library's device watch (arrival and removal notices); null when the library has none or
// the entry points came from the caller.
MpusbWatchDevicesFn WatchEntryPoint();

} // namespace torvo::viewer
