#pragma once
// The review window's model next to the operating program's: each is built under its own language
// (the plug-in's file has numbers of its own), so that texts can be compared as the operator reads
// them.
#include "model/ModelFakes.h"
#include "model/RecordFixtures.h"

#include "model/ModelServices.h"
#include "platform/ISettingsStore.h"
#include "plugin/CKamselPP.h"
#include "plugin/IResultLines.h"
#include "plugin/PlugInTexts.h"
#include "screens/CDGSData.h"
#include "support/NewModel.h"
#include "support/ScopedSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plugintest
{

using modeltest::Utf8;

// The English texts of the plug-in's language file that a review window's model shows.
class PlugInLanguage final : public ITextSource
{
  public:
    const std::u16string& GetText(int n) const override
    {
        static const std::map<int, std::u16string> table = {
            {9, u"mm"},           {10, u"m/s"},       {12, u"\u00B5s"}, {13, u"dB"},
            {14, u"in"},          {16, u"in/ms"},     {17, u"Hz"},      {18, u"MHz"},
            {20, u"Pulse Width"}, {22, u"Gain"},      {25, u"Range"},   {43, u"ns"},
            {45, u"SINGLE"},      {46, u"DUAL"},      {49, u"FULL"},    {50, u"Positive"},
            {51, u"Negative"},    {52, u"RF"},        {53, u"ON"},      {54, u"OFF"},
            {55, u"TCG"},         {56, u"DAC"},       {58, u"PosHalf"}, {59, u"NegHalf"},
            {65, u"Top"},         {66, u"Flank"},     {67, u"\u00B0"},  {83, u"< Threshold"},
            {136, u"Bipolar"},    {137, u"Unipolar"},
        };
        static const std::u16string empty;
        auto it = table.find(n);
        return it == table.end() ? empty : it->second;
    }
};

struct Lines final : IResultLines {
    std::vector<std::string> out;
    std::string current;
    void AddText(const std::u16string& text) override { current += Utf8(text); }
    void NewParagraph() override
    {
        out.push_back(current);
        current.clear();
    }
};

class InterpreterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        operatingServices.SetTexts(&operatingTexts);
        viewerServices.SetTexts(&viewerTexts);
        viewerServices.SetDgsDataFactory([](ModelParams& params, const ITextSource& texts) {
            return CDGSData::CreateForModel(params, texts, torvo::Settings());
        });
    }

    // The operating program's model, under its own texts.
    std::unique_ptr<IModelParts> Operating(uint32_t units, uint32_t family)
    {
        return NewModel(operatingServices, units, FamilyFromNumber(family).value(), 0);
    }

    // A review window's model as the window builds it, under the plug-in's texts.
    std::unique_ptr<CKamselPP> Viewer(uint32_t units, MeasuringFamily kind, int rFamily = 0)
    {
        return std::make_unique<CKamselPP>(viewerServices, UnitSystemFromFlag(units), kind, rFamily);
    }

    static std::vector<uint8_t> Record(IModelParts& m)
    {
        std::vector<uint8_t> r;
        m.Record().BuildSetupRecord("", 0, 1, &r, nullptr, 1);
        return r;
    }

    modeltest::EnglishTexts operatingTexts;
    PlugInLanguage plugInLanguage;
    PlugInTexts viewerTexts{plugInLanguage};
    ModelServices operatingServices;
    ModelServices viewerServices;
};

} // namespace plugintest
