#pragma once
// PNG encoding of report pictures, in memory: the Word output embeds them without a file on disk.
#include "report/ReportImage.h"

#include <string>

namespace torvo
{

// The image as a PNG file's bytes (RGB when it is opaque, else RGBA); empty for an invalid image.
std::string EncodePng(const ReportImage& image);

} // namespace torvo
