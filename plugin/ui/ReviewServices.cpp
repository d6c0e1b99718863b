#include "plugin/ui/ReviewServices.h"

#include "model/ITextSource.h"
#include "shell/CLDBReader.h"

QString ReviewServices::Text(int n) const
{
    return QString::fromStdU16String(texts.GetText(n));
}

QString ReviewServices::Face(int slot) const
{
    const std::u16string& face = language.FaceName(slot);
    return face.empty() ? QStringLiteral("Liberation Sans") : QString::fromStdU16String(face);
}
