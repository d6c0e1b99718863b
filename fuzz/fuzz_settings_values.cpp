// Values of the settings files outside the remote-control group, as a hand edit or another program
// may leave them: the saved language, the logger archive passwords, the lock page's factory
// password and key sequence, and the viewer's folder and report destination. Lines of the input
// are the values. Each reader takes a usable value or falls back to its default, never anything
// in between.
#include "link/LoggerArchive.h"
#include "platform/MemorySettingsStore.h"
#include "shell/CLDBReader.h"
#include "torvo/LockFile.h"
#include "torvo/LockPageKeySequence.h"
#include "viewer/ui/CVDesk7Dlg.h"

#include <QDir>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

const std::vector<uint8_t>& TwoLanguages()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(TORVO_SOURCE_DIR "/fuzz/corpus/fuzz_vlg/two-languages.vlg", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> values(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            values.emplace_back();
        else
            values.back().push_back(static_cast<char>(data[i]));
    }
    values.resize(std::max<size_t>(values.size(), 8));
    torvo::MemorySettingsStore store;
    store.SetString("", "LangName", values[0]);
    store.SetString(LoggerArchive::kSettingsGroup,
                    LoggerArchive::PasswordSettingName(MeasuringFamily::Thickness), values[1]);
    store.SetString(LoggerArchive::kSettingsGroup,
                    LoggerArchive::PasswordSettingName(MeasuringFamily::Corrosion), values[2]);
    store.SetString("", torvo::kDefaultLockPasswordSetting, values[3]);
    store.SetString("", torvo::kLockPageKeysSetting, values[4]);
    store.SetString("", "Folder", values[5]);
    store.SetString("", "Printer", values[6]);

    torvo::CLDBReader language;
    if (!language.LoadFromBytes(TwoLanguages().data(), TwoLanguages().size()))
        std::abort();
    language.SelectSavedLanguage(store);
    if (language.CurrentLanguage() < 0 || language.CurrentLanguage() >= language.LanguageCount())
        std::abort();

    for (MeasuringFamily kind : {MeasuringFamily::Thickness, MeasuringFamily::Corrosion})
        if (LoggerArchive::Password(store, kind).empty())
            std::abort();
    if (const auto password = torvo::DefaultLockPassword(store))
        if (password->empty() || password->size() > 16 || password->find(u'\0') != std::u16string::npos)
            std::abort();
    for (int key : torvo::LockPageKeySequence(store))
        if (key < 1 || key > 18)
            std::abort();

    ViewerContext context;
    context.settings = &store;
    context.printers = {QStringLiteral("Office"), QStringLiteral("Labor \u00DCbersicht")};
    context.wordAvailable = values[7].size() % 2 == 0;
    context.documentsFolder = QDir::homePath();
    const CVDesk7Dlg::SavedChoice saved = CVDesk7Dlg::ReadSavedChoice(context);
    if (saved.folder != context.documentsFolder && !QFileInfo(saved.folder).isDir())
        std::abort();
    // Word and PDF are matched without regard to case; the window spells them as its own later.
    const bool word =
        saved.printer.compare(QLatin1String(CVDesk7Dlg::kWordDestination), Qt::CaseInsensitive) == 0;
    if (!saved.printer.isEmpty() && !(word && context.wordAvailable) &&
        saved.printer.compare(QLatin1String(CVDesk7Dlg::kPdfDestination), Qt::CaseInsensitive) != 0 &&
        !context.printers.contains(saved.printer, Qt::CaseInsensitive))
        std::abort();
    return 0;
}
