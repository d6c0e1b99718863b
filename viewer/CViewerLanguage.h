#pragma once
// The viewer's language database: its own file, trvViewer.vlg beside the program, read by the shared
// reader, with the operator's language kept in the LangName value that the operating program and
// the plug-in share. The viewer uses neither the flag icons nor the face names.
#include "shell/CLDBReader.h"

#include <string>
#include <string_view>
#include <vector>

namespace torvo
{
class ISettingsStore;
}

namespace torvo::viewer
{

class CViewerLanguage
{
  public:
    static constexpr const char* kFileName = "trvViewer.vlg";

    struct LanguageList {
        std::vector<std::u16string> names; // each language's text 0, in file order
        int current = -1;                  // index into names, -1 with nothing loaded
    };

    CViewerLanguage() = default;
    CViewerLanguage(const CViewerLanguage&) = delete;
    CViewerLanguage& operator=(const CViewerLanguage&) = delete;

    // True when the file opens and is sound; the languages replace those loaded before and the
    // first becomes current. False with nothing changed otherwise.
    bool Load(const std::string& path);
    // Load of kFileName in `folder`.
    bool LoadFromFolder(const std::string& folder);
    // Text n (0..N) of the current language; when empty, the first language's text n. Empty for
    // any other n and with nothing loaded.
    std::u16string GetText(int n) const;
    // Makes current the first language whose name equals `name` exactly: true. Otherwise the first
    // language becomes current: false.
    bool SelectLanguage(std::u16string_view name);
    // Selects the language that LangName in `settings` (the operating program's store) names; no
    // change without the value.
    void LoadLanguageSetting(const torvo::ISettingsStore& settings);
    // Stores the current language's name as LangName in `settings`.
    void SaveLanguageSetting(torvo::ISettingsStore& settings) const;
    LanguageList Languages() const;
    bool IsLoaded() const { return m_db.IsLoaded(); }

  private:
    torvo::CLDBReader m_db;
};

} // namespace torvo::viewer
