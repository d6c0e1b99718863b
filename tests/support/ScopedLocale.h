#pragma once
// Runs part of a test under another C library locale, as Qt's application object sets it from a
// German desktop's environment, and puts the earlier one back after.
#include <clocale>
#include <string>

namespace torvo::test
{

inline constexpr const char* kGermanLocale = "de_DE.UTF-8";

class ScopedLocale
{
  public:
    explicit ScopedLocale(const char* name) : m_before(std::setlocale(LC_ALL, nullptr))
    {
        m_taken = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_before.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // False where the locale is not installed (scripts/install-deps builds de_DE.UTF-8).
    bool Taken() const { return m_taken; }

  private:
    std::string m_before;
    bool m_taken = false;
};

} // namespace torvo::test
