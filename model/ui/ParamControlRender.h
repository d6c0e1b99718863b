#pragma once
// Geometry and pictures of the parameter control: a text area (name, step size, value with unit)
// with down, step and up buttons to its right, in the full look of the 800 x 600 screens or the
// compact look of the classic panel and the DGS view. Everything here is a pure function of its
// arguments; the control calls it on creation, resize and parameter notices only.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace controls
{

namespace param_control
{
inline constexpr QRgb kBlack = 0xFF000000;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kYellow = 0xFFFFFF00;
inline constexpr QRgb kDarkYellow = 0xFFB4B400; // bottom of the highlight gradient
inline constexpr QRgb kGreen = 0xFF00FF00;
inline constexpr QRgb kPageBackground = 0xFFE4F0FF;

// Full look: the three buttons' widths, from the right edge.
inline constexpr int kFullUpWidth = 102;
inline constexpr int kFullStepWidth = 95;
inline constexpr int kFullDownWidth = 102;

inline constexpr float kFullTextPoints = 18.0f;
inline constexpr float kFullValuePoints = 20.0f;
inline constexpr float kCompactTextPoints = 8.5f;
inline constexpr float kCompactValuePoints = 11.0f;
} // namespace param_control

struct ParamControlLook {
    bool compact = false;
    // compact only: a one-pixel line at the top edge; the text area starts at y = 1
    bool topLine = false;
};

struct ParamControlLayout {
    QSize size;
    QRect down, step, up;
    int textWidth = 0;    // the text area spans x 0 .. textWidth - 1
    int headerHeight = 0; // name and step size above, the value below
    int top = 0;          // first row of the text area
};

// The layout for a client area of `size`. A compact control's buttons are a little wider once the
// control has been resized after its creation (`resized`).
ParamControlLayout ComputeParamControlLayout(QSize size, ParamControlLook look, bool resized);

// The empty control: what is shown without a parameter, and the base of every face.
QImage RenderParamControlBackground(const ParamControlLayout& layout, ParamControlLook look);

// The texts a bound parameter shows.
struct ParamControlTexts {
    QString name;
    QString step; // shown only with a step choice
    QString value;
    bool hasStepChoice = false;
};

// The face: `background` with the texts drawn in faces of `face` (empty: the default face);
// `texts` null gives the background as it is. `highlight` matters in the compact look only.
QImage RenderParamControlFace(const QImage& background, const ParamControlLayout& layout,
                              ParamControlLook look, const ParamControlTexts* texts, bool highlight,
                              const QString& face);

} // namespace controls
