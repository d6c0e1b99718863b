#pragma once
// The pages of the main window, by the number the page manager knows them by.
#include "link/MeasuringFamily.h"

enum PageMode : int {
    PageNone = 0,
    PageStart = 1,
    PageSettings = 2,
    PageUnit = 3,
    PageClassic = 4,
    PageLanguage = 5,
    PageFlaw = 6,
    PageGeometry = 7,
    PageXValue = 8,
    PageThicknessMenu = 9,
    PageThicknessCal = 10,
    PageThicknessMeas = 11,
    PageCorrosionMenu = 12,
    PageCorrosionCal = 13,
    PageCorrosionMeas = 14,
    PageDataLogger = 15,
    PageMisc = 16,
    PageBuzzer = 17,
    PageSleep = 18,
    PageLink = 19,
    PageLock = 20,
};
inline constexpr int kPageModeCount = 21;

// Fields the page manager sets on a page before creating it; the page reads them at start-up.
struct PageFields {
    int screenPageMode = PageFlaw; // measurement screen: 6, 10, 11, 13 or 14
    MeasuringFamily screenFamily = MeasuringFamily::FlawDetection;
    int screenStage = 0;                    // 0 calibration, 1 measurement
    int familyPageMode = PageThicknessMenu; // family menu: 9 or 12
    int miscFilterFlag = 1;                 // miscellaneous page: the flaw-detection filter is on
};
