#pragma once
// Pictures the buttons show, by resource id (compiled in as ":/images/<id>.png").
// The compact icons are 32 x 32 with their picture in the top-left corner of the drawn size
// given to torvo::CSmallButton::SetImage.
#include <QImage>

namespace controls
{

inline constexpr int kImagePrevious = 152;                          // previous, drawn 22 x 25
inline constexpr int kImageNext = 153;                              // next, drawn 22 x 25
inline constexpr int kImageUpCompact = 154;                         // up, compact look, drawn 20 x 25
inline constexpr int kImageDownCompact = 155;                       // down, compact look, drawn 22 x 25
inline constexpr int kImageStepSlot[5] = {156, 157, 158, 180, 326}; // step size of slots 0..4, drawn 12 x 20
inline constexpr int kImageStepClassic = 327;                       // step size of slot 5, drawn 8 x 6
inline constexpr int kImageUpLarge = 346;                           // up, full look, 64 x 64
inline constexpr int kImageStepLarge = 347;                         // step size, full look, 64 x 64
inline constexpr int kImageDownLarge = 348;                         // down, full look, 64 x 64

// The picture of resource `id`; null when there is none.
QImage ControlImage(int id);

} // namespace controls
