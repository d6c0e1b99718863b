#pragma once
// A picture printed at a size in millimetres. It keeps its own copy of the caller's image.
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
    // Copies the image (none: no image); the caller keeps its own.
    void SetPicture(const ReportImage* image, float width, float height, int alignment) override;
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
    std::unique_ptr<ReportImage> m_image;
};

} // namespace torvo
