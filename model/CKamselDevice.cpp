// CKamsel: turning parameter values into instrument register values.
#include "model/CKamsel.h"

#include "model/IInstrumentPort.h"
#include "model/ModelGlobals.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cstdlib>

namespace
{

int32_t Round(double x)
{
    return torvo::RoundToInt32(x);
}

constexpr int32_t kGateOffLevel = 200;

} // namespace

IInstrumentPort* CKamsel::InstrumentPort() const
{
    return plugInBuild_ ? nullptr : ModelInstrumentPort();
}

// The instrument's link option: one value, kept by the link that reads and writes it.
bool CKamsel::LinkDelayFollowsProbeDelay() const
{
    const IInstrumentPort* port = InstrumentPort();
    return port && port->LinkDelayOption();
}

void CKamsel::PushAllToDevice()
{
    IInstrumentPort* port = InstrumentPort();
    if (!port)
        return;
    // Sends what the last SendRangeAndDelay, SendDisplayMode and SendGate computed.
    port->SetRange(rangeTicks_);
    port->SetDelay(delayTicks_);
    port->SetPulseWidth(Rounded(2));
    port->SetFiringLevel(Rounded(32));
    port->SetFilter(Rounded(6));
    port->SetGain(Param(4)->GetValue());
    port->SetPrf(Rounded(3));
    port->SetPulserMode((Rounded(21) * 2) | Rounded(5));
    port->SetDisplayMode(displayModeByte_);
    port->SetMeasModeFlag(Rounded(27) > 1 ? 1 : 0);
    port->SetGateAStart(gateRegistersA_.start);
    port->SetGateAEnd(gateRegistersA_.end);
    port->SetGateAThreshold(gateRegistersA_.level);
    port->SetGateBStart(gateRegistersB_.start);
    port->SetGateBEnd(gateRegistersB_.end);
    port->SetGateBThreshold(gateRegistersB_.level);
    port->SetReject(Rounded(10));
    port->SetAutoDelay(Rounded(35) != 0 ? 1 : 0);
}

void CKamsel::SendRangeAndDelay()
{
    const float v = static_cast<float>(Param(7)->GetValue() / 2000);
    if (!(v > 0))
        return; // no velocity yet: nothing sensible to compute
    const float t = static_cast<float>(Param(8)->GetValue() / v);
    const float e = static_cast<float>(Param(9)->GetValue() + t);
    rangeTicks_ = Round(static_cast<double>(t) * 100);
    // Taken as a difference so that delay + range is always the rounded window end.
    delayTicks_ = Round(static_cast<double>(e) * 100) - rangeTicks_;
    IInstrumentPort* port = InstrumentPort();
    if (torvo::LoadingFlag || !port)
        return;
    port->QueueRange(rangeTicks_);
    port->QueueDelay(delayTicks_);
}

void CKamsel::SendDisplayMode()
{
    switch (Rounded(11)) {
    case 0:
        displayModeByte_ = 0;
        break;
    case 1:
        displayModeByte_ = 21;
        break;
    case 2:
        displayModeByte_ = 42;
        break;
    default:
        // RF: one bit pair per gate tells whether its threshold lies above or below the zero line.
        displayModeByte_ = static_cast<uint8_t>(48 + (Rounded(16) > 0 ? 1 : 2) + (Rounded(20) > 0 ? 4 : 8));
        break;
    }
    IInstrumentPort* port = InstrumentPort();
    if (torvo::LoadingFlag || !port)
        return;
    port->QueueDisplayMode(displayModeByte_);
}

void CKamsel::SendGate(int gate, uint32_t mask)
{
    if (gate != 0 && gate != 1)
        return;
    const int first = gate == 0 ? 13 : 17; // start, switch, width, threshold
    GateRegisters& regs = gate == 0 ? gateRegistersA_ : gateRegistersB_;
    const int32_t previousLevel = regs.level;

    const float v = static_cast<float>(Param(7)->GetValue() / 2000);
    const float ws = Param(9)->GetValue();
    const float we = v > 0 ? static_cast<float>(Param(8)->GetValue() / v + ws) : ws;
    auto turnOff = [&regs] {
        regs.active = 0;
        regs.start = 0;
        regs.end = 1;
        regs.level = kGateOffLevel;
    };

    if (Rounded(first + 1) == 0 || !(v > 0)) {
        turnOff();
    } else {
        bool outside = false;
        if (mask & 3u) {
            const float gs = static_cast<float>(Param(12)->GetValue() + Param(first)->GetValue() / v);
            const float ge = static_cast<float>(Param(first + 2)->GetValue() / v + gs);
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
            regs.level = std::abs(Round(static_cast<double>(Param(first + 3)->GetValue()) * 2.55));
    }

    IInstrumentPort* port = InstrumentPort();
    if (torvo::LoadingFlag || !port)
        return;
    if (mask & 1u) {
        gate == 0 ? port->QueueGateAStart(regs.start) : port->QueueGateBStart(regs.start);
        gate == 0 ? port->QueueGateAEnd(regs.end) : port->QueueGateBEnd(regs.end);
    }
    if (mask & 2u)
        gate == 0 ? port->QueueGateAEnd(regs.end) : port->QueueGateBEnd(regs.end);
    // The level also goes out when it changed without being asked for, so the instrument never
    // keeps the off level of a gate that has come back into the window (or the reverse).
    if ((mask & 4u) || regs.level != previousLevel)
        gate == 0 ? port->QueueGateAThreshold(regs.level) : port->QueueGateBThreshold(regs.level);
}
