#pragma once
// Hands memory the program has freed back to the system, so that a burst of work (a busy remote
// peer, say) does not leave the process large after it is over.
namespace torvo
{

void ReleaseFreeMemory();

} // namespace torvo
