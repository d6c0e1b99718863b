#pragma once
// The model's stored forms: the set-up record (bare, with the A-scan, or with the A-scan and
// the comment) that set-up files, logger cells, family set-ups and the remote peer carry, the
// held-trace snapshot on the instrument, the set-up comment, and the two remote payloads. It reads
// and writes the instrument's files through the model services' file port.
#include "link/MeasuringFamily.h"
#include "model/ModelParams.h"
#include "model/ParamId.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IInstrumentFiles;
class IModelHost;
class ModelBinding;
class ModelCurves;
class ModelGates;
class ModelGeometry;
class ModelMeasurement;
class ModelState;

class ModelRecord : private ParamReader
{
  public:
    // The parameters, the model's state and services, every part whose state a record holds, and
    // the model's A-scan mode (none owned; all outlive the part).
    ModelRecord(ModelParams& params, ModelState& state, ModelBinding& binding, ModelCurves& curves,
                ModelGates& gates, ModelGeometry& geometry, ModelMeasurement& measurement, IModelHost& model);
    ModelRecord(const ModelRecord&) = delete;
    ModelRecord& operator=(const ModelRecord&) = delete;

    // Builds a record of the current set-up: SetupRecord::kBaseSize bytes, kAScanSize with the
    // A-scan, kCommentSize with the comment too. With a name it goes to that instrument file (target 0) or PC
    // file (target 1); with `record` it is handed back. 1 when it was written (or handed back without a
    // name), else 0.
    int BuildSetupRecord(std::string_view name, int target, int withAScan, std::vector<uint8_t>* record,
                         int32_t* size, int withComment);
    // 0 applied; 1 refused for another unit system; -1 refused as malformed. A refused record
    // changes nothing and leaves the loading flag clear.
    int ApplySetupRecord(const uint8_t* record, size_t size, int applyAScan);
    // A family set-up when the model is built; ends with the snapshot. Same results.
    int ApplyStoredSetup(const uint8_t* record, size_t size);
    // The held trace of the family to its instrument file, or that file deleted while live.
    void SaveSnapshot();
    void LoadSnapshot();

    const std::u16string& GetComment() const { return m_comment; }
    void SetComment(const std::u16string& text) { m_comment = text; }

    // Remote payloads into caller buffers of remote::kAScanFrameSize and remote::kSummarySize bytes.
    void FillRemoteFrame(uint8_t* frame);
    void GetSettingsSummary(uint8_t* summary);

  private:
    MeasuringFamily Family() const;
    IInstrumentFiles* Files() const;
    // The record numbers its parameter slots.
    using ParamReader::Param;
    CKamselParam* Param(int n) const;
    int ApplyRecord(const uint8_t* record, size_t size, int applyAScan, bool stored);
    void ShowStoredTrace(const uint16_t* samples, const int32_t* results);
    void SetThresholdMinimums();

    ModelState& m_state;
    ModelBinding& m_binding;
    ModelCurves& m_curves;
    ModelGates& m_gates;
    ModelGeometry& m_geometry;
    ModelMeasurement& m_measurement;
    IModelHost& m_model;
    std::u16string m_comment;
};
