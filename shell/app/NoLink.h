/*
 * Supplies an instrument type whose calls do nothing: every query and command returns 0, a file
 * read returns -1 and leaves the vector as it was, and Instrument() hands out a null pointer, so
 * callers must test it before any call.
 */
#pragma once
// Temporary: the build before the instrument link exists. Remove with the link's arrival.
#include <cstdint>
#include <string_view>
#include <vector>
struct CUSBInstrument {
  int EnumerateDevices() { return 0; }
  int OpenDevice(int) { return 0; }
  void CloseDevice() {}
  int SetTofMode(bool) { return 0; }
  int ShutDown() { return 0; }
  int FileExists(std::string_view) { return 0; }
  // -1 is the only result here that differs from the 0 every other call gives.
  int32_t ReadInstrumentFile(std::string_view, std::vector<uint8_t>&) { return -1; }
  int WriteInstrumentFile(std::string_view, const uint8_t*, int32_t) { return 0; }
  int IsExtendedModel() const { return 0; }
  int IsHardwareVariant2() const { return 0; }
  int IsHardwareVariant3() const { return 0; }
};
// Always null, so no CUSBInstrument member is ever reached through this function.
inline CUSBInstrument* Instrument() { return nullptr; }
inline int LoadUsbLibrary() { return 0; }
inline void FreeUsbLibrary() {}
