#pragma once
// Program-wide flags shared by the shell and the instrument link. Touched from the program's one
// thread only. (The loading and classic-panel states belong to the model's services.)

namespace torvo
{

// 1 while the instrument's settings lock is set, as last read by ReadLockState(); else 0.
inline int InstrumentLocked = 0;

} // namespace torvo
