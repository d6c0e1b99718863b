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
    int IsPageBreak() const override { return moved_; }
    float Draw(IReportCanvas& g, float x, float y, float width, float limit) override;
    // Copies the image (none: no image); the caller keeps its own.
    void SetPicture(const ReportImage* image, float width, float height, int alignment) override;
    float Layout(IReportMeasurer& g, float width, float y, float limit) override;

    const ReportImage* Image() const { return image_.get(); }
    float PictureWidth() const { return width_; }
    float PictureHeight() const { return height_; }
    int GetAlignment() const { return alignment_; }

  private:
    int alignment_ = 0;
    float height_ = 0.0f;
    float width_ = 0.0f;
    int moved_ = 0;
    std::unique_ptr<ReportImage> image_;
};

} // namespace torvo
