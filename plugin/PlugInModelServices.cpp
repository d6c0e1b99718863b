#include "plugin/PlugInModelServices.h"

#include "model/ModelGlobals.h"
#include "plugin/PlugInTexts.h"
#include "screens/CDGSData.h"

#include <memory>

void InstallPlugInModelServices(const ITextSource* language)
{
    static std::unique_ptr<PlugInTexts> mapped;
    SetModelTexts(nullptr);
    mapped.reset();
    if (language) {
        mapped = std::make_unique<PlugInTexts>(*language);
        SetModelTexts(mapped.get());
    }
    // The catalogue is read from the folder of the program that loaded the plug-in.
    SetDgsDataFactory(&CDGSData::CreateForModel);
}
