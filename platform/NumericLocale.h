#pragma once
// Numbers that the C library reads and writes (printf, strtod and their kin, in this code and in
// the libraries it uses) in the "C" form: a German session's decimal comma must not reach a file,
// a setting or a packet, nor stop a number read back from one.
#include <clocale>
#include <locale.h>

namespace torvo
{

// Puts the process's numeric category back to "C". Qt's application object sets every category
// from the environment when it is made; each program calls this right after. Only the numbers
// change: the time, character and message categories stay the session's, and texts shown in the
// operator's language take their form from the language tables and QLocale, which reads the
// environment itself.
void UseCNumbers();

// The "C" numeric category on the calling thread while it lives, whatever the process's locale
// is: for code that runs inside another program (the plug-in) or on a thread of its own.
class ScopedCNumbers
{
  public:
    ScopedCNumbers();
    ~ScopedCNumbers();
    ScopedCNumbers(const ScopedCNumbers&) = delete;
    ScopedCNumbers& operator=(const ScopedCNumbers&) = delete;

  private:
    locale_t m_numbers = static_cast<locale_t>(0);
    locale_t m_previous = static_cast<locale_t>(0);
};

} // namespace torvo
