#pragma once
// Why a file or a socket of the PC could not be used, as the program's helpers give it for standard
// error ("<folder>: not a folder", "cannot create the file: Permission denied"), in the operator's
// language for a box: each part between ": " that is one of the helpers' reasons, or a reason of
// the system, is looked up in the language tables; names of files and folders, and whatever the
// tables do not know, stay as they are.
#include <QString>

#include <string>

class QWidget;

// In the language of `owner`'s environment; English (the text as it is) without an owner.
QString FileReasonText(const QWidget* owner, const std::string& english);
