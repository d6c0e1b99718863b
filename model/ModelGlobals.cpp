/*
 * Keeps the program's one current model pointer, stored and returned without ownership.
 */
#include "model/ModelGlobals.h"

namespace
{

CKamsel* g_currentModel = nullptr;

} // namespace

CKamsel* CurrentModel()
{
    return g_currentModel;
}
void SetCurrentModel(CKamsel* model)
{
    g_currentModel = model;
}
