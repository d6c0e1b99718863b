#include "model/CKamselModelStore.h"

#include "model/CKamsel.h"
#include "model/ModelGlobals.h"

CKamselModelStore::CKamselModelStore(IInstrumentPort* port) : port_(port) {}

CKamselModelStore::~CKamselModelStore()
{
    DeleteModel();
}

void CKamselModelStore::CreateModel(int unitsFlag, int family, bool extendedModel)
{
    DeleteModel();
    SetModelInstrumentPort(port_);
    torvo::LoadingFlag = true;
    model_ = std::make_unique<CKamsel>();
    model_->SetUnits(unitsFlag != 0 ? 1u : 0u);
    model_->SetModel(static_cast<uint32_t>(family));
    model_->SetRFamily(extendedModel ? 1 : 0);
    SetCurrentModel(model_.get());
}

bool CKamselModelStore::LoadingFlag() const
{
    return torvo::LoadingFlag;
}

void CKamselModelStore::SetLoadingFlag(bool on)
{
    torvo::LoadingFlag = on;
}

void CKamselModelStore::InitDefaults()
{
    if (model_)
        model_->InitDefaults();
}

bool CKamselModelStore::ApplyStoredSetup(const std::vector<uint8_t>& record)
{
    if (!model_)
        return true;
    // A malformed record leaves the defaults, which the instrument must then get too (a record of
    // the other unit system has them pushed by the model itself).
    if (model_->ApplyStoredSetup(record.data(), record.size()) >= 0)
        return true;
    model_->PushAllToDevice();
    return false;
}

void CKamselModelStore::PushAllToDevice()
{
    if (model_)
        model_->PushAllToDevice();
}

void CKamselModelStore::SaveSnapshot()
{
    if (model_)
        model_->SaveSnapshot();
}

std::vector<uint8_t> CKamselModelStore::BuildSetupRecord()
{
    std::vector<uint8_t> record;
    if (!model_)
        return record;
    int32_t size = 0;
    if (!model_->BuildSetupRecord({}, 0, 0, &record, &size, 0))
        record.clear();
    return record;
}

void CKamselModelStore::DeleteModel()
{
    if (!model_)
        return;
    if (CurrentModel() == model_.get())
        SetCurrentModel(nullptr);
    model_.reset();
}

double CKamselModelStore::ParameterValue(int number) const
{
    if (!model_ || number < 0 || number >= CKamsel::kParamCount)
        return 0.0;
    return model_->Param(number)->GetValue();
}

void CKamselModelStore::SetClassicLayout(bool on)
{
    torvo::ClassicLayout = on ? 1 : 0;
}
