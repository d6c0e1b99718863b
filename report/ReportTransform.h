#pragma once
// A 2-D affine transform in millimetres: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
namespace torvo
{

struct ReportTransform {
    float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    float MapX(float x, float y) const { return m11 * x + m21 * y + dx; }
    float MapY(float x, float y) const { return m12 * x + m22 * y + dy; }
    bool IsIdentity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0; }
};

} // namespace torvo
