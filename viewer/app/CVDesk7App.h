#pragma once
// The viewer's start-up and shut-down, in their order: the single-instance handover, the USB
// library, the language file and the operator's language, the printers, the plug-in; then the main
// window runs until it ends, and everything is released again.
class CVDesk7App
{
  public:
    // The process's exit status.
    int Run();
};
