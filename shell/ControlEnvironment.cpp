/*
 * Resolves a control's font face, using the shared default face when the language gives none.
 */
#include "shell/ControlEnvironment.h"

#include "shell/CLDBReader.h"

namespace controls
{

std::u16string FaceName(const torvo::CLDBReader* language, int slot)
{
    std::u16string face;
    if (language)
        face = language->FaceName(slot);
    if (face.empty())
        face = kDefaultFace;
    return face;
}

} // namespace controls
