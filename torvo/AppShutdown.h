#pragma once
// The instrument side of the program's exit.
#include "link/IFileService.h"
#include "shell/IInstrumentAccess.h"
#include "torvo/AppSettings.h"

// First byte of the instrument's Log.ini; 0 when the file is missing, empty or unreadable.
// 1 means the instrument is recording a real-time log.
int ReadLoggingFlag(IFileService& files);

// Powers the instrument off when the operator's option or the remote peer asks for it, the
// instrument is there and opens, and it is not recording a real-time log (read through `files`;
// none: not known to record). The instrument is left open. Returns true when the power-off command
// was sent.
bool PowerOffAtExit(IInstrumentAccess& instrument, IFileService* files, const AppSettings& flags);
