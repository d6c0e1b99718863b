#include "model/ModelServices.h"

#include "model/IDgsData.h"
#include "model/ITextSource.h"
#include "shell/base/CLDBReader.h"

namespace
{

class LanguageTexts final : public ITextSource
{
  public:
    const std::u16string& GetText(int n) const override { return torvo::LanguageDb().GetText(n); }
};

} // namespace

const ITextSource& LanguageDatabaseTexts()
{
    static const LanguageTexts language;
    return language;
}

const ITextSource& ModelServices::Texts() const
{
    return m_texts ? *m_texts : LanguageDatabaseTexts();
}

std::unique_ptr<IDgsData> ModelServices::MakeDgsData(CKamsel& owner) const
{
    return m_dgsFactory ? m_dgsFactory(owner) : nullptr;
}
