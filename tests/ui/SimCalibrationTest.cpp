// The calibration pages of the thickness and corrosion screens against the simulated 25 mm block.
#include "SimScreenFixture.h"

#include <QLabel>

namespace
{

class SimCalibration : public SimScreenTest
{
};

TEST_F(SimCalibration, ThicknessScreenReadsTheBlock)
{
    StartInstrument();
    BuildModel(1);
    CTorvoDlg& s = OpenScreen(1, 1);
    Ticks(5);
    EXPECT_TRUE(s.Tick()->ReadingValid());
    EXPECT_FALSE(s.ReadoutLine()->text().isEmpty()) << s.ReadoutLine()->text().toStdString();
}

} // namespace
