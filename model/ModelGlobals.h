#pragma once
// Program-wide state of the parameter model. All of it is touched from the one UI thread.
#include <memory>

class CKamsel;
class IInstrumentPort;
class ITextSource;
class IDgsData;

// While set, parameter pushes, the model's deferred register writes and remote reports do
// nothing (PushAllToDevice still writes). Set around building a model and loading a set-up.
extern int LoadingFlag;
// The classic panel is the measuring view.
extern int ClassicLayout;
// "Display Delay=Probe Delay": in flaw detection the display delay follows the probe delay.
extern int LinkDelayOption;

// The one current set-up model; nullptr while no page uses one. Not owned here.
CKamsel* CurrentModel();
void SetCurrentModel(CKamsel* model);

// The instrument the model writes to; nullptr writes nothing.
IInstrumentPort* ModelInstrumentPort();
void SetModelInstrumentPort(IInstrumentPort* port);

// Texts of parameter names, units and items; without a source every text is empty.
const ITextSource& ModelTexts();
void SetModelTexts(const ITextSource* texts);

// Builds the DGS data that each new model owns; without a factory a model has none.
using DgsDataFactory = std::unique_ptr<IDgsData> (*)(CKamsel& owner);
void SetDgsDataFactory(DgsDataFactory factory);
std::unique_ptr<IDgsData> MakeDgsData(CKamsel& owner);
