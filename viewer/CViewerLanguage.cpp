/*
 * Forwards loading, text lookup and language selection to the shared reader; the saved-language
 * calls take the settings store as an argument.
 */
#include "viewer/CViewerLanguage.h"

#include "platform/ISettingsStore.h"

namespace torvo::viewer
{

bool CViewerLanguage::Load(const std::string& path)
{
    return m_db.Load(path);
}

bool CViewerLanguage::LoadFromFolder(const std::string& folder)
{
    return Load(folder.empty() ? std::string(kFileName) : folder + "/" + kFileName);
}

std::u16string CViewerLanguage::GetText(int n) const
{
    if (n == 0) {
        const std::u16string& name = m_db.CurrentLanguageName();
        // Text 0 names the language; when the current one has no name, the first language's name
        // stands in.
        return name.empty() ? m_db.LanguageName(0) : name;
    }
    return m_db.GetText(n, true);
}

bool CViewerLanguage::SelectLanguage(std::u16string_view name)
{
    return m_db.SelectLanguage(name);
}

void CViewerLanguage::LoadLanguageSetting(const ISettingsStore& settings)
{
    m_db.SelectSavedLanguage(settings);
}

void CViewerLanguage::SaveLanguageSetting(ISettingsStore& settings) const
{
    m_db.SaveLanguage(settings);
}

CViewerLanguage::LanguageList CViewerLanguage::Languages() const
{
    LanguageList list;
    // Names go in index order, so the current index points into them.
    for (int i = 0; i < m_db.LanguageCount(); ++i)
        list.names.push_back(m_db.LanguageName(i));
    list.current = m_db.CurrentLanguage();
    return list;
}

} // namespace torvo::viewer
