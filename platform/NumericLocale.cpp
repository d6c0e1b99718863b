#include "platform/NumericLocale.h"

namespace torvo
{

void UseCNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
}

ScopedCNumbers::ScopedCNumbers()
{
    // The thread's other categories are kept: only the numbers are made plain.
    const locale_t current = uselocale(static_cast<locale_t>(0));
    const locale_t base = duplocale(current);
    if (base == static_cast<locale_t>(0))
        return;
    m_numbers = newlocale(LC_NUMERIC_MASK, "C", base);
    if (m_numbers == static_cast<locale_t>(0)) {
        freelocale(base);
        return;
    }
    m_previous = uselocale(m_numbers);
}

ScopedCNumbers::~ScopedCNumbers()
{
    if (m_numbers == static_cast<locale_t>(0))
        return;
    uselocale(m_previous);
    freelocale(m_numbers);
}

} // namespace torvo
