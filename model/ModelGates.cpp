#include "model/ModelGates.h"

#include "model/ApplyParameterToInstrument.h"
#include "model/CKamselShared.h"
#include "model/IAScanPainter.h"
#include "model/IInstrumentPort.h"
#include "model/ModelBinding.h"
#include "model/ModelServices.h"
#include "model/ModelState.h"

#include <algorithm>
#include <cstdlib>

using kamsel::Round;

namespace
{

constexpr int32_t kGateOffLevel = 200;

} // namespace

ModelGates::ModelGates(ModelParams& params, const ModelBinding& binding, const ModelState& state)
    : ParamReader(params), m_binding(binding), m_state(state)
{
}

void ModelGates::PushAllToDevice()
{
    IInstrumentPort* port = m_state.Port();
    if (!port)
        return;
    // The computed groups go out as the last SendRangeAndDelay, SendDisplayMode and SendGate left them.
    for (const SetupPushItem& item : SetupPush()) {
        if (!item.from)
            port->Set(item.group, ComputedRegister(item.group));
        else if (FindParamSend(*item.from)->form == SendForm::kAutoDelayBit)
            port->SetAutoDelay(static_cast<int32_t>(RegisterValue(m_params, *item.from)));
        else
            port->Set(item.group, RegisterValue(m_params, *item.from));
    }
}

int32_t ModelGates::ComputedRegister(RegisterGroup group) const
{
    switch (group) {
    case RegisterGroup::Range:
        return m_rangeTicks;
    case RegisterGroup::Delay:
        return m_delayTicks;
    case RegisterGroup::DisplayMode:
        return m_displayModeByte;
    case RegisterGroup::GateAStart:
        return m_registers[0].start;
    case RegisterGroup::GateAEnd:
        return m_registers[0].end;
    case RegisterGroup::GateAThreshold:
        return m_registers[0].level;
    case RegisterGroup::GateBStart:
        return m_registers[1].start;
    case RegisterGroup::GateBEnd:
        return m_registers[1].end;
    case RegisterGroup::GateBThreshold:
        return m_registers[1].level;
    default:
        return 0; // a parameter's own send forms the others
    }
}

void ModelGates::SendRangeAndDelay()
{
    const float v = static_cast<float>(Param(ParamId::USVelocity)->GetValue() / 2000);
    if (!(v > 0))
        return; // no velocity yet: nothing sensible to compute
    const float t = static_cast<float>(Param(ParamId::Range)->GetValue() / v);
    const float e = static_cast<float>(Param(ParamId::DisplayDelay)->GetValue() + t);
    m_rangeTicks = Round(static_cast<double>(t) * 100);
    // Taken as a difference so that delay + range is always the rounded window end.
    m_delayTicks = Round(static_cast<double>(e) * 100) - m_rangeTicks;
    IInstrumentPort* port = m_state.Port();
    if (m_state.Services().Loading() || !port)
        return;
    port->Queue(RegisterGroup::Range, m_rangeTicks);
    port->Queue(RegisterGroup::Delay, m_delayTicks);
}

void ModelGates::SendDisplayMode()
{
    switch (GetDisplayMode()) {
    case DisplayMode::Full:
        m_displayModeByte = 0;
        break;
    case DisplayMode::PosHalf:
        m_displayModeByte = 21;
        break;
    case DisplayMode::NegHalf:
        m_displayModeByte = 42;
        break;
    case DisplayMode::Rf:
        // RF: one bit pair per gate tells whether its threshold lies above or below the zero line.
        m_displayModeByte = static_cast<uint8_t>(48 + (Rounded(ParamId::aThreshold) > 0 ? 1 : 2) +
                                                 (Rounded(ParamId::bThreshold) > 0 ? 4 : 8));
        break;
    }
    IInstrumentPort* port = m_state.Port();
    if (m_state.Services().Loading() || !port)
        return;
    port->Queue(RegisterGroup::DisplayMode, m_displayModeByte);
}

void ModelGates::SendGate(int gate, uint32_t mask)
{
    if (gate != 0 && gate != 1)
        return;
    const GateParamIds g = GateParams(gate);
    GateRegisters& regs = m_registers[static_cast<size_t>(gate)];
    const int32_t previousLevel = regs.level;

    const float v = static_cast<float>(Param(ParamId::USVelocity)->GetValue() / 2000);
    const float ws = Param(ParamId::DisplayDelay)->GetValue();
    const float we = v > 0 ? static_cast<float>(Param(ParamId::Range)->GetValue() / v + ws) : ws;
    auto turnOff = [&regs] {
        regs.active = 0;
        regs.start = 0;
        regs.end = 1;
        regs.level = kGateOffLevel;
    };

    if (Rounded(g.onOff) == 0 || !(v > 0)) {
        turnOff();
    } else {
        bool outside = false;
        if (mask & 3u) {
            const float gs =
                static_cast<float>(Param(ParamId::ProbeDelay)->GetValue() + Param(g.start)->GetValue() / v);
            const float ge = static_cast<float>(Param(g.width)->GetValue() / v + gs);
            outside = ws > ge || we < gs;
            if (outside) {
                turnOff();
            } else {
                regs.active = 1;
                regs.start = Round(static_cast<double>(std::max(ws, gs)) * 100);
                regs.end = Round(static_cast<double>(std::min(ge, we)) * 100);
            }
        }
        // A gate found wholly outside the window keeps the off level; one found back inside gets
        // its threshold again even when the level was not asked for, so that a later full push
        // does not send the off level of a visible gate.
        const bool backInside = (mask & 3u) && !outside && regs.level == kGateOffLevel;
        if (!outside && ((mask & 4u) || backInside))
            regs.level = std::abs(Round(static_cast<double>(Param(g.threshold)->GetValue()) * 2.55));
    }

    IInstrumentPort* port = m_state.Port();
    if (m_state.Services().Loading() || !port)
        return;
    const RegisterGroup start = gate == 0 ? RegisterGroup::GateAStart : RegisterGroup::GateBStart;
    const RegisterGroup end = gate == 0 ? RegisterGroup::GateAEnd : RegisterGroup::GateBEnd;
    const RegisterGroup threshold = gate == 0 ? RegisterGroup::GateAThreshold : RegisterGroup::GateBThreshold;
    if (mask & 1u) {
        port->Queue(start, regs.start);
        port->Queue(end, regs.end);
    }
    if (mask & 2u)
        port->Queue(end, regs.end);
    // The level also goes out when it changed without being asked for, so the instrument never
    // keeps the off level of a gate that has come back into the window (or the reverse).
    if ((mask & 4u) || regs.level != previousLevel)
        port->Queue(threshold, regs.level);
}

void ModelGates::SyncGates(uint32_t mask)
{
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    const float range = Param(ParamId::Range)->GetValue();
    const float probeDelay = Param(ParamId::ProbeDelay)->GetValue();
    const float displayDelay = Param(ParamId::DisplayDelay)->GetValue();
    for (int gate = 0; gate < 2; ++gate) {
        if (!(mask & (1u << gate)))
            continue;
        const GateParamIds g = GateParams(gate);
        GateScreen& screen = m_screens[static_cast<size_t>(gate)];
        if (range > 0) {
            screen.start =
                (Param(g.start)->GetValue() + velocity / 2000 * (probeDelay - displayDelay)) / range;
            screen.width = Param(g.width)->GetValue() / range;
        }
        screen.shown = Rounded(g.onOff);
        screen.level = static_cast<int16_t>(Rounded(g.threshold));
        if (m_binding.Painter())
            m_binding.Painter()->SetGate(gate, screen.shown, screen.start, screen.width, screen.level, 0);
    }
}
