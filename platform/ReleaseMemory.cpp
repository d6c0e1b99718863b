/*
 * Gives freed heap memory back to the system through malloc_trim.
 */
#include "platform/ReleaseMemory.h"

#include <malloc.h>

namespace torvo
{

void ReleaseFreeMemory()
{
    ::malloc_trim(0);
}

} // namespace torvo
