/*
 * Keeps the parameter catalogue as a table of rows, each guarded by condition bits, and turns it
 * into parameter definitions. ConditionBits turns a model's circumstances into bits. DefineAll
 * binds every parameter to the services, then walks the rows in order and, through Describe,
 * initialises each parameter from the first row whose required bits are all held. StorableValues
 * instead merges every row a stored set-up could have been written under, giving the widest range
 * of values a record may hold. Describe reads USVelocity and aWidth from the parameters, so the
 * rows defining them must come earlier in the table.
 */
#include "model/ParamCatalogue.h"

#include "model/ApplyParameterToInstrument.h"
#include "model/CKamselParam.h"
#include "model/ITextSource.h"
#include "model/MeasItems.h"
#include "model/ModelServices.h"
#include "model/ParamId.h"

#include <algorithm>

namespace ParamCatalogue
{
namespace
{

// Step tables, in the order the step button offers them.
const float kOne[] = {1};
const float kTen[] = {10};
// Only the PulseWidth rows that require the R family step by 10 and 100; the other PulseWidth rows
// step by 10 alone.
const float kTenHundred[] = {10, 100};
const float kPrf[] = {1, 10, 50, 100, 200};
// Gain and DGSGain both start at index 1, a step of 1.
const float kGain[] = {0.5f, 1, 2, 6, 20};
// USVelocity's default step index 3 picks 10 here and 1 in the inch table below.
const float kVelocityMm[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
const float kVelocityIn[] = {0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20, 50};
// Range's metric row starts at index 3 (1) and uses index 2 (0.5) in its second range; the gate
// starts and widths start at index 4 (2).
const float kLengthMm[] = {0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20, 50, 100};
// In inches the same indices give 0.01 for Range, 0.005 in its second range and 0.02 for the
// gates.
const float kLengthIn[] = {0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5};
// DisplayDelay starts at index 3, a step of 0.1.
const float kDisplayDelay[] = {0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20, 50, 100};
// Shared by Reject, which starts at index 2 (5), and by the gate thresholds, Angle and metric
// Thickness, which start at index 3 (10).
const float kPercent[] = {1, 2, 5, 10, 20, 50};
const float kProbeDelay[] = {0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5, 10};
// DBMM's metric row starts at index 3 (0.01); its inch row starts at the same index of the next
// table (0.1).
const float kDbmmMm[] = {0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f};
const float kDbmmIn[] = {0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5};
// APIDR starts at index 3 in both tables: 1 in metric, 0.01 in inches.
const float kApidrMm[] = {0.1f, 0.2f, 0.5f, 1, 2, 5};
const float kApidrIn[] = {0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f};
// APIK steps by one fixed amount, matching its 2 metric and 3 inch decimals.
const float kHundredth[] = {0.01f};
const float kThousandth[] = {0.001f};
// xVal, S1 and S2 start at index 1 (1) in metric and at index 3 (0.01) in the inch table below.
const float kShortMm[] = {0.5f, 1, 2, 5, 10, 20};
const float kShortIn[] = {0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1};
// Imperial Thickness starts at index 3 (0.5); the diameter tables below also start at index 3,
// giving 10 and 0.5.
const float kThicknessIn[] = {0.05f, 0.1f, 0.2f, 0.5f, 1, 2};
const float kDiameterMm[] = {1, 2, 5, 10, 20, 50, 100};
const float kDiameterIn[] = {0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5};
// Shared by the transfer loss and both attenuations.
const float kDgs[] = {1, 2, 6};
// PDThickness starts at index 6 here (1) but at index 3 in inches (0.01).
const float kPdThicknessMm[] = {0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20, 50};
const float kPdThicknessIn[] = {0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2};

// List items: fixed text, then language text.
const Item kOffOn[] = {{u"", 55}, {u"", 54}};
// The variant-2 PulserMode row offers only the first of these two items.
const Item kSingleDual[] = {{u"", 46}, {u"", 47}};
// Each band is a fixed text followed by language text 19; the last item is language text 55 alone.
const Item kFilterR[] = {{u"0.1-13 ", 19}, {u"1-3 ", 19},    {u"3-5 ", 19},
                         {u"5-7 ", 19},    {u"0.03-1 ", 19}, {u"", 55}};
// The record viewer's build lists the R family's low band as "0.3-1".
const Item kFilterRViewer[] = {{u"0.1-13 ", 19}, {u"1-3 ", 19},   {u"3-5 ", 19},
                               {u"5-7 ", 19},    {u"0.3-1 ", 19}, {u"", 55}};
// Differs from the R family's lists only in its fifth band.
const Item kFilter[] = {{u"0.1-13 ", 19}, {u"1-3 ", 19},    {u"3-5 ", 19},
                        {u"5-7 ", 19},    {u"0.5-25 ", 19}, {u"", 55}};
const Item kDisplay[] = {{u"", 50}, {u"", 59}, {u"", 60}, {u"", 53}};
const Item kShape[] = {{u"", 123}, {u"", 124}};
const Item kLogic[] = {{u"", 51}, {u"", 52}};
// One item per entry of TORVO_MEAS_ITEMS, in that list's order, so a MeasValue index is an item's
// position there.
const Item kMeasValue[] = {
#define TORVO_MEAS_ITEM_CAPTION(name, gate, kind, unit, caption, text, slot) {caption, text},
    TORVO_MEAS_ITEMS(TORVO_MEAS_ITEM_CAPTION)
#undef TORVO_MEAS_ITEM_CAPTION
};
const Item kMeasMode[] = {{u"", 66}, {u"", 65}};
// Three items, so a stored DACMode runs from 0 to 2.
const Item kDacMode[] = {{u"", 55}, {u"", 57}, {u"", 56}};
// Only the classic-panel rows use these; elsewhere AlarmHelperA and AlarmHelperB match no row and
// DefineAll does not initialise them.
const Item kAlarmHelper[] = {{u"", 55}, {u"", 51}, {u"", 52}};

// A row is numeric unless it says otherwise.
constexpr int32_t kList = 1;

// The catalogue, in definition order. Within one parameter the more specific rows come first.
const Row kRows[] = {
    // pulser
    {.id = ParamId::PulseShape, .kind = kList, .name = 122, .items = kShape},
    {.id = ParamId::PulseWidth,
     .when = kThickness,
     .name = 21,
     .unit = 44,
     .min = 50,
     .max = 150,
     .steps = kTen,
     .defaults = {100, 50, 50}},
    {.id = ParamId::PulseWidth,
     .when = kFlaw | kVariant23 | kRFamily,
     .name = 21,
     .unit = 44,
     .min = 50,
     .max = 300,
     .steps = kTenHundred,
     .defaults = {100, 50, 50}},
    {.id = ParamId::PulseWidth,
     .when = kFlaw | kVariant23,
     .name = 21,
     .unit = 44,
     .min = 50,
     .max = 300,
     .steps = kTen,
     .defaults = {100, 50, 50}},
    {.id = ParamId::PulseWidth,
     .when = kFlaw | kRFamily,
     .name = 21,
     .unit = 44,
     .min = 50,
     .max = 10000,
     .steps = kTenHundred,
     .defaults = {100, 50, 50}},
    {.id = ParamId::PulseWidth,
     .when = kFlaw,
     .name = 21,
     .unit = 44,
     .min = 50,
     .max = 600,
     .steps = kTen,
     .defaults = {100, 50, 50}},
    {.id = ParamId::PRF,
     .when = kVariant23,
     .name = 22,
     .unit = 18,
     .min = 15,
     .max = 200,
     .steps = kPrf,
     .defaults = {200, 120, 120}},
    {.id = ParamId::PRF,
     .name = 22,
     .unit = 18,
     .min = 15,
     .max = 2000,
     .steps = kPrf,
     .defaults = {200, 120, 120}},
    {.id = ParamId::FiringLevel,
     .when = kFlaw,
     .name = 45,
     .min = 1,
     .max = 12,
     .steps = kOne,
     .defaults = {12, 1, 1}},
    {.id = ParamId::FiringLevel,
     .when = kThickness,
     .name = 45,
     .min = 1,
     .max = 5,
     .steps = kOne,
     .defaults = {12, 1, 1}},
    // receiver
    {.id = ParamId::Gain,
     .name = 23,
     .unit = 14,
     .min = 0,
     .max = 100,
     .decimals = 1,
     .steps = kGain,
     .defaultStep = 1,
     .defaults = {20, 41, 41}},
    {.id = ParamId::PulserMode,
     .when = kVariant2,
     .kind = kList,
     .name = 112,
     .items = std::span(kSingleDual, 1),
     .defaults = {0, 0, 1}},
    {.id = ParamId::PulserMode, .kind = kList, .name = 112, .items = kSingleDual, .defaults = {0, 0, 1}},
    {.id = ParamId::Filter,
     .when = kRFamily | kPlugIn,
     .kind = kList,
     .name = 24,
     .items = kFilterRViewer,
     .defaults = {4, 0, 0}},
    {.id = ParamId::Filter,
     .when = kRFamily,
     .kind = kList,
     .name = 24,
     .items = kFilterR,
     .defaults = {4, 0, 0}},
    {.id = ParamId::Filter, .kind = kList, .name = 24, .items = kFilter, .defaults = {4, 4, 4}},
    // time base
    {.id = ParamId::USVelocity,
     .when = kMetric,
     .name = 25,
     .unit = 11,
     .min = 300,
     .max = 20000,
     .steps = kVelocityMm,
     .defaultStep = 3,
     .defaults = {3255, 5950, 5950}},
    {.id = ParamId::USVelocity,
     .when = kImperial,
     .name = 25,
     .unit = 17,
     .min = 11.8f,
     .max = 787.4f,
     .decimals = 1,
     .steps = kVelocityIn,
     .defaultStep = 3,
     .defaults = {128.1f, 234.2f, 234.2f}},
    {.id = ParamId::Range,
     .when = kMetric,
     .name = 26,
     .unit = 10,
     .min = 0.5f,
     .max = 20000,
     .minRule = Limit::kRangeMin,
     .maxRule = Limit::kRangeMax,
     .decimals = 0,
     .steps = kLengthMm,
     .defaultStep = 3,
     .defaults = {100, 50, 50},
     .secondRange = true,
     .threshold = 100,
     .fineDecimals = 1,
     .secondRangeStep = 2},
    {.id = ParamId::Range,
     .when = kImperial,
     .name = 26,
     .unit = 15,
     .min = 0.02f,
     .max = 787.4f,
     .minRule = Limit::kRangeMin,
     .maxRule = Limit::kRangeMax,
     .decimals = 2,
     .steps = kLengthIn,
     .defaultStep = 3,
     .defaults = {3.937f, 1.968f, 1.968f},
     .secondRange = true,
     .threshold = 4,
     .fineDecimals = 3,
     .secondRangeStep = 2},
    {.id = ParamId::DisplayDelay,
     .name = 27,
     .unit = 13,
     .min = 0,
     .max = 400,
     .decimals = 2,
     .steps = kDisplayDelay,
     .defaultStep = 3,
     .defaults = {0.15f, 2, 2}},
    {.id = ParamId::Reject, .name = 28, .unit = 49, .min = 0, .max = 99, .steps = kPercent, .defaultStep = 2},
    {.id = ParamId::Display, .kind = kList, .name = 113, .items = kDisplay},
    {.id = ParamId::ProbeDelay,
     .name = 29,
     .unit = 13,
     .min = 0,
     .max = 100,
     .decimals = 2,
     .steps = kProbeDelay},
    // gates: starts, widths, thresholds, switches
    {.id = ParamId::aStart,
     .when = kMetric,
     .name = 127,
     .unit = 10,
     .max = 7500,
     .decimals = 1,
     .steps = kLengthMm,
     .defaultStep = 4,
     .defaults = {30, 16, 16}},
    {.id = ParamId::aStart,
     .when = kImperial,
     .name = 127,
     .unit = 15,
     .max = 295.3f,
     .decimals = 3,
     .steps = kLengthIn,
     .defaultStep = 4,
     .defaults = {1.181f, 0.63f, 0.63f}},
    {.id = ParamId::bStart,
     .when = kMetric,
     .name = 128,
     .unit = 10,
     .max = 7500,
     .decimals = 1,
     .steps = kLengthMm,
     .defaultStep = 4,
     .defaults = {50, 50, 50}},
    {.id = ParamId::bStart,
     .when = kImperial,
     .name = 128,
     .unit = 15,
     .max = 295.3f,
     .decimals = 3,
     .steps = kLengthIn,
     .defaultStep = 4,
     .defaults = {1.969f, 1.969f, 1.969f}},
    {.id = ParamId::aWidth,
     .when = kMetric,
     .name = 125,
     .unit = 10,
     .max = 7500,
     .decimals = 1,
     .steps = kLengthMm,
     .defaultStep = 4,
     .defaults = {40, 35, 35}},
    {.id = ParamId::aWidth,
     .when = kImperial,
     .name = 125,
     .unit = 15,
     .max = 295.3f,
     .decimals = 3,
     .steps = kLengthIn,
     .defaultStep = 4,
     .defaults = {1.575f, 1.377f, 1.377f}},
    {.id = ParamId::bWidth,
     .when = kMetric,
     .name = 126,
     .unit = 10,
     .max = 7500,
     .decimals = 1,
     .steps = kLengthMm,
     .defaultStep = 4,
     .defaults = {20, 20, 20}},
    {.id = ParamId::bWidth,
     .when = kImperial,
     .name = 126,
     .unit = 15,
     .max = 295.3f,
     .decimals = 3,
     .steps = kLengthIn,
     .defaultStep = 4,
     .defaults = {0.787f, 0.787f, 0.787f}},
    {.id = ParamId::aThreshold,
     .name = 193,
     .unit = 49,
     .min = 5,
     .max = 95,
     .steps = kPercent,
     .defaultStep = 3,
     .defaults = {20, 5, 5}},
    {.id = ParamId::bThreshold,
     .name = 194,
     .unit = 49,
     .min = 5,
     .max = 95,
     .steps = kPercent,
     .defaultStep = 3,
     .defaults = {40, 40, 40}},
    {.id = ParamId::aSwitch, .kind = kList, .name = 192, .items = kOffOn, .defaults = {0, 1, 1}},
    {.id = ParamId::bSwitch, .kind = kList, .name = 195, .items = kOffOn},
    // DGS
    {.id = ParamId::DGSGain,
     .name = 23,
     .unit = 14,
     .min = 0,
     .max = 100,
     .decimals = 1,
     .steps = kGain,
     .defaultStep = 1,
     .defaults = {30, 30, 30}},
    {.id = ParamId::TransLoss, .name = 30, .unit = 14, .min = 0, .max = 40, .steps = kDgs},
    {.id = ParamId::MatAtten,
     .name = 31,
     .unit = 61,
     .min = 0,
     .max = 200,
     .steps = kDgs,
     .defaults = {40, 40, 40}},
    {.id = ParamId::RefAtten,
     .name = 32,
     .unit = 61,
     .min = 0,
     .max = 200,
     .steps = kDgs,
     .defaults = {40, 40, 40}},
    // alarms: logics, switches, and the classic panel's helpers
    {.id = ParamId::AlarmLogicA, .when = kClassic, .kind = kList, .name = 35, .items = kLogic},
    {.id = ParamId::AlarmLogicA, .kind = kList, .name = 110, .items = kLogic},
    {.id = ParamId::AlarmLogicB, .when = kClassic, .kind = kList, .name = 35, .items = kLogic},
    {.id = ParamId::AlarmLogicB, .kind = kList, .name = 111, .items = kLogic},
    {.id = ParamId::AlarmSwitchA, .when = kClassic, .kind = kList, .name = 34, .items = kOffOn},
    {.id = ParamId::AlarmSwitchA, .kind = kList, .name = 108, .items = kOffOn},
    {.id = ParamId::AlarmSwitchB, .when = kClassic, .kind = kList, .name = 34, .items = kOffOn},
    {.id = ParamId::AlarmSwitchB, .kind = kList, .name = 109, .items = kOffOn},
    {.id = ParamId::AlarmHelperA, .when = kClassic, .kind = kList, .name = 108, .items = kAlarmHelper},
    {.id = ParamId::AlarmHelperB, .when = kClassic, .kind = kList, .name = 109, .items = kAlarmHelper},
    // readouts
    {.id = ParamId::MeasValue, .kind = kList, .name = 36, .items = kMeasValue, .defaults = {0, 2, 2}},
    {.id = ParamId::MeasMode, .kind = kList, .name = 37, .items = kMeasMode, .defaults = {0, 1, 1}},
    {.id = ParamId::Angle,
     .when = kFlaw,
     .name = 38,
     .unit = 67,
     .min = 0,
     .max = 89,
     .steps = kPercent,
     .defaultStep = 3},
    {.id = ParamId::Angle,
     .when = kThickness,
     .name = 38,
     .unit = 67,
     .min = 0,
     .max = 0,
     .steps = kPercent,
     .defaultStep = 3},
    // DAC and TCG
    {.id = ParamId::DACMode, .kind = kList, .name = 40, .items = kDacMode},
    {.id = ParamId::DACPoints, .name = 39, .min = 0, .max = 40, .steps = kOne},
    {.id = ParamId::Curve1,
     .name = 92,
     .unit = 14,
     .min = -14,
     .max = 14,
     .steps = kOne,
     .signedDisplay = true},
    {.id = ParamId::Curve2,
     .name = 93,
     .unit = 14,
     .min = -14,
     .max = 14,
     .steps = kOne,
     .signedDisplay = true},
    {.id = ParamId::Curve3,
     .name = 94,
     .unit = 14,
     .min = -14,
     .max = 14,
     .steps = kOne,
     .signedDisplay = true},
    {.id = ParamId::DBMM,
     .when = kMetric,
     .name = 62,
     .min = 0,
     .max = 2,
     .decimals = 3,
     .steps = kDbmmMm,
     .defaultStep = 3},
    {.id = ParamId::DBMM,
     .when = kImperial,
     .name = 77,
     .min = 0,
     .max = 50,
     .decimals = 2,
     .steps = kDbmmIn,
     .defaultStep = 3},
    // probe angle and workpiece geometry
    {.id = ParamId::xVal,
     .when = kMetric,
     .name = 134,
     .unit = 10,
     .min = 0,
     .max = 50,
     .decimals = 1,
     .steps = kShortMm,
     .defaultStep = 1},
    {.id = ParamId::xVal,
     .when = kImperial,
     .name = 134,
     .unit = 15,
     .min = 0,
     .max = 2,
     .decimals = 3,
     .steps = kShortIn,
     .defaultStep = 3},
    {.id = ParamId::Diameter,
     .when = kMetric,
     .name = 73,
     .unit = 10,
     .min = 50,
     .max = 4000,
     .steps = kDiameterMm,
     .defaultStep = 3,
     .defaults = {500, 500, 500}},
    {.id = ParamId::Diameter,
     .when = kImperial,
     .name = 73,
     .unit = 15,
     .min = 2,
     .max = 160,
     .decimals = 2,
     .steps = kDiameterIn,
     .defaultStep = 3,
     .defaults = {20, 20, 20}},
    {.id = ParamId::Thickness,
     .when = kMetric,
     .name = 74,
     .unit = 10,
     .min = 5,
     .max = 500,
     .steps = kPercent,
     .defaultStep = 3,
     .defaults = {10, 10, 10}},
    {.id = ParamId::Thickness,
     .when = kImperial,
     .name = 74,
     .unit = 15,
     .min = 0.2f,
     .max = 20,
     .decimals = 2,
     .steps = kThicknessIn,
     .defaultStep = 3,
     .defaults = {0.5f, 0.5f, 0.5f}},
    {.id = ParamId::UseThickness, .kind = kList, .name = 34, .items = kOffOn},
    {.id = ParamId::UseDiameter, .kind = kList, .name = 34, .items = kOffOn},
    // reflector evaluation
    {.id = ParamId::APIDR,
     .when = kMetric,
     .name = 137,
     .unit = 10,
     .min = 0.5f,
     .max = 10,
     .decimals = 1,
     .steps = kApidrMm,
     .defaultStep = 3,
     .defaults = {3, 3, 3}},
    {.id = ParamId::APIDR,
     .when = kImperial,
     .name = 137,
     .unit = 15,
     .min = 0.02f,
     .max = 0.394f,
     .decimals = 3,
     .steps = kApidrIn,
     .defaultStep = 3,
     .defaults = {0.118f, 0.118f, 0.118f}},
    {.id = ParamId::APIK,
     .when = kMetric,
     .name = 138,
     .unit = 10,
     .min = 0,
     .maxRule = Limit::kAWidthMax,
     .decimals = 2,
     .steps = kHundredth},
    {.id = ParamId::APIK,
     .when = kImperial,
     .name = 138,
     .unit = 10,
     .min = 0,
     .maxRule = Limit::kAWidthMax,
     .decimals = 3,
     .steps = kThousandth},
    // thickness measurement and calibration lengths
    {.id = ParamId::AutoDelay, .kind = kList, .name = 108, .items = kOffOn},
    {.id = ParamId::PDThickness,
     .when = kMetric,
     .name = 74,
     .unit = 10,
     .min = 1,
     .max = 200,
     .decimals = 2,
     .steps = kPdThicknessMm,
     .defaultStep = 6,
     .defaults = {1, 1, 1}},
    {.id = ParamId::PDThickness,
     .when = kImperial,
     .name = 74,
     .unit = 15,
     .min = 0.039f,
     .max = 7.874f,
     .decimals = 3,
     .steps = kPdThicknessIn,
     .defaultStep = 3,
     .defaults = {0.039f, 0.039f, 0.039f}},
    {.id = ParamId::Multiecho, .kind = kList, .name = 108, .items = kOffOn},
    {.id = ParamId::S1,
     .when = kMetric | kNotPlugIn,
     .name = 206,
     .unit = 10,
     .min = 5,
     .max = 250,
     .decimals = 1,
     .steps = kShortMm,
     .defaultStep = 1,
     .defaults = {25, 25, 25}},
    {.id = ParamId::S1,
     .when = kImperial | kNotPlugIn,
     .name = 206,
     .unit = 15,
     .min = 0.2f,
     .max = 9.84f,
     .decimals = 2,
     .steps = kShortIn,
     .defaultStep = 3,
     .defaults = {0.98f, 0.98f, 0.98f}},
    {.id = ParamId::S2,
     .when = kMetric | kNotPlugIn,
     .name = 207,
     .unit = 10,
     .min = 5,
     .max = 250,
     .decimals = 1,
     .steps = kShortMm,
     .defaultStep = 1,
     .defaults = {100, 100, 100}},
    {.id = ParamId::S2,
     .when = kImperial | kNotPlugIn,
     .name = 207,
     .unit = 15,
     .min = 0.2f,
     .max = 9.84f,
     .decimals = 2,
     .steps = kShortIn,
     .defaultStep = 3,
     .defaults = {3.94f, 3.94f, 3.94f}},
};

// These start disabled whatever the panel; DACPoints and DACMode are decided by the panel instead.
const ParamId kDisabled[] = {ParamId::Curve2,    ParamId::Curve3,    ParamId::Curve1,
                             ParamId::MeasValue, ParamId::Thickness, ParamId::Diameter};

// Linear search of a fixed list.
template <size_t N> bool Contains(const ParamId (&list)[N], ParamId id)
{
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

} // namespace

// The whole table in definition order, for callers that walk the rows themselves.
std::span<const Row> Rows()
{
    return kRows;
}

// The send flag is SentByParameter's answer; Describe clears it again for the plug-in build.
bool Sends(ParamId id)
{
    return SentByParameter(id);
}

// DACPoints starts enabled only off the classic panel and DACMode only on it, so exactly one of
// the two is enabled; every other id is enabled unless kDisabled lists it.
bool EnabledAtDefinition(ParamId id, bool classic)
{
    if (id == ParamId::DACPoints)
        return !classic;
    if (id == ParamId::DACMode)
        return classic;
    return !Contains(kDisabled, id);
}

// Each circumstance sets one bit of a pair, so a row can require either side, and a row with no
// bits matches everything. Corrosion is not flaw detection, so it holds kThickness as well as
// kCorrosion and takes the thickness rows. Variant 2 sets kVariant2 and kVariant23, variant 3 only
// kVariant23. For example metric corrosion without the R family, on the classic panel, outside the
// plug-in build, gives kMetric|kThickness|kCorrosion|kNotRFamily|kClassic|kNotPlugIn.
uint32_t ConditionBits(const Conditions& c)
{
    uint32_t bits = c.units == UnitSystem::Metric ? kMetric : kImperial;
    bits |= c.model == MeasuringFamily::FlawDetection ? kFlaw : kThickness;
    if (c.model == MeasuringFamily::Corrosion)
        bits |= kCorrosion;
    bits |= c.rFamily ? kRFamily : kNotRFamily;
    if (c.variant2 || c.variant3)
        bits |= kVariant23;
    if (c.variant2)
        bits |= kVariant2;
    bits |= c.classic ? kClassic : kNotClassic;
    bits |= c.plugIn ? kPlugIn : kNotPlugIn;
    return bits;
}

// Returns the widest range that any possibly matching row allows. For R-family flaw detection all
// four flaw PulseWidth rows match, giving 50 to 10000; without the R family only the two rows that
// don't require it match, giving 50 to 600.
StorableRange StorableValues(ParamId id, UnitSystem units, MeasuringFamily model, bool rFamily)
{
    // Only these conditions are known from a stored set-up; rows that differ in the others may
    // each have written it.
    constexpr uint32_t kKnown =
        kMetric | kImperial | kFlaw | kThickness | kCorrosion | kRFamily | kNotRFamily;
    Conditions c;
    c.units = units;
    c.model = model;
    c.rFamily = rFamily;
    const uint32_t holds = ConditionBits(c) & kKnown;
    StorableRange range;
    for (const Row& r : kRows) {
        // A row is skipped only when it requires a known bit the set-up lacks; bits for variants,
        // panel and build are ignored, so every such row counts.
        if (r.id != id || (r.when & kKnown & ~holds) != 0)
            continue;
        float lo = r.min, hi = r.max;
        // A list stores its item index: PulserMode's one-item and two-item rows merge to 0..1.
        if (r.kind == kList) {
            lo = 0;
            hi = static_cast<float>(r.items.size()) - 1;
        } else if (r.maxRule == Limit::kAWidthMax) {
            hi = StorableValues(ParamId::aWidth, units, model, rFamily).max;
        }
        range.min = range.defined ? std::min(range.min, lo) : lo;
        range.max = range.defined ? std::max(range.max, hi) : hi;
        range.defined = true;
    }
    // An id with no matching row is returned undefined, without the widening below.
    if (!range.defined)
        return range;
    switch (id) {
    // Thresholds also accept values down to -95; Gain is widened to at least 0..100 and DACPoints
    // to a maximum of at least 40.
    case ParamId::aThreshold:
    case ParamId::bThreshold:
        range.min = std::min(range.min, -95.0f); // RF
        break;
    case ParamId::Gain:
        range.min = std::min(range.min, 0.0f);
        range.max = std::max(range.max, 100.0f);
        break;
    case ParamId::DACPoints:
        range.max = std::max(range.max, 40.0f);
        break;
    default:
        break;
    }
    return range;
}

void Describe(const Row& r, const Conditions& c, const ParamArray& params, const ITextSource& texts,
              ParamDescriptor& d)
{
    // The reset matters because DefineAll reuses one descriptor; list rows return before the
    // numeric fields, which keep their reset values.
    d = ParamDescriptor{};
    // The plug-in's model drives no instrument.
    d.send = !c.plugIn && Sends(r.id) ? 1 : 0;
    d.id = r.id;
    d.kind = r.kind;
    d.nameTextId = r.name;
    d.unitTextId = r.unit;
    d.enabled = EnabledAtDefinition(r.id, c.classic) ? 1 : 0;
    d.key = ParamIdName(r.id);
    // The family's number picks one of the row's three defaults.
    d.defaultValue = r.defaults[FamilyNumber(c.model)];
    if (r.kind == kList) {
        // An item with a text id above 0 appends that language text to its fixed text; otherwise
        // the fixed text stands alone.
        for (const Item& item : r.items)
            d.items.push_back(item.textId > 0 ? item.text + texts.GetText(item.textId) : item.text);
        d.wrap = 1; // every list wraps
        return;
    }
    // USVelocity's current value bounds Range: a metric velocity of 5950 gives a minimum of
    // max(5950 / 8000, 0.5) = 0.74375 and a maximum of min(3.5 × 5950, 20000) = 20000; at 3255 the
    // bounds become 0.5 and 11392.5.
    const double velocity = params[Number(ParamId::USVelocity)].GetValue();
    d.min = r.min;
    d.max = r.max;
    if (r.minRule == Limit::kRangeMin)
        d.min = static_cast<float>(std::max(velocity / 8000.0, static_cast<double>(r.min)));
    // kAWidthMax instead copies aWidth's current maximum, so aWidth must already be defined; its
    // rows come earlier in the table.
    if (r.maxRule == Limit::kRangeMax)
        d.max = static_cast<float>(std::min(3.5 * velocity, static_cast<double>(r.max)));
    else if (r.maxRule == Limit::kAWidthMax)
        d.max = params[Number(ParamId::aWidth)].GetMax();
    // The second-range fields are copied as they stand; in this table only the Range rows give
    // them explicitly.
    d.steps.assign(r.steps.begin(), r.steps.end());
    d.decimals = r.decimals;
    d.defaultStepIndex = r.defaultStep;
    d.secondRange = r.secondRange ? 1 : 0;
    d.threshold = r.threshold;
    d.fineDecimals = r.fineDecimals;
    d.secondRangeStepIndex = r.secondRangeStep;
}

// Binds every parameter to the services, even those no row defines, then describes each id once.
void DefineAll(ParamArray& params, const Conditions& c, const ModelServices& services)
{
    for (CKamselParam& p : params)
        p.BindServices(&services);
    // Here every condition counts and the first matching row wins: PulseWidth for variant-2,
    // R-family flaw detection takes the first flaw row (300, steps 10 and 100); without a variant
    // it falls to the kFlaw|kRFamily row (10000); thickness and corrosion take the 150 row.
    const uint32_t holds = ConditionBits(c);
    std::array<bool, kParamIdCount> defined{};
    ParamDescriptor d;
    for (const Row& r : kRows) {
        const auto n = static_cast<size_t>(Number(r.id));
        // An id whose rows all need bits that are not held is never initialised here, for example
        // S1 and S2 in the plug-in build.
        if (defined[n] || (r.when & ~holds) != 0)
            continue;
        defined[n] = true;
        Describe(r, c, params, services.Texts(), d);
        params[n].Init(d);
        // Only the three Curve rows ask for signed display.
        if (r.signedDisplay)
            params[n].SetSignedDisplay(1);
    }
}

} // namespace ParamCatalogue
