/*
 * Converts the language's UTF-16 texts and font face names into Qt strings for review windows.
 */
#include "plugin/ui/ReviewServices.h"

#include "model/ITextSource.h"

QString ReviewServices::Text(int n) const
{
    return QString::fromStdU16String(texts.GetText(n));
}

QString ReviewServices::Face(int slot) const
{
    return QString::fromStdU16String(controls.FaceName(slot));
}
