#pragma once
// The language database: every text the operator sees, by number, in the chosen language, plus the
// three font faces of each language. Loaded once from a .vlg file; see VlgBuilder for the writer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torvo
{

class ISettingsStore;

class CLDBReader
{
  public:
    // The file's first word XOR this mask must equal the file's length.
    static constexpr uint32_t kLengthMask = 0x5A17C3E9u;
    // Highest text number a file may declare; anything above is taken as a damaged file.
    static constexpr uint32_t kMaxTextNumber = 65535;
    // Language files are a few hundred kilobytes; a bigger file is not one of ours.
    static constexpr uint64_t kMaxFileSize = 64u * 1024 * 1024;

    // Called after the current language changed, so the window layer can rebuild its font families
    // from FaceName(0..2).
    using FontRebuildHook = std::function<void(const CLDBReader&)>;

    CLDBReader() = default;
    CLDBReader(const CLDBReader&) = delete;
    CLDBReader& operator=(const CLDBReader&) = delete;
    virtual ~CLDBReader();

    // Replaces the database with the file's and makes the first language current. A file that cannot
    // be read, fails its length check, has no language, or whose offsets, counts or strings point
    // past its end is refused: false, and the database loaded before stays as it was.
    bool Load(const std::string& path);
    bool LoadFromBytes(const uint8_t* data, size_t size);

    // Text n (1..T) of the current language; when that is empty and `fallback` is set, text n of the
    // first language. Empty (a static empty string) for any other n or with nothing loaded.
    // References stay valid until the next successful load.
    const std::u16string& GetText(int n, bool fallback = true) const;
    // The same for the language at `language` (0 = first).
    const std::u16string& GetTextOfLanguage(int language, int n, bool fallback = true) const;

    // Makes current the first language whose name equals `name` exactly (case counts) and returns
    // true; otherwise the first language becomes current and the result is false. Fonts are rebuilt
    // in both cases.
    bool SelectLanguage(std::u16string_view name);
    // Selects the language named by LangName in the root group of `settings`. No root group: the
    // first language. A root group without LangName: nothing changes.
    void SelectSavedLanguage(const ISettingsStore& settings);
    // Stores the current language's name as LangName in the root group; failures are ignored.
    void SaveLanguage(ISettingsStore& settings) const;
    // Runs the font rebuild hook for the current language's faces.
    void RebuildFontFamilies();
    void SetFontRebuildHook(FontRebuildHook hook);

    bool IsLoaded() const { return !m_languages.empty(); }
    int LanguageCount() const { return static_cast<int>(m_languages.size()); }
    // T, the highest text number.
    int TextCount() const { return static_cast<int>(m_textCount); }
    // Index of the current language, -1 with nothing loaded.
    int CurrentLanguage() const { return m_current; }
    // Text 0 of a language: its own name.
    const std::u16string& LanguageName(int language) const;
    const std::u16string& CurrentLanguageName() const { return LanguageName(m_current); }
    // Font face 0, 1 or 2 of the current language.
    const std::u16string& FaceName(int face) const;

  private:
    struct Language {
        std::array<std::u16string, 3> faces;
        std::vector<std::u16string> texts; // 0..T
    };

    std::vector<Language> m_languages;
    uint32_t m_textCount = 0;
    std::vector<uint8_t> m_byteTable; // carried by the format; nothing reads it
    int m_current = -1;
    FontRebuildHook m_fontHook;
};

} // namespace torvo
