// Viewed set-up records from files and logger cells: the review window's model must load or refuse
// any bytes, and whatever it loaded must evaluate, report and fill the settings view without
// reading outside its tables.
#include "model/ITextSource.h"
#include "model/ModelServices.h"
#include "plugin/CKamselPP.h"
#include "plugin/IResultLines.h"
#include "plugin/InstrumentViewPage.h"
#include "plugin/RecordFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

class Discard final : public IResultLines
{
  public:
    void AddText(const std::u16string&) override {}
    void NewParagraph() override {}
};

class NoTexts final : public ITextSource
{
  public:
    const std::u16string& GetText(int) const override { return empty; }
    std::u16string empty;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RecordFile::Comment(std::vector<uint8_t>(data, data + size));
    CKamselPP::ThicknessOfRecord(data, size);
    CKamselPP::CorrosionOfRecord(data, size);

    ModelServices services;
    CKamselPP model(services, UnitSystemFromFlag(size > 2 ? data[2] : 0),
                    FamilyFromNumber(int64_t(size % 3)).value(), 0);
    if (model.LoadViewedRecord(data, size) != CKamselPP::kLoaded)
        return 0;
    float value = 0;
    std::u16string text;
    for (int item = -1; item <= CKamselPP::kLastMeasItem; ++item)
        model.EvaluateMeasValue(item, value, text);
    for (int i = 0; i < 21; ++i)
        model.Parts().Increment(ParamId::MeasValue);
    Discard lines;
    model.ResultLines(lines);
    InstrumentViewRecord view;
    model.FillInstrumentView(view);
    BuildInstrumentViewPage(view, model.GetUnits() == UnitSystem::Imperial, NoTexts());
    return 0;
}
