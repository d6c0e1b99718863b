#pragma once
// The notices a review window receives from its model. The plug-in numbers them apart from the
// operating program's parameter notices (wParam = parameter number, 100 for held/live).
#include "model/IParamObserver.h"
#include "platform/WindowMessage.h"

#include <cstdint>

namespace PlugInMessage
{
constexpr uint32_t kValue = torvo::WM_APP + 0x106; // value changed
constexpr uint32_t kStep = torvo::WM_APP + 0x109;  // step size changed
constexpr uint32_t kState = torvo::WM_APP + 0x10B; // enabled or stepping state changed

// The plug-in's number for a model notice.
constexpr uint32_t Of(ParamMessage m)
{
    switch (m) {
    case kParamValue:
        return kValue;
    case kParamStep:
        return kStep;
    case kParamState:
        return kState;
    }
    return kValue;
}
} // namespace PlugInMessage
