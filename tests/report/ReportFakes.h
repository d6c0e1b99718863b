#pragma once
// A measurer of fixed character widths and a canvas/device that record what is drawn, on the
// physical sheet (after the page transform); the fixture of the layout tests.
#include "report/CPrintObject.h"
#include "report/IReportDevice.h"
#include "report/ReportLayoutContext.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace reporttest
{

using torvo::CFontCollection;

// Every character (space included) is 2 mm wide at 12 pt; a line is size / 2 mm high, with its
// baseline at 80 % of that.
inline float CharWidth(float points)
{
    return 2.0f * points / 12.0f;
}
inline float LineHeight(float points)
{
    return points * 0.5f;
}

inline torvo::ReportTextSize FakeMeasure(std::u16string_view text, const CFontCollection::Entry& font)
{
    const float h = LineHeight(font.size);
    return {CharWidth(font.size) * float(text.size()), h, 0.8f * h};
}

class FakeMeasurer : public torvo::IReportMeasurer
{
  public:
    torvo::ReportTextSize MeasureText(std::u16string_view text, const CFontCollection::Entry& font) override
    {
        return FakeMeasure(text, font);
    }
};

struct DrawnText {
    std::u16string text;
    float x, y, size;
    int page;
    bool operator==(const DrawnText&) const = default;
};

struct DrawnImage {
    float x, y, width, height; // the rectangle given, in current coordinates
    bool turned;
    bool identity; // drawn with the identity transform
    int page;
    bool clipped;
    float clipX, clipY, clipWidth, clipHeight;
    bool operator==(const DrawnImage&) const = default;
};

class FakeCanvas : public torvo::IReportCanvas
{
  public:
    torvo::ReportTextSize MeasureText(std::u16string_view text, const CFontCollection::Entry& font) override
    {
        return FakeMeasure(text, font);
    }
    void DrawText(std::u16string_view text, const CFontCollection::Entry& font, float x, float y) override
    {
        texts.push_back({std::u16string(text), t.MapX(x, y), t.MapY(x, y), font.size, page});
    }
    void DrawImage(const torvo::ReportImage&, float x, float y, float w, float h, bool turned) override
    {
        images.push_back(
            {x, y, w, h, turned, t.IsIdentity(), page, clipped, clip[0], clip[1], clip[2], clip[3]});
    }
    torvo::ReportTransform Transform() const override { return t; }
    void SetTransform(const torvo::ReportTransform& transform) override { t = transform; }
    void SetClip(float x, float y, float w, float h) override
    {
        clipped = true;
        clip[0] = x, clip[1] = y, clip[2] = w, clip[3] = h;
    }
    void ResetClip() override { clipped = false; }
    void DrawFrame(float x, float y, float w, float h) override { frames.push_back({x, y, w, h}); }

    // Texts of one page, in drawing order.
    std::vector<DrawnText> OnPage(int p) const
    {
        std::vector<DrawnText> out;
        for (const auto& d : texts)
            if (d.page == p)
                out.push_back(d);
        return out;
    }

    torvo::ReportTransform t;
    int page = 0;
    bool clipped = false;
    float clip[4] = {0, 0, 0, 0};
    std::vector<DrawnText> texts;
    std::vector<DrawnImage> images;
    std::vector<std::array<float, 4>> frames; // x, y, width, height
};

class FakeDevice : public torvo::IReportDevice
{
  public:
    bool Open(const std::u16string& name, bool isLetter) override
    {
        openedName = name;
        letter = isLetter;
        return name == u"Fake";
    }
    bool BeginDocument(const std::u16string& name) override
    {
        documentName = name;
        return beginOk;
    }
    torvo::IReportCanvas& Canvas() override { return canvas; }
    bool NewPage() override
    {
        ++canvas.page;
        canvas.t = {};
        canvas.clipped = false;
        return true;
    }
    bool EndDocument() override
    {
        ++ended;
        return true;
    }
    int Pages() const { return canvas.page + 1; }

    FakeCanvas canvas;
    std::u16string openedName, documentName;
    bool letter = false;
    bool beginOk = true;
    int ended = 0;
};

// Owns a chain of print objects that layout may extend.
struct Chain {
    explicit Chain(torvo::CPrintObject* first) : head(first) {}
    std::unique_ptr<torvo::CPrintObject> head;
};

// Laying objects out on a blank page with the fake measurer.
class LayoutTest : public ::testing::Test
{
  protected:
    torvo::ReportLayoutContext context;
    FakeMeasurer g;
};

} // namespace reporttest
