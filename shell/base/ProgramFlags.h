#pragma once
// Program-wide flags shared by the shell, the instrument link and the parameter model.
// All of them are touched from the program's one thread only.

namespace torvo
{

// While set, per-parameter pushes to the instrument, deferred register writes and reports of value
// changes to the remote peer do nothing. Set around building a model and applying a stored set-up.
inline bool LoadingFlag = false;

// The classic panel is the measuring view: compact parameter controls, and the alarm helper
// parameters 47 and 48 are defined.
inline int ClassicLayout = 0;

} // namespace torvo
