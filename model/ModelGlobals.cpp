#include "model/ModelGlobals.h"

#include "model/IDgsData.h"
#include "model/ITextSource.h"
#include "shell/base/CLDBReader.h"

namespace
{

CKamsel* g_currentModel = nullptr;
IInstrumentPort* g_port = nullptr;
const ITextSource* g_texts = nullptr;
DgsDataFactory g_dgsFactory = nullptr;

class LanguageTexts final : public ITextSource
{
  public:
    const std::u16string& GetText(int n) const override { return torvo::LanguageDb().GetText(n); }
};

} // namespace

CKamsel* CurrentModel()
{
    return g_currentModel;
}
void SetCurrentModel(CKamsel* model)
{
    g_currentModel = model;
}

IInstrumentPort* ModelInstrumentPort()
{
    return g_port;
}
void SetModelInstrumentPort(IInstrumentPort* port)
{
    g_port = port;
}

const ITextSource& ModelTexts()
{
    static const LanguageTexts language;
    return g_texts ? *g_texts : language;
}
void SetModelTexts(const ITextSource* texts)
{
    g_texts = texts;
}

void SetDgsDataFactory(DgsDataFactory factory)
{
    g_dgsFactory = factory;
}
std::unique_ptr<IDgsData> MakeDgsData(CKamsel& owner)
{
    return g_dgsFactory ? g_dgsFactory(owner) : nullptr;
}
