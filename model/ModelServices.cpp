/*
 * Falls back to a shared empty text source when none is set, so Texts always yields a reference,
 * and builds DGS data only when a factory is set.
 */
#include "model/ModelServices.h"

#include "model/IDgsData.h"
#include "model/ITextSource.h"
#include "model/ModelParams.h"

namespace
{

class NoTexts final : public ITextSource
{
  public:
    const std::u16string& GetText(int) const override
    {
        static const std::u16string empty;
        return empty;
    }
};

} // namespace

const ITextSource& ModelServices::Texts() const
{
    static const NoTexts none;
    return m_texts ? *m_texts : none;
}

std::unique_ptr<IDgsData> ModelServices::MakeDgsData(ModelParams& params) const
{
    return m_dgsFactory ? m_dgsFactory(params, Texts()) : nullptr;
}
