#pragma once
// The instrument operations that the main window and the program's exit use, named as the link
// names them. The program binds them to the one instrument link; tests bind a recording fake.
#include <cstdint>
#include <string>
#include <vector>

class IInstrumentAccess {
public:
  virtual ~IInstrumentAccess() = default;
  virtual int EnumerateDevices() = 0;          // number of instruments found
  virtual int OpenDevice(int entry) = 0;       // 1 opened, 0 not
  virtual void CloseDevice() = 0;              // safe when nothing is open
  virtual void SetTofMode(int on) = 0;
  virtual int ShutDown() = 0;                  // power-off command; exchange result
  virtual bool FileExists(const std::string& name) = 0;
  // The whole file; false when it could not be read. An absent file may read as empty.
  virtual bool ReadInstrumentFile(const std::string& name, std::vector<uint8_t>& data) = 0;
  virtual bool WriteInstrumentFile(const std::string& name, const std::vector<uint8_t>& data) = 0;
  virtual bool IsExtendedModel() = 0;
  virtual bool IsHardwareVariant2() = 0;
  virtual bool IsHardwareVariant3() = 0;
};
