/*
 * Holds one process-wide source pointer: null until installed, then whatever was installed last.
 */
#include "link/ILockStateSource.h"

namespace torvo
{
namespace
{
ILockStateSource* installed = nullptr;
} // namespace

void InstallLockStateSource(ILockStateSource* source)
{
    installed = source;
}

ILockStateSource* InstalledLockStateSource()
{
    return installed;
}

} // namespace torvo
