#pragma once
// Program-wide state of the parameter model. All of it is touched from the one UI thread.
#include "shell/base/ProgramFlags.h"

#include <memory>

class CKamsel;
class IInstrumentPort;
class ITextSource;
class IDgsData;

// LoadingFlag and ClassicLayout live in shell/ProgramFlags.h (namespace torvo).

// The one current set-up model; nullptr while no page uses one. Not owned here.
CKamsel* CurrentModel();
void SetCurrentModel(CKamsel* model);

// The instrument the model writes to; nullptr writes nothing.
IInstrumentPort* ModelInstrumentPort();
void SetModelInstrumentPort(IInstrumentPort* port);

// Texts of parameter names, units and items: the language database unless a source is set.
const ITextSource& ModelTexts();
void SetModelTexts(const ITextSource* texts);

// Builds the DGS data that each new model owns; without a factory a model has none.
using DgsDataFactory = std::unique_ptr<IDgsData> (*)(CKamsel& owner);
void SetDgsDataFactory(DgsDataFactory factory);
std::unique_ptr<IDgsData> MakeDgsData(CKamsel& owner);
