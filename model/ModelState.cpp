/*
 * Routes a model's port, files and texts through the program's services; the plug-in build gets no
 * port, so its link-delay option reads false.
 */
#include "model/ModelState.h"

#include "model/IInstrumentPort.h"
#include "model/ITextSource.h"
#include "model/ModelServices.h"

IInstrumentPort* ModelState::Port() const
{
    return plugInBuild ? nullptr : m_services.Port();
}

IInstrumentFiles* ModelState::Files() const
{
    return m_services.Files();
}

const std::u16string& ModelState::Text(int n) const
{
    return m_services.Texts().GetText(n);
}

bool ModelState::LinkDelayFollowsProbeDelay() const
{
    const IInstrumentPort* port = Port();
    return port && port->LinkDelayOption();
}
