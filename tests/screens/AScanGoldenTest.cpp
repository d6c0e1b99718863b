// Whole pictures of the painter, kept as palette indices (binary PGM, grey value = index) in
// tests/screens/golden/. A missing golden fails the test unless TORVO_WRITE_GOLDEN=1 asks for it
// to be written; a mismatch writes a difference picture (red where pixels differ) next to the
// test program and names it in the failure.
#include "screens/CAScanPainter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace torvo;
namespace fs = std::filesystem;

namespace
{

// The source folder comes from the test environment: __FILE__ may be relative under a compiler cache.
fs::path GoldenDir()
{
    // Without TORVO_SOURCE_DIR the goldens are looked up relative to the current directory.
    const char* source = std::getenv("TORVO_SOURCE_DIR");
    return fs::path(source ? source : ".") / "tests" / "screens" / "golden";
}

bool ReadPgm(const fs::path& path, int& w, int& h, std::vector<uint8_t>& pixels)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    // Only binary greyscale with maxval 255 is accepted, because each byte must be one palette
    // index; any other header reports failure.
    if (!(in >> magic >> w >> h >> maxval) || magic != "P5" || maxval != 255 || w <= 0 || h <= 0)
        return false;
    // Skips the single whitespace byte after maxval so the pixel bytes start where the header
    // ends.
    in.get();
    pixels.resize(static_cast<size_t>(w) * h);
    // Fails when the file holds fewer than w * h pixel bytes.
    return static_cast<bool>(
        in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size())));
}

void WritePgm(const fs::path& path, const AScanRaster& r)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << r.Width() << " " << r.Height() << "\n255\n";
    // One byte per pixel, the palette index written as the grey value.
    out.write(reinterpret_cast<const char*>(r.Data()), static_cast<std::streamsize>(r.Pixels().size()));
}

// `expected` must hold at least as many pixels as the raster; the test asserts equal width and
// height before calling.
void WriteDiff(const fs::path& path, const AScanRaster& r, const std::vector<uint8_t>& expected)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << r.Width() << " " << r.Height() << "\n255\n";
    for (size_t i = 0; i < r.Pixels().size(); ++i) {
        const bool differs = r.Pixels()[i] != expected[i];
        // Matching pixels are dark grey where the raster is non-zero and black where it is index
        // 0, so the picture stays readable under the red.
        const uint8_t grey = r.Pixels()[i] ? 90 : 0;
        const uint8_t px[3] = {differs ? uint8_t{255} : grey, differs ? uint8_t{0} : grey,
                               differs ? uint8_t{0} : grey};
        out.write(reinterpret_cast<const char*>(px), 3);
    }
}

// A fixed scene: a DAC-like curve with two offsets, both gates, and an echo train.
void BuildScene(CAScanPainter& p, bool classic, int mode, int count)
{
    p.Setup(classic);
    p.SetDisplayMode(DisplayModeFromNumber(mode));
    std::array<int16_t, 400> curve;
    for (int i = 0; i < 400; ++i)
        curve[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(460.0 * std::exp(-i / 180.0)));
    p.SetCurve(0, curve.data(), 0);
    p.SetCurveOffsetDb(1, -6, 0);
    p.SetCurveOffsetDb(2, 6, 0);
    p.ShowCurves(1);
    // Mode 3 takes levels either side of its middle row, so gate B gets a negative level there.
    p.SetGate(0, 1, 0.22f, 0.18f, mode == 3 ? int16_t{30} : int16_t{40}, 0);
    p.SetGate(1, 1, 0.55f, 0.3f, mode == 3 ? int16_t{-45} : int16_t{25}, 0);
    std::vector<int16_t> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // With one sample t stays 0 instead of dividing by zero.
        const double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
        const double echo =
            130 * std::exp(-std::pow((t - 0.3) / 0.02, 2)) + 90 * std::exp(-std::pow((t - 0.7) / 0.03, 2));
        // In mode 3 the echoes swing around 75 with a sign set by the sine; in other modes a
        // ripple of 0, 4 or 8 from (i * 7) % 3 is added to the echo envelope.
        const double v = mode == 3 ? 75 + echo / 2 * std::sin(i * 1.3) : echo + 4 * ((i * 7) % 3);
        s[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    // A count of 0 passes a null pointer, giving the picture with no trace.
    p.SetAScan(count ? s.data() : nullptr, count);
}

} // namespace

TEST(AScanGolden, EveryModeViewAndSampleCount)
{
    // Only the exact value "1" enables writing.
    const bool write =
        std::getenv("TORVO_WRITE_GOLDEN") && std::string(std::getenv("TORVO_WRITE_GOLDEN")) == "1";
    for (bool classic : {false, true})
        for (int mode = 0; mode <= 3; ++mode)
            for (int count : {0, 1, 2, 37, 320}) {
                std::ostringstream name;
                name << (classic ? "classic" : "main") << "_mode" << mode << "_n" << count;
                SCOPED_TRACE(name.str());
                CAScanPainter p;
                BuildScene(p, classic, mode, count);
                const fs::path golden = GoldenDir() / (name.str() + ".pgm");
                if (!fs::exists(golden)) {
                    if (write) {
                        WritePgm(golden, p.Display());
                        // A golden just written is not compared in the same run.
                        continue;
                    }
                    ADD_FAILURE() << "missing golden " << golden
                                  << " (run with TORVO_WRITE_GOLDEN=1 to create it)";
                    continue;
                }
                int w = 0, h = 0;
                std::vector<uint8_t> expected;
                ASSERT_TRUE(ReadPgm(golden, w, h, expected)) << golden;
                // Size is checked before comparing because WriteDiff indexes `expected` by the
                // raster's pixel count.
                ASSERT_EQ(w, p.View().width);
                ASSERT_EQ(h, p.View().height);
                if (expected != p.Display().Pixels()) {
                    // The difference picture goes to the working directory, not beside the golden.
                    const fs::path diff = fs::current_path() / (name.str() + ".diff.ppm");
                    WriteDiff(diff, p.Display(), expected);
                    ADD_FAILURE() << "picture differs from " << golden << "; difference in " << diff;
                }
            }
}
