#include "model/CKamselModelStore.h"

#include "model/CKamsel.h"
#include "model/ModelServices.h"

CKamselModelStore::CKamselModelStore(ModelServices& services) : m_services(services) {}

IModelParts* CKamselModelStore::CurrentModel() const
{
    return m_model.get();
}

CKamselModelStore::~CKamselModelStore()
{
    DeleteModel();
}

void CKamselModelStore::CreateModel(UnitSystem units, MeasuringFamily family, bool extendedModel)
{
    DeleteModel();
    // Left set for the stored set-up to be applied; the page manager clears it when the screen is up.
    m_services.SetLoading(true);
    m_model = std::make_unique<CKamsel>(m_services);
    m_model->SetUnits(units);
    m_model->SetModel(family);
    m_model->SetRFamily(extendedModel ? 1 : 0);
}

bool CKamselModelStore::LoadingFlag() const
{
    return m_services.Loading();
}

void CKamselModelStore::SetLoadingFlag(bool on)
{
    m_services.SetLoading(on);
}

void CKamselModelStore::InitDefaults()
{
    if (m_model)
        m_model->InitDefaults();
}

bool CKamselModelStore::ApplyStoredSetup(const std::vector<uint8_t>& record)
{
    if (!m_model)
        return true;
    // A malformed record leaves the defaults, which the instrument must then get too (a record of
    // the other unit system has them pushed by the model itself).
    if (m_model->Record().ApplyStoredSetup(record.data(), record.size()) >= 0)
        return true;
    m_model->Gates().PushAllToDevice();
    return false;
}

void CKamselModelStore::PushAllToDevice()
{
    if (m_model)
        m_model->Gates().PushAllToDevice();
}

void CKamselModelStore::SaveSnapshot()
{
    if (m_model)
        m_model->Record().SaveSnapshot();
}

std::vector<uint8_t> CKamselModelStore::BuildSetupRecord()
{
    std::vector<uint8_t> record;
    if (!m_model)
        return record;
    int32_t size = 0;
    if (!m_model->Record().BuildSetupRecord({}, 0, 0, &record, &size, 0))
        record.clear();
    return record;
}

void CKamselModelStore::DeleteModel()
{
    m_model.reset();
}

double CKamselModelStore::FilterValue() const
{
    return m_model ? m_model->Params().Param(ParamId::Filter)->GetValue() : 0.0;
}

void CKamselModelStore::SetClassicLayout(bool on)
{
    m_services.SetClassicLayout(on);
}
