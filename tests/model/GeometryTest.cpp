/*
 * Tests how the model turns a sound path into a depth below the surface and a distance along it,
 * for a straight beam, a flat plate with a thickness and a pipe wall. The helpers set the angle,
 * the x-value, the thickness and, for pipes, the diameter, switch the matching mode on, and only
 * then call UpdateCurvedSurface so the derived leg values are recomputed from all settings. For
 * pipes, a separate ray trace gives the expected depth and arc over many angles, walls and path
 * lengths. The last test checks how the two switches clear each other and change the thickness
 * limit.
 */
#include "NumericFixture.h"

#include <cmath>

using namespace modeltest;

namespace
{

constexpr double kPi = 3.14159265358979323846;

class GeometryTest : public NumericTest
{
  protected:
    // The base SetUp wires texts and the recording port into the services that Build hands to the
    // new model, so it must run first.
    void SetUp() override
    {
        NumericTest::SetUp();
        Build();
    }
    // Thickness mode is switched on before the thickness itself is set; the geometry is recomputed
    // last so the leg values reflect every setting.
    void Plate(float angle, float thickness, float xVal = 0)
    {
        Set(28, angle);
        Set(40, xVal);
        kamsel->Geometry().SetUseThickness(1);
        Set(41, thickness);
        kamsel->Geometry().UpdateCurvedSurface();
    }
    // Like Plate, but also sets the diameter (parameter 42) and switches diameter mode on before
    // the thickness.
    void Pipe(float angle, float diameter, float thickness, float xVal = 0)
    {
        Set(28, angle);
        Set(40, xVal);
        Set(42, diameter);
        kamsel->Geometry().SetUseDiameter(1);
        Set(41, thickness);
        kamsel->Geometry().UpdateCurvedSurface();
    }
};

// At zero angle the depth equals the path and the surface distance stays 0, whether or not a
// 100/20 pipe is set, even for paths of 300 that are far longer than the wall.
TEST_F(GeometryTest, StraightBeamIsDepthWithoutDistance)
{
    Set(28, 0);
    for (int diameter : {0, 1}) {
        if (diameter)
            Pipe(0, 100, 20);
        for (float s : {0.0f, 12.5f, 300.0f}) {
            EXPECT_EQ(kamsel->Geometry().DepthFromSoundPath(s), s);
            EXPECT_EQ(kamsel->Geometry().SurfaceDistance(s), 0);
        }
    }
}

TEST_F(GeometryTest, FlatPlateLegs)
{
    // At 45° with a 10 mm plate, one leg is 10 / cos 45° = 14.142. Path 20 gives 20 · cos 45° =
    // 14.142, which is 4.142 past the back wall, so the depth is 10 − 4.142. Path 30 gives 21.213,
    // which is 1.213 into the third leg. The surface distance is 20 · sin 45° − 3, with 3 being
    // the x-value.
    Plate(45, 10, 3);
    EXPECT_NEAR(kamsel->Geometry().GetLegLength(), 14.142f, 1e-3);
    EXPECT_NEAR(kamsel->Geometry().DepthFromSoundPath(5), 3.5355f, 1e-3);
    EXPECT_NEAR(kamsel->Geometry().DepthFromSoundPath(20), 10 - (14.142f - 10),
                1e-3);                                                           // second leg, coming up
    EXPECT_NEAR(kamsel->Geometry().DepthFromSoundPath(30), 21.2132f - 20, 1e-3); // third leg, going down
    EXPECT_NEAR(kamsel->Geometry().SurfaceDistance(20), 14.142f - 3, 1e-3);

    // Without the thickness the depth simply grows beyond the plate.
    kamsel->Geometry().SetUseThickness(0);
    EXPECT_NEAR(kamsel->Geometry().DepthFromSoundPath(30), 21.2132f, 1e-3);
    EXPECT_NEAR(kamsel->Geometry().SurfaceDistance(30), 21.2132f - 3, 1e-3);
}

TEST_F(GeometryTest, ThickPipeWallChord)
{
    // Radius 50 and wall 40 put the bore at radius 10. The 45° chord passes the axis at 50 · sin
    // 45° = 35.36, so it misses the bore and runs outer to outer. That chord is 2 · 50 · cos 45° =
    // 70.71 long and spans π/2 at the axis. Halfway along it, the depth is 50 − 35.355 = 14.645.
    Pipe(45, 100, 40);
    EXPECT_EQ(kamsel->Geometry().GetCurvedMode(), 0);
    EXPECT_NEAR(kamsel->Geometry().GetLegAngle(), kPi / 2, 1e-5);
    EXPECT_NEAR(kamsel->Geometry().GetLegLength(), 70.7107f, 1e-3);
    EXPECT_NEAR(kamsel->Geometry().DepthFromSoundPath(35.355f), 14.645f, 1e-3);
}

// An independent trace of the beam through the wall: straight lines from the entry point,
// reflected at the bore or the outer surface, with the swept angle at the axis summed up.
struct Trace {
    // Radial distance of the end point below the outer surface.
    double depth;
    // Arc length on the outer surface: the radius times the summed angle, unwrapped, so it can
    // exceed one circumference.
    double arc;
};

// The beam enters at (0, radius) and is tilted by the angle from the inward normal towards +x. If
// 1000 legs do not use up the path, the result is {0, 0}.
Trace TraceBeam(double angleDeg, double radius, double wall, double path)
{
    const double theta = angleDeg * kPi / 180;
    double px = 0, py = radius;
    double dx = std::sin(theta), dy = -std::cos(theta);
    double swept = 0;
    const double inner = radius - wall;
    for (int legs = 0; legs < 1000; ++legs) {
        // Next wall: the bore when the line reaches it going inward, else the outer surface.
        const double b = px * dx + py * dy;
        double step = -1;
        // With b = p·d, a line meets a circle of radius r at t = −b ± √(b² − (|p|² − r²)). The
        // nearer root is the first hit on the bore; a negative discriminant means the line misses
        // the bore.
        const double dInner = b * b - (px * px + py * py - inner * inner);
        if (dInner >= 0) {
            const double t = -b - std::sqrt(dInner);
            // The 1e-9 floor skips the bore point the beam has just reflected from, where t is
            // about 0.
            if (t > 1e-9)
                step = t;
        }
        if (step < 0)
            step = -b + std::sqrt(b * b - (px * px + py * py - radius * radius));
        const double go = std::min(step, path);
        const double qx = px + go * dx, qy = py + go * dy;
        // atan2(cross, dot) is the signed angle from p to q. Moving from the top towards +x gives
        // a negative cross product, which the negation makes positive.
        swept += std::atan2(px * qy - py * qx, px * qx + py * qy) * -1;
        path -= go;
        if (path <= 0)
            return {radius - std::hypot(qx, qy), radius * swept};
        const double r = std::hypot(qx, qy);
        const double nx = qx / r, ny = qy / r;
        const double dn = dx * nx + dy * ny;
        // Both walls are circles about the origin, so the normal is q/|q| and d − 2(d·n)n mirrors
        // the direction.
        dx -= 2 * dn * nx;
        dy -= 2 * dn * ny;
        px = qx;
        py = qy;
    }
    return {0, 0};
}

TEST_F(GeometryTest, PipeWallAgreesWithARayTrace)
{
    const double radius = 100;
    // The model's surface distance is compared against the traced arc wrapped into one
    // circumference.
    const double circumference = 2 * kPi * radius;
    for (float angle : {30.0f, 40.0f, 50.0f, 60.0f, 70.0f}) {
        for (float wall : {8.0f, 30.0f, 60.0f, 90.0f}) {
            // Diameter 200 matches the trace's radius 100; the x-value 4 is subtracted from the
            // expected arc below.
            Pipe(angle, 200, wall, 4);
            const double leg = kamsel->Geometry().GetLegLength();
            // Stops here, since a non-positive leg would make every test path zero or negative.
            ASSERT_GT(leg, 0);
            for (double part : {0.1, 0.45, 0.8, 0.97}) {
                for (int n : {0, 1, 2, 5}) {
                    const double s = (n + part) * leg;
                    const Trace t = TraceBeam(angle, radius, wall, s);
                    // Example: an arc of 700 becomes 700 − 628.32 = 71.68.
                    const double arc = t.arc - circumference * std::floor(t.arc / circumference);
                    EXPECT_NEAR(kamsel->Geometry().DepthFromSoundPath(static_cast<float>(s)), t.depth, 0.02)
                        << angle << " deg, wall " << wall << ", s " << s;
                    EXPECT_NEAR(kamsel->Geometry().SurfaceDistance(static_cast<float>(s)), arc - 4, 0.05)
                        << angle << " deg, wall " << wall << ", s " << s;
                }
            }
        }
    }
}

TEST_F(GeometryTest, SwitchesKeepThicknessLimitsAndEachOther)
{
    Pipe(45, 100, 40);
    EXPECT_EQ(kamsel->Params().Param(ParamId::UseDiameter)->GetValue(), 1);
    EXPECT_EQ(kamsel->Params().Param(ParamId::UseThickness)->GetValue(), 1);
    // With diameter 100, the thickness is capped at the radius, 50.
    EXPECT_FLOAT_EQ(kamsel->Params().Param(ParamId::Thickness)->GetMax(), 50);

    // Switching thickness off also clears diameter mode, lifts the cap to 500 and disables the
    // thickness parameter.
    kamsel->Geometry().SetUseThickness(0);
    EXPECT_EQ(kamsel->Params().Param(ParamId::UseThickness)->GetValue(), 0);
    EXPECT_EQ(kamsel->Params().Param(ParamId::UseDiameter)->GetValue(), 0);
    EXPECT_FLOAT_EQ(kamsel->Params().Param(ParamId::Thickness)->GetMax(), 500);
    EXPECT_EQ(kamsel->Params().Param(ParamId::Thickness)->GetFlags() & CKamselParam::kEnabled, 0u);

    // A model rebuilt with unit flag 1 and diameter off caps the thickness at 20.
    Build(1, 0);
    kamsel->Geometry().SetUseDiameter(0);
    EXPECT_FLOAT_EQ(kamsel->Params().Param(ParamId::Thickness)->GetMax(), 20);
}

} // namespace
