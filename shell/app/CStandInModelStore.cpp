/*
 * Tracks whether a model exists, its family and units; creating or deleting clears the stored
 * record.
 */
#include "shell/app/CStandInModelStore.h"

void CStandInModelStore::CreateModel(int unitsFlag, int family, bool)
{
    m_exists = true;
    m_loading = true;
    m_family = family;
    m_units = unitsFlag;
    m_record.clear();
}

void CStandInModelStore::DeleteModel()
{
    m_exists = false;
    m_record.clear();
}
