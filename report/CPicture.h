#pragma once
// A picture printed at a size in millimetres. It shares the report's copy of the caller's image.
#include "report/CPrintObject.h"

#include <memory>

namespace torvo
{

class CPicture : public CPrintObject
{
  public:
    CPicture() = default;

    int IsPicture() const override { return 1; }
    int IsPageBreak() const override { return m_moved; }
    float Draw(ReportLayoutContext& context, IReportCanvas& g, float x, float y, float width,
               float limit) override;
    // The image (none: no image), shared with the other pictures of the report that show it.
    void SetPicture(const SharedReportImage& image, float width, float height, int alignment) override;
    float Layout(ReportLayoutContext& context, IReportMeasurer& g, float width, float y,
                 float limit) override;

    const ReportImage* Image() const { return m_image.get(); }
    float PictureWidth() const { return m_width; }
    float PictureHeight() const { return m_height; }
    int GetAlignment() const { return m_alignment; }

  private:
    int m_alignment = 0;
    float m_height = 0.0f;
    float m_width = 0.0f;
    int m_moved = 0;
    SharedReportImage m_image;
};

} // namespace torvo
