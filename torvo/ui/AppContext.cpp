#include "torvo/ui/AppContext.h"

#include "platform/ISettingsStore.h"
#include "shell/CLDBReader.h"
#include "shell/ui/KeypadEventFilter.h"

#include <QPrinterInfo>

namespace
{
torvo::ISettingsStore& Installed(std::unique_ptr<torvo::ISettingsStore> settings)
{
    torvo::InstallSettings(std::move(settings));
    return torvo::Settings();
}
} // namespace

AppContext::AppContext(std::unique_ptr<torvo::ISettingsStore> settings)
    : m_program(torvo::LanguageDb(), Installed(std::move(settings)))
{
}

AppContext::~AppContext() = default;

void AppContext::InstallKeypad()
{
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
    if (!m_printerAsked) {
        m_printerAsked = true;
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            m_defaultPrinter = QPrinterInfo::defaultPrinterName();
    }
    return m_defaultPrinter;
}
