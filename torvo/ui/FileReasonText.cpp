#include "torvo/ui/FileReasonText.h"

#include "shell/ui/ShowMessage.h"

#include <QStringList>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace
{

// The helpers' own reasons, whole parts of a reason; %1 stands for a file's name.
constexpr struct {
    int text;
    const char* english;
} kReasons[] = {
    {700, "not a folder"},
    {701, "too large"},
    {702, "no folder for kept set-ups"},
    {703, "cannot create the file"},
    {704, "cannot create a file in the folder"},
    {705, "cannot write the file"},
    {706, "cannot read the file"},
    {707, "cannot complete the file"},
    {708, "cannot replace the file"},
    {709, "the file exists"},
    {710, "cannot place the file"},
    {711, "cannot write %1"},
    {712, "cannot read %1"},
    {713, "%1 is a folder"},
};

// The system's reasons a file or a listening socket commonly meets. The helpers give them in the
// process's locale or in English; either is known.
constexpr struct {
    int text;
    int error;
} kSystemReasons[] = {
    {720, EACCES},        {721, EPERM},        {722, ENOENT},       {723, ENOSPC}, {724, EDQUOT},
    {725, EROFS},         {726, EEXIST},       {727, ENOTDIR},      {728, EISDIR}, {729, ELOOP},
    {730, EBUSY},         {731, ENOTEMPTY},    {732, ENAMETOOLONG}, {733, EIO},    {734, EXDEV},
    {735, EFBIG},         {736, EMFILE},       {737, EMLINK},       {738, ENOMEM}, {739, EADDRINUSE},
    {740, EADDRNOTAVAIL}, {741, EAFNOSUPPORT}, {742, EINVAL},
};

QString EnglishSystemReason(int error)
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return QString::fromLocal8Bit(c ? ::strerror_l(error, c) : std::strerror(error));
}

// One part of a reason in the owner's language; the part itself when it is none the tables know.
QString PartText(const QWidget* owner, const QString& part)
{
    for (const auto& r : kReasons) {
        const QString english = QString::fromLatin1(r.english);
        const qsizetype slot = english.indexOf(QLatin1String("%1"));
        if (slot < 0) {
            if (part == english)
                return LanguageText(owner, r.text, english);
            continue;
        }
        const QString before = english.left(slot), after = english.mid(slot + 2);
        if (part.size() > before.size() + after.size() && part.startsWith(before) && part.endsWith(after))
            return LanguageText(owner, r.text, english)
                .arg(part.mid(before.size(), part.size() - before.size() - after.size()));
    }
    for (const auto& r : kSystemReasons)
        if (part == EnglishSystemReason(r.error) || part == QString::fromLocal8Bit(std::strerror(r.error)))
            return LanguageText(owner, r.text, EnglishSystemReason(r.error));
    return part;
}

} // namespace

QString FileReasonText(const QWidget* owner, const std::string& english)
{
    const QString text = QString::fromStdString(english);
    if (!owner)
        return text;
    QStringList parts = text.split(QStringLiteral(": "));
    for (QString& part : parts)
        part = PartText(owner, part);
    return parts.join(QStringLiteral(": "));
}
