#pragma once
// What every review window's model needs from the process: the texts of the plug-in's language
// file in place of the operating program's, and the DGS catalogue beside the viewer.
class ITextSource;

// `language` serves the plug-in's language file by its own numbers and must outlive every model;
// nullptr undoes the text mapping.
void InstallPlugInModelServices(const ITextSource* language);
