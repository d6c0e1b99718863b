/*
 * A language database that forwards to m_db, with LanguageDb giving one static instance for the
 * whole process. Text 0 is the current language's name. The saved-language calls use the store
 * that Settings returns rather than one passed in.
 */
#include "viewer/CLDBReader.h"

#include "platform/ISettingsStore.h"

namespace torvo::viewer
{

bool CLDBReader::Load(const std::string& path)
{
    return m_db.Load(path);
}

bool CLDBReader::LoadFromFolder(const std::string& folder)
{
    // An empty folder gives the bare file name.
    return Load(folder.empty() ? std::string(kFileName) : folder + "/" + kFileName);
}

std::u16string CLDBReader::GetText(int n) const
{
    if (n == 0) {
        const std::u16string& name = m_db.CurrentLanguageName();
        // An empty current name falls back to the first language's name.
        return name.empty() ? m_db.LanguageName(0) : name;
    }
    return m_db.GetText(n, true);
}

bool CLDBReader::SelectLanguage(std::u16string_view name)
{
    return m_db.SelectLanguage(name);
}

void CLDBReader::LoadLanguageSetting()
{
    // The operating program's store, which the viewer installs at start-up.
    m_db.SelectSavedLanguage(Settings());
}

void CLDBReader::SaveLanguageSetting() const
{
    m_db.SaveLanguage(Settings());
}

CLDBReader::LanguageList CLDBReader::Languages() const
{
    LanguageList list;
    for (int i = 0; i < m_db.LanguageCount(); ++i)
        list.names.push_back(m_db.LanguageName(i));
    list.current = m_db.CurrentLanguage();
    return list;
}

CLDBReader& LanguageDb()
{
    // Built on the first call and shared after it.
    static CLDBReader db;
    return db;
}

} // namespace torvo::viewer
