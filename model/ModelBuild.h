#pragma once
// Which program a set-up model is made for; it decides the parameter set the model defines and
// whether it drives an instrument.
enum class ModelBuild {
    // The operating program's model: the instrument's parameters, the classic panel when it is on.
    Operating,
    // The record viewer's model: its own parameter set, no classic panel, no instrument.
    PlugIn,
};
