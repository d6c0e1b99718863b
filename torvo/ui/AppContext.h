#pragma once
// The operating program's services, built once at start-up, owned here and handed down from here:
// the settings store and the language database (through the program context that the pages and
// screens receive), the keypad's filter, the program's options, its data folder and the printer
// reports would go to.
#include "shell/CLDBReader.h"
#include "shell/ProgramContext.h"
#include "torvo/AppSettings.h"

#include <QString>

#include <memory>

class CKeypadEventFilter;
namespace torvo
{
class ISettingsStore;
}

class AppContext
{
  public:
    // `settings` becomes the program's store (null: an in-memory one); the language database starts
    // empty.
    explicit AppContext(std::unique_ptr<torvo::ISettingsStore> settings);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    torvo::ProgramContext& Program() { return m_program; }
    AppSettings& Flags() { return m_flags; }

    // The folder of the operator's files; empty until set. Setting it also makes it the last folder
    // of set-up files.
    const QString& DataFolder() const { return m_dataFolder; }
    void SetDataFolder(const QString& folder);

    // The system's default printer; empty when there is none or it cannot be named. Asking for the
    // printers loads the print plug-in and may ask a print server, a quarter of the start-up, so it
    // waits until a printer is first wanted.
    const QString& DefaultPrinterName();

    // The keypad emulation: the filter on the application over the program context's keypad, from
    // InstallKeypad() until RemoveKeypad() or the end of the context.
    void InstallKeypad();
    void RemoveKeypad();

  private:
    std::unique_ptr<torvo::ISettingsStore> m_settings;
    torvo::CLDBReader m_language;
    torvo::ProgramContext m_program;
    AppSettings m_flags;
    QString m_dataFolder;
    QString m_defaultPrinter;
    bool m_printerAsked = false;
    std::unique_ptr<CKeypadEventFilter> m_keypad;
};
