#pragma once
// Why a file or folder operation failed, in the operator's language: the common reasons have texts
// of the viewer's language file; any other keeps the system's own words.
#include <QString>

namespace torvo::viewer
{
class CViewerLanguage;
}

// The reason for the system error `error` (an errno value); empty for 0.
QString ErrorReason(const torvo::viewer::CViewerLanguage* language, int error);
