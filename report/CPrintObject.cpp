#include "report/CPrintObject.h"

namespace torvo
{

CPrintObject::~CPrintObject()
{
    // Each object is freed with nothing after it, so freeing never nests one call per object.
    std::unique_ptr<CPrintObject> rest = std::move(m_next);
    while (rest)
        rest = std::move(rest->m_next);
}

} // namespace torvo
