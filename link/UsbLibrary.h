#pragma once
// The program's one instrument link and the USB pipe library behind it.
#include "link/UsbEntryPoints.h"

#include <string>
#include <vector>

namespace torvo
{
class CUSBInstrument;
class ILockStateSource;
} // namespace torvo

// Loads libmpusbapi.so from the program's folder, else from ../lib beside it, binds its seven
// entry points and creates the link object. 1 on success; 0 with the reason on standard error
// (no link object then).
int LoadUsbLibrary();
// As LoadUsbLibrary, looking in the given folders in order.
int LoadUsbLibraryFrom(const std::vector<std::string>& folders);
// Creates the link object over entry points bound by the caller (an in-process instrument).
int BindUsbEntryPoints(const UsbEntryPoints& entryPoints);
// Deletes the link object (if any), unloads the library and clears the entry points.
void FreeUsbLibrary();
// Deletes the link object and leaves the library loaded (the exit sequence frees it next).
void DeleteInstrument();
// The one link object; none before LoadUsbLibrary succeeded.
torvo::CUSBInstrument* Instrument();
// The lock state read through the one link object; none without it.
torvo::ILockStateSource* LockStateSource();

// The module underneath, for a program that keeps a link of its own: opens libmpusbapi.so from the
// first of `folders` that has it and binds all seven entry points into `out`. The module handle, or
// nullptr with `out` cleared and the reason on standard error (prefixed with `program`).
void* OpenUsbModule(const std::vector<std::string>& folders, UsbEntryPoints& out, const char* program);
void CloseUsbModule(void* module);
// The program's folder and ../lib beside it, where the library is installed.
std::vector<std::string> DefaultUsbLibraryFolders();
