/*
 * Adapts IInstrumentAccess to the program's one instrument link, so the main window's instrument
 * calls all go through this class, each method delegating to that link.
 */
#pragma once
// The main window's instrument operations over the program's one instrument link.
#include "shell/IInstrumentAccess.h"

class CLinkInstrumentAccess : public IInstrumentAccess {
public:
  int EnumerateDevices() override;
  int OpenDevice(int entry) override;
  void CloseDevice() override;
  void SetTofMode(int on) override;
  int ShutDown() override;
  bool FileExists(const std::string& name) override;
  bool ReadInstrumentFile(const std::string& name, std::vector<uint8_t>& data) override;
  bool WriteInstrumentFile(const std::string& name, const std::vector<uint8_t>& data) override;
  bool IsExtendedModel() override;
  bool IsHardwareVariant2() override;
  bool IsHardwareVariant3() override;
};
