#pragma once
// The model's register and file ports over the instrument link.
#include "model/IInstrumentFiles.h"
#include "model/IInstrumentPort.h"

class InstrumentFileService;
class RegisterWriter;
namespace torvo
{
class CUSBInstrument;
}

class USBInstrumentPort final : public IInstrumentPort, public IInstrumentFiles
{
  public:
    // The registers and files go straight to the link's roles; the link itself answers only what it
    // learnt of the instrument when it opened it.
    explicit USBInstrumentPort(torvo::CUSBInstrument& link);

    int IsHardwareVariant2() const override;
    int IsHardwareVariant3() const override;
    bool LinkDelayOption() const override;
    int Set(RegisterGroup group, double value) override;
    void Queue(RegisterGroup group, double value) override;
    int Flush() override;
    int SetAutoDelay(int32_t on) override;
    int WriteFile(std::string_view name, const uint8_t* data, int32_t size) override;
    int32_t ReadFile(std::string_view name, std::vector<uint8_t>& out) override;
    int DeleteFile(std::string_view name) override;

  private:
    torvo::CUSBInstrument& m_link;
    RegisterWriter& m_registers;
    InstrumentFileService& m_files;
};
