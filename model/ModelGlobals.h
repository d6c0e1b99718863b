#pragma once
// Program-wide state of the parameter model. All of it is touched from the one UI thread.

class CKamsel;

// The one current set-up model; nullptr while no page uses one. Not owned here.
CKamsel* CurrentModel();
void SetCurrentModel(CKamsel* model);
