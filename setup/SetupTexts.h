#pragma once
// The installer's texts in the language of the user's session: English, or German when the
// operating program's own language choice, or else the locale, says so. Every text is written in
// English at its place of use, with {1}, {2} ... for the values put in, and looked up here.
#include <initializer_list>
#include <string>
#include <string_view>

namespace torvo::setup
{

enum class SetupLanguage { English, German };

// The language a session asks for. `savedLanguage`: the language chosen in the operating program
// (its language's own name, "Deutsch" for German), empty when none was chosen; `locale`: the
// session's locale (LC_ALL, else LC_MESSAGES, else LANG), such as "de_DE.UTF-8".
SetupLanguage ChooseSetupLanguage(std::string_view savedLanguage, std::string_view locale);

// The same from this process's environment: the operating program's settings file of the user
// who started the installer (also through sudo) and the locale variables.
SetupLanguage SetupLanguageFromEnvironment();

// Why a system call failed (an errno value), in English, with our own texts for the failures an
// install or a removal commonly meets, so that the language table can say them in German; the
// C library's text for the others.
std::string SystemReason(int error);

class SetupTexts
{
  public:
    explicit SetupTexts(SetupLanguage language = SetupLanguage::English) : m_language(language) {}
    SetupLanguage Language() const { return m_language; }

    // `english` in this language (as it is when there is no translation), with {n} replaced by
    // the n-th of `values`.
    std::string operator()(std::string_view english,
                           std::initializer_list<std::string_view> values = {}) const;
    // A failure text made in English of the texts below (file operations, the lock, what is
    // refused), with the values in it, in this language: the common reasons for a failure, the
    // sentences around them and the values that are failure texts themselves. A text in this
    // language with an English failure inside is translated inside; what is not known stays.
    std::string Failure(std::string_view text) const;
    // Whether a typed answer to a "[y/N]" question (shown "[j/N]" in German) is yes.
    bool SaysYes(std::string_view answer) const;
    // The German text of `english`, empty when there is none.
    static std::string_view German(std::string_view english);

  private:
    SetupLanguage m_language;
};

} // namespace torvo::setup
