#pragma once
// The viewer's start-up and shut-down, in their order: the single-instance handover, the USB
// library, the language file and the operator's language; then the main window runs until it
// ends (the printers and the plug-in it loads right after its first paint), and everything is
// released again.
#include <functional>
#include <string>
#include <vector>

class CVDesk7App
{
  public:
    // The language file, the plug-in and the USB library are looked for in `folders` (by default
    // the program's own folder and the library folder beside it).
    CVDesk7App();
    explicit CVDesk7App(std::vector<std::string> folders) : m_folders(std::move(folders)) {}

    // The names the settings and the per-user folders go by; set once the application exists.
    static void NameApplication();
    // The process's exit status.
    int Run();
    // How the viewer is started again after a language change (by default this program, detached);
    // false when it could not be started.
    void SetRestart(std::function<bool()> restart) { m_restart = std::move(restart); }

  private:
    std::vector<std::string> m_folders;
    std::function<bool()> m_restart;
};
