#pragma once
// The soft-key pages of the measurement screen as data: the pages of a family and stage, each with
// its parent (what the back button climbs to), an optional frame and eight keys. The screen reads
// the table; nothing here knows about windows.
#include "link/MeasuringFamily.h"
#include "model/ParamId.h"

#include <array>
#include <cstdint>
#include <optional>

namespace torvo
{

// What pressing a key does.
enum SoftKeyKind : int32_t {
    kKeyBlank = 4096,       // shown disabled
    kKeyDragGateA = 4097,   // switch gate A on when off, then drag it
    kKeyDragGateB = 4098,   // the same for gate B
    kKeyPage = 4099,        // show the key's target page
    kKeyEdit = 4100,        // bind the parameter to the parameter control
    kKeySet = 4101,         // set the parameter to the key's value
    kKeyDgs = 4102,         // open the DGS view
    kKeyApiDefine = 4103,   // define the API reference on the held trace
    kKeyApiEvaluate = 4104, // evaluate the defect against the reference
    kKeyMinMaxStart = 4105, // start min/max tracking
    kKeyMinMaxEnd = 4112,   // end min/max tracking
    kKeyLoggerAxis0 = 4113, // logger axes 0..3 are 4113..4116
    kKeyLoggerAxis3 = 4116,
    kKeyApplyCalibration = 4117,
    kKeyDD = 4118,   // toggle the big-text overlay
    kKeyMisc = 4119, // leave the screen with code 2
    kKeyTwoPointCalibration = 4120,
};

struct SoftKeyRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const SoftKeyRect&) const = default;
};

// What a key does besides its kind, written in its row so that the screen reads it from the table
// and never rewires a key while it runs.
enum class SoftKeyEffect : int32_t {
    None,
    RecordDacPoint,   // editing DACPoints: gate A on, gate B's marker picked; back lets go of it
    HalfScreenDelay,  // editing Display Delay: the half-screen view may open while it is edited
    AutoDelayCaption, // after the set: the AutoDelay label says "Delay" or "OFF"
    EchoMode,         // after the set: the "Probe Delay" key follows the echo mode
};

struct SoftKey {
    int32_t enabled = 0; // 0: hidden on this page
    int32_t text = -1;   // language text of the caption; negative = empty caption. A parameter key's
                         // is its parameter's name in the catalogue unless its row gives its own
    int32_t kind = kKeyBlank;
    int32_t reserved = 0;
    SoftKeyRect place;
    int32_t target = -1;              // kKeyPage
    std::optional<ParamId> parameter; // kKeyEdit, kKeySet
    float value = 0;                  // kKeySet
    SoftKeyEffect effect = SoftKeyEffect::None;
    // kKeyPage: the page opened instead while Multiecho is off ("AUTO CAL" of corrosion); -1 none.
    int32_t singleEchoTarget = -1;
};

// The keys of a page, numbered left to right, top row first; the screen has one button for each.
constexpr int kSoftKeysPerPage = 8;

struct SoftKeyPage {
    int32_t number = 0;
    int32_t parent = -1; // -1: root, back leaves the screen
    SoftKeyRect frame;
    std::array<SoftKey, kSoftKeysPerPage> keys{};
};

// Every page of every family, each a value of its own: a number says one page whatever the family.
// The page numbers live only while a screen is shown; nothing stores or sends them.
enum SoftKeyPageName : int32_t {
    kRootPage = 0,
    kBasicsPage = 1, // gain, velocity, reject, range, delay and the auto-calibration key
    kPulserPage = 2, // PRF, pulse width, firing level and pulse shape
    // Flaw detection
    kFlawReceiverPage = 3, // pulser mode, filter and display
    kGateAPage = 4,
    kGateBPage = 5,
    kAlarmPage = 6,
    kDacPage = 7, // the DAC curves and the DGS key
    kFlawMeasurePage = 8,
    kApiPage = 9,           // the API evaluation, on the peak-hold trace
    kApiReferencePage = 10, // the API reference, on the peak-hold trace
    kFlawTwoPointPage = 11, // two-point calibration on S1 and S2
    // Thickness and corrosion
    kGaugeGatePage = 12, // gate A
    kMinMaxPage = 13,
    kLoggerPage = 14,
    kGaugeSetupPage = 15,  // thickness: automatic delay; corrosion: velocity, delay and echo mode
    kCalibrationPage = 16, // thickness: the calibration; corrosion: the first point of "0 to 1st"
    kSecondPointPage = 17, // corrosion: the second point of "0 to 1st"
    kOnePointPage = 18,    // corrosion: the one-point calibration
};
constexpr int kSoftKeyPageCount = 19;
using SoftKeyPageTable = std::array<SoftKeyPage, kSoftKeyPageCount>;

struct SoftKeyTableOptions {
    MeasuringFamily mode = MeasuringFamily::FlawDetection;
    int stage = 0;   // thickness and corrosion: 0 calibration, 1 measurement
    int variant = 0; // hardware variant; 2 and 3 are the reduced ones
    bool imperial = false;
};

// The whole table for one screen entry. Keys a page does not define are off.
SoftKeyPageTable BuildSoftKeyPageTable(const SoftKeyTableOptions& options);

// The page a page key opens while the rounded Multiecho value is `multiEcho` (not 0: "0 to 1st").
int SoftKeyTarget(const SoftKey& key, bool multiEcho);

// The set-value keys match the parameter within this tolerance.
bool SoftKeyValueMatches(float keyValue, float paramValue);

} // namespace torvo
