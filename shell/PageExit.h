#pragma once
// Every way out of every page, by name. A page leaves by one (WM_SWITCH_PAGE carries it) and the
// page manager's table has one row for each, saying from which page it is taken and what follows;
// an exit without its row does not compile. Each name begins with the page it leaves.
enum class PageExit : int {
    StartToFlaw,
    StartToSettings,
    StartClose, // ends the program
    StartToThicknessMenu,
    StartToCorrosionMenu,
    StartToDataLogger,
    StartToLock,

    SettingsToUnit,
    SettingsToLanguage,
    SettingsToBuzzer,
    SettingsToSleep,
    SettingsBack,

    UnitBack,

    ClassicBack,
    ClassicToStandard, // the standard flaw-detection screen
    ClassicToMisc,

    LanguageBack,

    FlawBack,
    FlawToMisc,
    FlawToClassic,

    GeometryBack,
    GeometryStored, // Save stored the set-up on the instrument
    XValueBack,
    XValueStored, // Save stored the set-up on the instrument

    ThicknessMenuToCalibration,
    ThicknessMenuToMeasurement,
    ThicknessMenuBack,
    ThicknessCalBack,
    ThicknessMeasBack,

    CorrosionMenuToCalibration,
    CorrosionMenuToMeasurement,
    CorrosionMenuBack,
    CorrosionCalBack,
    CorrosionMeasBack,

    DataLoggerBack,

    MiscToGeometry,
    MiscToXValue,
    MiscToFlaw, // back to the flaw-detection screen, which has the instrument
    MiscBack,   // back to the start page: no instrument
    MiscToLink,
    MiscLoggerDone, // the real-time logger ended: the instrument is closed, then the start page

    BuzzerBack,
    SleepBack,
    LinkBack,
    LockCancelled,
    LockStored,

    Count // not an exit: the number of exits above
};
inline constexpr int kPageExitCount = int(PageExit::Count);
