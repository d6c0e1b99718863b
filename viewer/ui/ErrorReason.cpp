/*
 * Maps an errno value to a message. The common codes take the viewer's language text, and any
 * other code falls back to strerror in the local 8-bit encoding.
 */
#include "viewer/ui/ErrorReason.h"

#include "viewer/CViewerLanguage.h"
#include "viewer/ui/ViewerCommands.h"

#include <cerrno>
#include <cstring>

QString ErrorReason(const torvo::viewer::CViewerLanguage* language, int error)
{
    static constexpr struct {
        int error;
        int text;
    } kReasons[] = {{EACCES, ViewerText::kNoPermission},      {EPERM, ViewerText::kNoPermission},
                    {ENOENT, ViewerText::kNoSuchFile},        {ENOSPC, ViewerText::kNoSpace},
                    {EDQUOT, ViewerText::kNoSpace},           {ENAMETOOLONG, ViewerText::kNameTooLong},
                    {EROFS, ViewerText::kReadOnlyFileSystem}, {ESTALE, ViewerText::kReplaced}};
    if (error == 0)
        return {};
    // EACCES and EPERM share one text, as do ENOSPC and EDQUOT. With no language object, or a text
    // that is empty in the language file, the loop falls through to the system's wording.
    for (const auto& row : kReasons)
        if (row.error == error && language) {
            const std::u16string text = language->GetText(row.text);
            if (!text.empty())
                return QString::fromStdU16String(text);
        }
    return QString::fromLocal8Bit(std::strerror(error));
}
