/*
 * Forwards each text lookup to the language database it was given.
 */
#include "model/LanguageTexts.h"

#include "shell/CLDBReader.h"

const std::u16string& LanguageTexts::GetText(int n) const
{
    return m_language.GetText(n);
}
