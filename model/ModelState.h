#pragma once
// What the parts of one model share besides its parameters: the program's services, the
// circumstances the model was made for, and the two values a stored set-up carries beside its
// parameters. The model owns it; its parts hold it by reference.
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"

#include <cstdint>
#include <string>

class IInstrumentFiles;
class IInstrumentPort;
class ModelServices;

class ModelState
{
  public:
    // `services` (not owned) outlives the model.
    explicit ModelState(ModelServices& services) : m_services(services) {}
    ModelState(const ModelState&) = delete;
    ModelState& operator=(const ModelState&) = delete;

    ModelServices& Services() const { return m_services; }
    // The instrument this model writes to: none in the plug-in build, which drives no instrument.
    IInstrumentPort* Port() const;
    IInstrumentFiles* Files() const;
    const std::u16string& Text(int n) const;
    // The instrument's link option: one value, kept by the link that reads and writes it.
    bool LinkDelayFollowsProbeDelay() const;

    // What the creator sets before the parameters are defined.
    UnitSystem units = UnitSystem::Metric;
    MeasuringFamily model = MeasuringFamily::FlawDetection;
    int rFamily = 0;
    // The record viewer's build: its own parameter set, no classic panel, no instrument.
    int plugInBuild = 0;

    // Probe delay kept while Multiecho holds it at 0 in thickness gauging, and the display-delay
    // flag; both travel in the set-up record.
    float storedProbeDelay = 0;
    int ddFlag = 0;

  private:
    ModelServices& m_services;
};
