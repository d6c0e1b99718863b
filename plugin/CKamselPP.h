#pragma once
// The review window's set-up model: it holds the operating program's model built for the plug-in
// (its own parameter set and texts, no instrument), replays a stored set-up record in it as the
// instrument showed it and reads back its measured values, result lines and settings.
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"
#include "model/IModelParts.h"
#include "model/MeasItems.h"
#include "plugin/InstrumentViewRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IAScanPainter;
class IParamObserver;
class IResultLines;
class ModelServices;

class CKamselPP
{
  public:
    // Results of LoadViewedRecord.
    enum LoadResult : int { kLoaded = 0, kOtherUnits = 1, kMalformed = -1 };
    static constexpr int kLastMeasItem = kMeasItemCount - 1;

    // The model of a record of the given units, family (as the window takes it from the file type)
    // and R family, with its defaults. `services` (not owned) outlives it.
    CKamselPP(ModelServices& services, UnitSystem units, MeasuringFamily kind, int rFamily);
    ~CKamselPP();
    CKamselPP(const CKamselPP&) = delete;
    CKamselPP& operator=(const CKamselPP&) = delete;

    // The model's parts and editing calls.
    IModelParts& Parts() { return *m_model; }
    const IModelParts& Parts() const { return *m_model; }

    MeasuringFamily GetMeasuringKind() const { return m_model->GetModel(); }
    UnitSystem GetUnits() const { return m_model->GetUnits(); }
    void SetFilePath(std::string path) { m_filePath = std::move(path); }
    const std::string& GetFilePath() const { return m_filePath; }
    // Where the viewer keeps copies of instrument files (InstrumentCacheFolder).
    const std::string& GetCacheFolder() const { return m_cacheFolder; }
    static std::string DefaultCacheFolder();

    // The review window (not owned; notices stop when it is destroyed).
    void SetWindow(IParamObserver* window) { m_window = window; }
    // Announces PulserMode, AlarmSwitchA, AlarmSwitchB, DACMode, Display and MeasValue to the window
    // set before.
    void AttachWindow();
    // Binds the painter (nullptr: none) and pushes the current state into it.
    void AttachPainter(IAScanPainter* painter);

    // Replays a stored set-up record. kOtherUnits (nothing changed) when it was stored in the other
    // unit system; kMalformed (nothing changed) when it is shorter than a record with its A-scan
    // or holds a number that is not finite.
    int LoadViewedRecord(const uint8_t* record, size_t size);
    int IsHeld() const { return m_model->GetAScanMode() != AScanMode::Live; }

    // Measured value `item` (0..kLastMeasItem, -1 for the selected MeasValue item): 1 with value and text
    // set, 0 for another item (nothing set).
    int EvaluateMeasValue(int item, float& value, std::u16string& text);
    static std::u16string ResultText(const std::u16string& text) { return u"D = " + text; }
    // What stands between a measured value's name and its text v: a space when v says there is no
    // echo or a saturated one, else " = ".
    std::u16string MeasSeparator(const std::u16string& v) const;
    // The result line of a thickness or corrosion record: "D = " and the reading, or a zero
    // reading in the record's unit when it holds none.
    std::u16string ThicknessResultLine();
    // The result lines of the record for the report.
    void ResultLines(IResultLines& out);
    void FillInstrumentView(InstrumentViewRecord& out) const;

    // The reading stored in a record of the thickness or corrosion kind, in the record's length
    // unit; 0 when it holds none (or is not a whole record with its A-scan).
    static float ThicknessOfRecord(const uint8_t* record, size_t size);
    static float CorrosionOfRecord(const uint8_t* record, size_t size);

  private:
    void FlawResultLines(IResultLines& out);

    std::unique_ptr<IModelParts> m_model;
    std::string m_filePath;
    std::string m_cacheFolder;
    IParamObserver* m_window = nullptr;
};
