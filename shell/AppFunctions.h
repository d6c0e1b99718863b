#pragma once
// Small free functions the whole operating program shares.
#include "link/ILockStateSource.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace torvo
{

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3, 2.4999 -> 2). Every value rounded for the
// instrument's registers, for counts and for list indexes goes through here. NaN gives 0; values
// beyond the 32-bit range saturate.
int32_t RoundHalfAway(double x);

// |v|; the one value without a 32-bit absolute (INT32_MIN) gives INT32_MAX.
int32_t AbsValue(int32_t v);

// Only when the text holds a ".": drops trailing "0"s, then trailing "."s ("12.500" -> "12.5",
// "12.000" -> "12", "120" stays, ".0" -> "").
void TrimDecimalZeros(std::string& text);
void TrimDecimalZeros(std::u16string& text);

// Length units, numbered as the drawing layer numbers them.
enum LengthUnit : int { UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitMillimeter = 6 };

// The resolution of the surface a length is converted for; our windows and layouts use 96 dpi.
struct GraphicsResolution {
    float dpiX = 96.0f;
    float dpiY = 96.0f;
};

// Converts between pixels, points, inches and millimetres (1 in = 72 pt = 25.4 mm = dpi px, the
// vertical resolution when `vertical` is set). The same unit on both sides, or any other unit
// number, gives the value unchanged.
float ConvertLength(float value, const GraphicsResolution& graphics, int from, int to, bool vertical);

// The first free "folder/prefixNNNN.extension", numbering from 1 with (8 - prefix length) digits,
// zero-padded (at least one digit). An existing name of any kind (a dangling link too) is taken.
// A missing folder has every name free. Empty only when every number is taken.
std::string MakeNextFileName(const std::string& folder, const std::string& prefix,
                             const std::string& extension);

// Deletes everything inside `folder`, and the folder itself when `removeFolder` is set. Symbolic links
// are removed as links, never followed. False when something could not be deleted; the deletion
// stops there.
bool DeleteFolderTree(const std::string& folder, bool removeFolder);

// Index of our image encoder for the MIME type ("image/bmp" 0, "image/png" 1, "image/jpeg" 2; exact,
// case-sensitive match), -1 for any other. `format` receives the image format name ("BMP", "PNG",
// "JPEG") when asked for and found.
int GetEncoderClsid(std::string_view mimeType, std::string* format = nullptr);

// Reads the instrument's lock state through `source`, sets `instrumentLocked` (1 when the lock file's
// first byte is 1, else 0; 0 when nothing could be read or there is no source) and returns it.
int ReadLockState(ILockStateSource* source, int& instrumentLocked);

} // namespace torvo
