#include "model/ModelGlobals.h"

#include "model/IDgsData.h"
#include "model/ITextSource.h"

int LoadingFlag = 0;
int ClassicLayout = 0;
int LinkDelayOption = 0;

namespace {

CKamsel* g_currentModel = nullptr;
IInstrumentPort* g_port = nullptr;
const ITextSource* g_texts = nullptr;
DgsDataFactory g_dgsFactory = nullptr;

class NoTexts final : public ITextSource {
public:
    const std::u16string& GetText(int) const override { return empty_; }

private:
    std::u16string empty_;
};

} // namespace

CKamsel* CurrentModel() { return g_currentModel; }
void SetCurrentModel(CKamsel* model) { g_currentModel = model; }

IInstrumentPort* ModelInstrumentPort() { return g_port; }
void SetModelInstrumentPort(IInstrumentPort* port) { g_port = port; }

const ITextSource& ModelTexts()
{
    static const NoTexts none;
    return g_texts ? *g_texts : none;
}
void SetModelTexts(const ITextSource* texts) { g_texts = texts; }

void SetDgsDataFactory(DgsDataFactory factory) { g_dgsFactory = factory; }
std::unique_ptr<IDgsData> MakeDgsData(CKamsel& owner)
{
    return g_dgsFactory ? g_dgsFactory(owner) : nullptr;
}
