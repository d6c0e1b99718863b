/*
 * Builds and owns the program's shared services. The store is initialized before the program
 * context, which is built over the language database and the store, because members are
 * constructed in declaration order.
 */
#include "torvo/ui/AppContext.h"

#include "platform/MemorySettingsStore.h"
#include "shell/CLDBReader.h"
#include "shell/ui/KeypadEventFilter.h"

#include <QPrinterInfo>

namespace
{
std::unique_ptr<torvo::ISettingsStore> OrInMemory(std::unique_ptr<torvo::ISettingsStore> settings)
{
    // A null store is replaced by an in-memory one, so m_settings can always be dereferenced.
    return settings ? std::move(settings) : std::make_unique<torvo::MemorySettingsStore>();
}
} // namespace

AppContext::AppContext(std::unique_ptr<torvo::ISettingsStore> settings)
    : m_settings(OrInMemory(std::move(settings))), m_program(m_language, *m_settings)
{
}

AppContext::~AppContext() = default;

void AppContext::InstallKeypad()
{
    // A second install keeps the existing filter.
    if (!m_keypad)
        m_keypad = std::make_unique<CKeypadEventFilter>(m_program.keypad);
}

void AppContext::RemoveKeypad()
{
    m_keypad.reset();
}

void AppContext::SetDataFolder(const QString& folder)
{
    m_dataFolder = folder;
    m_program.lastSetupFolder = folder.toStdString();
}

const QString& AppContext::DefaultPrinterName()
{
    // The printers are asked for only once; an empty answer is remembered too.
    if (!m_printerAsked) {
        m_printerAsked = true;
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            m_defaultPrinter = QPrinterInfo::defaultPrinterName();
    }
    return m_defaultPrinter;
}
