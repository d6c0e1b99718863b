/*
 * Gives the installer its texts in English or German and picks which of the two to use. Callers
 * pass English texts; SetupTexts::operator() swaps in the German entry of kGerman and fills its
 * {1}..{9} slots. Failure takes a message whose values are already filled in. It matches the
 * message against the table's patterns with Match, keeps the reading with the most literal text,
 * translates each captured value the same way and fills the German form with them. SystemReason
 * gives fixed English errno texts that the table also lists, so they translate too.
 * SetupLanguageFromEnvironment reads a saved language from the settings file, under sudo from the
 * asking user's file, and falls back to the locale variables.
 */
#include "setup/SetupTexts.h"

#include "platform/FolderTrust.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <utility>
#include <vector>

namespace torvo::setup
{

namespace
{

// Every text of the installer's window, its terminal output and its menu group, in German.
constexpr std::pair<std::string_view, std::string_view> kGerman[] = {
    {"Install", "Installieren"},
    {"Exit", "Beenden"},
    {"Welcome to {1}\nIn order to continue click on Install button",
     "Willkommen bei {1}\nKlicken Sie auf Installieren, um fortzufahren"},
    {"Installation in progress...", "Installation läuft..."},
    {"Waiting for another install or removal...", "Warten auf andere Installation..."},
    {"{1}; a second install at the same time was not held off",
     "{1}; eine gleichzeitige zweite Installation wurde nicht verhindert"},
    {"Uninstalling previous versions...", "Frühere Versionen werden entfernt..."},
    {"Copying new files...", "Neue Dateien werden kopiert..."},
    {"Installing drivers...", "Treiber werden installiert..."},
    {"Creating icons...", "Menüeinträge werden angelegt..."},
    {"Successfully installed", "Erfolgreich installiert"},
    {"Installed with errors", "Mit Fehlern installiert"},
    {"Installation failed: nothing was installed",
     "Installation fehlgeschlagen: Es wurde nichts installiert"},
    {"Installation failed: not all of it could be removed again",
     "Installation fehlgeschlagen: Nicht alles konnte wieder entfernt werden"},
    {"The programs are in {1}.", "Die Programme sind in {1}."},
    {"Start them from the menu group \"{1}\" ({2}), or run {3}.",
     "Starten Sie sie aus der Menügruppe „{1}“ ({2}) oder mit {3}."},
    {"Start them from the menu group \"{1}\" ({2}).", "Starten Sie sie aus der Menügruppe „{1}“ ({2})."},
    {"Start them from the menu ({1}), or run {2}.", "Starten Sie sie aus dem Menü ({1}) oder mit {2}."},
    {"Start them from the menu ({1}).", "Starten Sie sie aus dem Menü ({1})."},
    {"Start it with {1}.", "Starten Sie es mit {1}."},
    {"To remove them: {1}", "Zum Entfernen: {1}"},
    {"What the install had written was removed again.",
     "Was die Installation geschrieben hatte, wurde wieder entfernt."},
    {"The earlier installation was put back as it was.",
     "Die frühere Installation wurde wiederhergestellt, wie sie war."},
    {"the earlier installation could not be put back whole: {1}",
     "die frühere Installation konnte nicht vollständig wiederhergestellt werden: {1}"},
    {"the earlier installation is left as it is, since it cannot be kept until the new one is in place: {1}",
     "die frühere Installation bleibt, wie sie ist, da sie nicht aufbewahrt werden kann, bis die neue "
     "installiert ist: {1}"},
    {"What is left is on record in \"{1}\"; installing again removes it first.",
     "Was übrig ist, ist in „{1}“ verzeichnet; eine erneute Installation entfernt es zuerst."},
    {"A USB instrument needs the device rule, which only a system-wide install (as root) puts in place.",
     "Ein USB-Gerät braucht die Geräteregel, die nur eine systemweite Installation (als root) einrichtet."},
    {"{1} has detected the following software installed:\n\n{2}\n\nThis software is incompatible with the "
     "current version of the {1} Software\nWould you like to uninstall {2} now?",
     "{1} hat folgende installierte Software gefunden:\n\n{2}\n\nDiese Software ist mit der aktuellen "
     "Version der {1} Software nicht vereinbar.\nMöchten Sie {2} jetzt deinstallieren?"},
    {"{1} cannot continue installation process. Please uninstall the incompatible software prior to "
     "installing {1}",
     "{1} kann die Installation nicht fortsetzen. Bitte deinstallieren Sie die unvereinbare Software, bevor "
     "Sie {1} installieren."},
    {"(answered No: running unattended)", "(mit Nein beantwortet: Die Installation läuft unbeaufsichtigt)"},
    {"Setup runs as root, started with another account's environment:{1}\n\nIt started itself again with "
     "root's own environment: root's home {2}, a fixed PATH, the display, the language and its own TORVO_ "
     "variables; every other variable of that account's was dropped.",
     "Setup läuft als root, gestartet mit der Umgebung eines anderen Kontos:{1}\n\nEs hat sich mit der "
     "eigenen Umgebung von root neu gestartet: dem Home-Ordner von root {2}, einem festen PATH, der Anzeige, "
     "der Sprache und seinen eigenen TORVO_-Variablen; jede andere Variable jenes Kontos wurde verworfen."},
    {"It was started with {1}, which the loader reads before any program can drop it: that account's code "
     "may have run as root already.",
     "Es wurde mit {1} gestartet, das der Lader liest, bevor ein Programm es verwerfen kann: Code jenes "
     "Kontos kann bereits als root gelaufen sein."},
    {"Start root's programs with sudo's default environment (sudo without -E).",
     "Starten Sie Programme von root mit der Standardumgebung von sudo (sudo ohne -E)."},
    {"HOME is not set", "HOME ist nicht gesetzt"},
    {"HOME is empty", "HOME ist leer"},
    {"HOME is /", "HOME ist /"},
    {"a system-wide install needs root rights; run it with sudo, or install for yourself with --user",
     "eine systemweite Installation braucht root-Rechte; starten Sie sie mit sudo, oder installieren Sie "
     "mit --user für sich selbst"},
    {"install list: {1}", "Installationsliste: {1}"},
    {"removing the failed install: {1}", "Entfernen der fehlgeschlagenen Installation: {1}"},
    {"removing {1}: {2}", "Entfernen von {1}: {2}"},
    {"the install list gives no usable title: {1}",
     "die Installationsliste nennt keinen brauchbaren Titel: {1}"},
    {"the install list gives no target folder as a full path (\"{1}\")",
     "die Installationsliste nennt keinen Zielordner als vollständigen Pfad („{1}“)"},
    {"the install record cannot be written", "der Installationseintrag kann nicht geschrieben werden"},
    {"setup log: {1}", "Installationsprotokoll: {1}"},
    {"the uninstaller of {1} (\"{2}\") was interrupted before it ended ({3})",
     "das Deinstallationsprogramm von {1} („{2}“) wurde vor seinem Ende unterbrochen ({3})"},
    {"the uninstaller of {1} (\"{2}\") could not be started",
     "das Deinstallationsprogramm von {1} („{2}“) konnte nicht gestartet werden"},
    {"the uninstaller of {1} ended with status {2}",
     "das Deinstallationsprogramm von {1} endete mit Status {2}"},
    {"{1}: not in the installer's archive", "{1}: nicht im Archiv des Installationsprogramms"},
    {"menu entry \"{1}\": no program of the install list is \"{2}\"",
     "Menüeintrag „{1}“: kein Programm der Installationsliste heißt „{2}“"},
    {"autostart: the install list installs no program named \"{1}\"",
     "Autostart: die Installationsliste installiert kein Programm namens „{1}“"},
    {"the device rules could not be reloaded (udevadm); the instrument is accessible after a restart",
     "die Geräteregeln konnten nicht neu geladen werden (udevadm); das Gerät ist nach einem Neustart "
     "zugänglich"},
    {"the lock file {1} cannot be opened: {2}", "die Sperrdatei {1} kann nicht geöffnet werden: {2}"},
    {"the lock file {1} cannot be locked: {2}", "die Sperrdatei {1} kann nicht gesperrt werden: {2}"},
    {"the lock file {1} is not used: {2}", "die Sperrdatei {1} wird nicht verwendet: {2}"},
    {"it is a link", "sie ist eine Verknüpfung"},
    {"it is not a regular file", "sie ist keine gewöhnliche Datei"},
    {"it belongs to another user ({1})", "sie gehört einem anderen Benutzer ({1})"},
    {"it has more than one name", "sie hat mehr als einen Namen"},
    {"{1}; nothing was installed, since a second install at the same time could not be held off",
     "{1}; es wurde nichts installiert, da eine gleichzeitige zweite Installation nicht verhindert werden "
     "konnte"},
    {"{1}; nothing was removed, since a second install or removal at the same time could not be held off",
     "{1}; es wurde nichts entfernt, da eine gleichzeitige zweite Installation oder Deinstallation nicht "
     "verhindert werden konnte"},
    {"nothing was installed: {1}", "es wurde nichts installiert: {1}"},
    {"the path \"{1}\" is longer than the system takes ({2} characters, at most {3})",
     "der Pfad „{1}“ ist länger, als das System erlaubt ({2} Zeichen, höchstens {3})"},
    {"the name \"{1}\" is longer than the system takes ({2} characters, at most {3})",
     "der Name „{1}“ ist länger, als das System erlaubt ({2} Zeichen, höchstens {3})"},
    {"nothing is installed where another user could change it: {1}",
     "es wird nichts installiert, wo ein anderer Benutzer es ändern könnte: {1}"},
    {"the uninstaller of {1} is not run, since another user could have changed it: {2}",
     "das Deinstallationsprogramm von {1} wird nicht gestartet, da ein anderer Benutzer es geändert haben "
     "könnte: {2}"},
    // Why a file or folder could not be used; the reasons themselves follow below.
    {"the folder \"{1}\" belongs to another user ({2})",
     "der Ordner „{1}“ gehört einem anderen Benutzer ({2})"},
    {"the file \"{1}\" belongs to another user ({2})", "die Datei „{1}“ gehört einem anderen Benutzer ({2})"},
    {"the link \"{1}\" belongs to another user ({2})",
     "die Verknüpfung „{1}“ gehört einem anderen Benutzer ({2})"},
    {"the folder \"{1}\" may be changed by other users",
     "der Ordner „{1}“ kann von anderen Benutzern geändert werden"},
    {"the file \"{1}\" may be changed by other users",
     "die Datei „{1}“ kann von anderen Benutzern geändert werden"},
    {"the folder \"{1}\" may be changed by other users ({2}, through its group)",
     "der Ordner „{1}“ kann von anderen Benutzern geändert werden ({2}, über seine Gruppe)"},
    {"the file \"{1}\" may be changed by other users ({2}, through its group)",
     "die Datei „{1}“ kann von anderen Benutzern geändert werden ({2}, über ihre Gruppe)"},
    {"\"{1}\" is not a folder", "„{1}“ ist kein Ordner"},
    {"cannot create a file in \"{1}\": {2}", "in „{1}“ kann keine Datei angelegt werden: {2}"},
    {"cannot set the permissions of \"{1}\": {2}",
     "die Zugriffsrechte von „{1}“ können nicht gesetzt werden: {2}"},
    {"cannot write \"{1}\": {2}", "„{1}“ kann nicht geschrieben werden: {2}"},
    {"cannot put in place \"{1}\": {2}", "„{1}“ kann nicht an seinen Platz gebracht werden: {2}"},
    {"cannot open \"{1}\": {2}", "„{1}“ kann nicht geöffnet werden: {2}"},
    {"cannot read \"{1}\": {2}", "„{1}“ kann nicht gelesen werden: {2}"},
    {"cannot create the folder \"{1}\": {2}", "der Ordner „{1}“ kann nicht angelegt werden: {2}"},
    {"cannot create \"{1}\": {2}", "„{1}“ kann nicht angelegt werden: {2}"},
    {"cannot remove \"{1}\": {2}", "„{1}“ kann nicht entfernt werden: {2}"},
    {"cannot look at \"{1}\": {2}", "„{1}“ kann nicht geprüft werden: {2}"},
    {"cannot copy \"{1}\": {2}", "„{1}“ kann nicht kopiert werden: {2}"},
    {"cannot keep \"{1}\": {2}", "„{1}“ kann nicht aufbewahrt werden: {2}"},
    {"cannot put back \"{1}\": {2}", "„{1}“ kann nicht wiederhergestellt werden: {2}"},
    {"\"{1}\" is a folder", "„{1}“ ist ein Ordner"},
    {"\"{1}\" is a folder, not a file", "„{1}“ ist ein Ordner, keine Datei"},
    {"\"{1}\" is a link or a file where a folder belongs",
     "„{1}“ ist eine Verknüpfung oder eine Datei, wo ein Ordner hingehört"},
    {"\"{1}\" is a link or a file, not a folder", "„{1}“ ist eine Verknüpfung oder eine Datei, kein Ordner"},
    {"\"{1}\" is not a plain file", "„{1}“ ist keine gewöhnliche Datei"},
    {"\"{1}\" belongs to another user", "„{1}“ gehört einem anderen Benutzer"},
    {"\"{1}\" may be changed by other users", "„{1}“ kann von anderen Benutzern geändert werden"},
    {"install record refused: {1}", "Installationseintrag abgelehnt: {1}"},
    {"install record \"{1}\" refused: {2}", "Installationseintrag „{1}“ abgelehnt: {2}"},
    {"install record \"{1}\" ignored: {2}", "Installationseintrag „{1}“ übergangen: {2}"},
    {"setup log refused, nothing was removed: {1}",
     "Installationsprotokoll abgelehnt, es wurde nichts entfernt: {1}"},
    {"shared file \"{1}\" kept: its use counts cannot be read: {2}",
     "gemeinsam genutzte Datei „{1}“ behalten: ihre Nutzungszähler können nicht gelesen werden: {2}"},
    {"use counts of shared files \"{1}\" left as they were: {2}",
     "Nutzungszähler gemeinsam genutzter Dateien „{1}“ blieben unverändert: {2}"},
    {"\"{1}\" lies outside the folders of the install record; it was left",
     "„{1}“ liegt außerhalb der Ordner des Installationseintrags; es wurde belassen"},
    {"the device rules could not be reloaded (udevadm)",
     "die Geräteregeln konnten nicht neu geladen werden (udevadm)"},
    {"archive member \"{1}\": {2}", "Archivinhalt „{1}“: {2}"},
    {"cannot create it: {1}", "kann nicht angelegt werden: {1}"},
    {"cannot write it: {1}", "kann nicht geschrieben werden: {1}"},
    {"cannot create a working folder under \"{1}\": {2}",
     "unter „{1}“ kann kein Arbeitsordner angelegt werden: {2}"},
    // The reasons of SystemReason.
    {"Permission denied", "Keine Berechtigung"},
    {"Operation not permitted", "Die Operation ist nicht erlaubt"},
    {"No such file or directory", "Datei oder Ordner nicht gefunden"},
    {"No space left on device", "Kein Speicherplatz mehr auf dem Datenträger"},
    {"Disk quota exceeded", "Das Speicherkontingent ist erschöpft"},
    {"Read-only file system", "Das Dateisystem ist schreibgeschützt"},
    {"File exists", "Die Datei existiert bereits"},
    {"Not a directory", "Kein Ordner"},
    {"Is a directory", "Ist ein Ordner"},
    {"Too many levels of symbolic links", "Zu viele Ebenen von Verknüpfungen"},
    {"Device or resource busy", "Das Gerät oder die Ressource ist belegt"},
    {"Text file busy", "Die Programmdatei wird gerade ausgeführt"},
    {"Directory not empty", "Der Ordner ist nicht leer"},
    {"File name too long", "Der Dateiname ist zu lang"},
    {"Input/output error", "Ein-/Ausgabefehler"},
    {"Invalid cross-device link", "Verknüpfung zwischen Dateisystemen nicht möglich"},
    {"File too large", "Die Datei ist zu groß"},
    {"Too many open files", "Zu viele offene Dateien"},
    {"Too many links", "Zu viele Verknüpfungen"},
    {"Cannot allocate memory", "Nicht genügend Speicher"},
    // torvo-uninstall on its terminal.
    {"Remove {1} from {2}? [y/N] ", "{1} aus {2} entfernen? [j/N] "},
    {"Nothing was removed.", "Es wurde nichts entfernt."},
    {"Successfully uninstalled", "Erfolgreich deinstalliert"},
    {"Uninstalled with errors", "Mit Fehlern deinstalliert"},
    {"no install record of this installation was found",
     "kein Installationseintrag dieser Installation gefunden"},
    {"the install record \"{1}\" cannot be read", "der Installationseintrag „{1}“ kann nicht gelesen werden"},
    {"Velora Torvo for PC", "Velora Torvo für PC"},
    // The menu entries' names, as their German menu entries give them.
    {"Velora Torvo Instrument", "Velora Torvo Gerät"},
    {"Velora Torvo Viewer", "Velora Torvo Betrachter"},
    // Access lists that let others write, each entry named as setfacl writes it.
    {"the folder \"{1}\" may be changed by other users ({2} may write)",
     "der Ordner „{1}“ kann von anderen Benutzern geändert werden ({2} darf schreiben)"},
    {"the file \"{1}\" may be changed by other users ({2} may write)",
     "die Datei „{1}“ kann von anderen Benutzern geändert werden ({2} darf schreiben)"},
    {"the folder \"{1}\" may be changed by other users ({2} may write, and {3} is in it)",
     "der Ordner „{1}“ kann von anderen Benutzern geändert werden ({2} darf schreiben, und {3} gehört dazu)"},
    {"the file \"{1}\" may be changed by other users ({2} may write, and {3} is in it)",
     "die Datei „{1}“ kann von anderen Benutzern geändert werden ({2} darf schreiben, und {3} gehört dazu)"},
    {"the folder \"{1}\" may be changed by other users ({2} may write, and who is in it cannot be known)",
     "der Ordner „{1}“ kann von anderen Benutzern geändert werden ({2} darf schreiben, und wer dazugehört, "
     "ist nicht feststellbar)"},
    {"the file \"{1}\" may be changed by other users ({2} may write, and who is in it cannot be known)",
     "die Datei „{1}“ kann von anderen Benutzern geändert werden ({2} darf schreiben, und wer dazugehört, "
     "ist nicht feststellbar)"},
    {"the folder \"{1}\" may be changed by other users (who is in its group cannot be known)",
     "der Ordner „{1}“ kann von anderen Benutzern geändert werden (wer zu seiner Gruppe gehört, ist nicht "
     "feststellbar)"},
    {"the file \"{1}\" may be changed by other users (who is in its group cannot be known)",
     "die Datei „{1}“ kann von anderen Benutzern geändert werden (wer zu ihrer Gruppe gehört, ist nicht "
     "feststellbar)"},
    {"what is made in the folder \"{1}\" may be changed by other users ({2} may write)",
     "was im Ordner „{1}“ angelegt wird, kann von anderen Benutzern geändert werden ({2} darf schreiben)"},
    {"what is made in the folder \"{1}\" may be changed by other users ({2} may write, and {3} is in it)",
     "was im Ordner „{1}“ angelegt wird, kann von anderen Benutzern geändert werden ({2} darf schreiben, "
     "und {3} gehört dazu)"},
};

// Our English texts for the errno values an install commonly meets (those of the C library in the
// C locale), so that they are the same whatever the process's locale and the table knows them.
constexpr std::pair<int, std::string_view> kReasons[] = {
    {EACCES, "Permission denied"},
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {ENOSPC, "No space left on device"},
    {EDQUOT, "Disk quota exceeded"},
    {EROFS, "Read-only file system"},
    {EEXIST, "File exists"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {ELOOP, "Too many levels of symbolic links"},
    {EBUSY, "Device or resource busy"},
    {ETXTBSY, "Text file busy"},
    {ENOTEMPTY, "Directory not empty"},
    {ENAMETOOLONG, "File name too long"},
    {EIO, "Input/output error"},
    {EXDEV, "Invalid cross-device link"},
    {EFBIG, "File too large"},
    {EMFILE, "Too many open files"},
    {EMLINK, "Too many links"},
    {ENOMEM, "Cannot allocate memory"},
};

using Values = std::array<std::string_view, 9>;

// True when `pattern` has a slot "{n}" with n from 1 to 9 starting at `at`; the bound check makes
// sure all three characters exist, so "{1}" at 0 passes (2 < 3) while a trailing "{1" does not.
bool IsSlot(std::string_view pattern, size_t at)
{
    return at + 2 < pattern.size() && pattern[at] == '{' && pattern[at + 1] >= '1' &&
           pattern[at + 1] <= '9' && pattern[at + 2] == '}';
}

// Whether `text` reads as `pattern`, where {1}..{9} stand for any text that is not empty (the same
// text where one stands twice); what they stand for goes to `values`. The shortest reading wins.
bool Match(std::string_view pattern, std::string_view text, Values& values)
{
    // Compares the literal text before the first slot character by character; any difference, or
    // text running out, ends the match at once.
    size_t p = 0;
    size_t t = 0;
    while (p < pattern.size() && !IsSlot(pattern, p)) {
        if (t >= text.size() || text[t] != pattern[p])
            return false;
        ++p;
        ++t;
    }
    // A pattern with no slot left matches only when the text is used up exactly, so "Exit" reads
    // "Exit" but not "Exits".
    if (p == pattern.size())
        return t == text.size();
    // The slot digit gives an index from 0 to 8 into `values`; `rest` is the pattern after the
    // closing brace.
    const size_t slot = static_cast<size_t>(pattern[p + 1] - '1');
    const std::string_view rest = pattern.substr(p + 3);
    text.remove_prefix(t);
    if (rest.empty()) { // a slot at the end takes the rest
        // A default string_view has a null data pointer, which marks a slot not yet filled; a slot
        // that already holds a value must take the same text again. An empty remainder never fills
        // a slot.
        if (text.empty() || (values[slot].data() && values[slot] != text))
            return false;
        values[slot] = text;
        return true;
    }
    // Tries the slot's value from one character upward, so the first length that lets the rest
    // match is the shortest; "removing {1}: {2}" reads "removing a: b: c" as {1} = "a" and {2} =
    // "b: c".
    for (size_t length = 1; length <= text.size(); ++length) {
        const std::string_view value = text.substr(0, length);
        if (values[slot].data() && values[slot] != value)
            continue;
        // Works on a copy so that a length that fails leaves no values behind for the next length
        // or for the caller.
        Values tried = values;
        tried[slot] = value;
        if (Match(rest, text.substr(length), tried)) {
            values = tried;
            return true;
        }
    }
    // No length of the slot's value lets the rest of the pattern match.
    return false;
}

// The length of the pattern without its slots: the longer, the more a reading of it says.
size_t LiteralLength(std::string_view pattern)
{
    // Counts every character except the three of each slot; "removing {1}: {2}" gives 9 + 2 = 11.
    size_t n = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Skips the two remaining characters of a slot here; the loop's own increment skips the
        // third.
        if (IsSlot(pattern, i))
            i += 2;
        else
            ++n;
    }
    return n;
}

// Replaces each slot {n} with values[n-1]; a slot whose index lies beyond `values` is copied as
// written. ToGerman always passes nine values, with unset ones as empty strings, so there such a
// slot becomes empty.
std::string Fill(std::string_view text, const std::vector<std::string>& values)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsSlot(text, i) && size_t(text[i + 1] - '1') < values.size()) {
            out += values[size_t(text[i + 1] - '1')];
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// `text` in German as far as the table knows its parts: the entry that reads it best (an English
// text, or a German one with English values in it), and its values in turn.
std::string ToGerman(std::string_view text, int depth)
{
    // The depth limit ends the translation of values within values after a few levels; deeper or
    // empty text comes back as it is.
    if (depth > 4 || text.empty())
        return std::string(text);
    std::string_view best;
    size_t bestLength = 0;
    Values bestValues{};
    // Each entry is tried in both languages. The German form matters when the outer text was
    // already put into German by operator() but its values are still English: "es wurde nichts
    // installiert: {1}" then captures the English reason and translates it.
    for (const auto& [en, de] : kGerman) {
        for (const std::string_view pattern : {en, de}) {
            Values values{};
            // An entry in German without values has nothing left to translate.
            if (pattern.data() == de.data() && LiteralLength(de) == de.size())
                continue;
            // The first match is taken, and later ones only when they carry more literal text;
            // ties keep the earlier entry. "removing the failed install: x" matches "removing {1}:
            // {2}" (11) and "removing the failed install: {1}" (29), so the second one wins.
            if ((best.empty() || LiteralLength(pattern) > bestLength) && Match(pattern, text, values)) {
                best = de;
                bestLength = LiteralLength(pattern);
                bestValues = values;
            }
        }
    }
    // No entry reads the text, so it stays in English.
    if (best.empty())
        return std::string(text);
    std::vector<std::string> values;
    // Each captured value is translated again, one level deeper; slots left unset become empty
    // strings so that Fill has all nine positions.
    for (const std::string_view value : bestValues)
        values.push_back(value.data() ? ToGerman(value, depth + 1) : std::string());
    return Fill(best, values);
}

// Takes a locale name as German when it starts with "de" in either case, either alone or followed
// by '_', '.', '@' or '-'; "de_AT.UTF-8" and "DE" count, "dev" does not.
bool StartsWithGerman(std::string_view text)
{
    return text.size() >= 2 && (text[0] == 'd' || text[0] == 'D') && (text[1] == 'e' || text[1] == 'E') &&
           (text.size() == 2 || text[2] == '_' || text[2] == '.' || text[2] == '@' || text[2] == '-');
}

// An unset variable reads as empty, so callers treat unset and empty alike.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The LangName value of Torvo's settings file, empty when there is none. Only a regular file is
// read, and only its start: a FIFO or a device under the name would hold up the installer before
// it said a word. Root reads none that someone else than the user it runs for (`owner`) could
// have put there.
std::string SavedLanguage(const std::string& configFolder, std::optional<uid_t> owner)
{
    const std::string path = configFolder + "/Velora/Velora.conf";
    // Under root the file is skipped when CheckTrustedPath gives any reason; with a known owner
    // the check is made for that user.
    if (::geteuid() == 0 && !(owner ? CheckTrustedPath(path, *owner) : CheckTrustedPath(path)).empty())
        return {};
    // A negative descriptor means there is no regular file to read, so there is no saved language.
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[4096];
    constexpr size_t kMostRead = 64 * 1024; // far beyond any settings file of ours
    // Reading stops at end of file, on an error other than EINTR, or once 64 KiB are held. The
    // last read can go up to one buffer past that.
    for (ssize_t n; text.size() < kMostRead && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // The settings are read line by line as key=value pairs under bracketed group headers; a
    // trailing CR from Windows line ends is dropped first.
    std::istringstream in(text);
    std::string line;
    bool general = true; // keys before any group header are general ones
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A header line switches groups; only keys under "[General]", or before any header, are
        // looked at.
        if (!line.empty() && line.front() == '[') {
            general = line == "[General]";
            continue;
        }
        // The first LangName in a general group wins, and its value is everything after the nine
        // characters of "LangName=", with spaces kept.
        if (general && line.rfind("LangName=", 0) == 0)
            return line.substr(9);
    }
    return {};
}

} // namespace

// A saved language overrides the locale: only "Deutsch" gives German, and any other saved value
// gives English even under a German locale. The locale decides only when nothing is saved.
SetupLanguage ChooseSetupLanguage(std::string_view savedLanguage, std::string_view locale)
{
    if (!savedLanguage.empty())
        return savedLanguage == "Deutsch" ? SetupLanguage::German : SetupLanguage::English;
    return StartsWithGerman(locale) ? SetupLanguage::German : SetupLanguage::English;
}

// Finds the settings folder and the locale to choose the language from.
SetupLanguage SetupLanguageFromEnvironment()
{
    // Under sudo the settings are those of the user who asked, not root's.
    std::string config;
    std::optional<uid_t> owner;
    const std::string sudoUser = Env("SUDO_USER");
    // Under root, a SUDO_USER other than root points to that user's home from the password
    // database, and its uid becomes the owner that the settings file is checked against. If the
    // lookup fails, config stays empty and only the locale decides.
    if (::geteuid() == 0 && !sudoUser.empty() && sudoUser != "root") {
        struct passwd entry {
        };
        struct passwd* user = nullptr;
        char buffer[4096];
        if (::getpwnam_r(sudoUser.c_str(), &entry, buffer, sizeof buffer, &user) == 0 && user &&
            user->pw_dir) {
            config = std::string(user->pw_dir) + "/.config";
            owner = user->pw_uid;
        }
    } else {
        // Otherwise XDG_CONFIG_HOME is used, then HOME/.config; with neither set, config stays
        // empty.
        config = Env("XDG_CONFIG_HOME");
        if (config.empty() && !Env("HOME").empty())
            config = Env("HOME") + "/.config";
    }
    // The first non-empty of LC_ALL, LC_MESSAGES and LANG, the order in which POSIX gives them
    // precedence for messages.
    std::string locale = Env("LC_ALL");
    if (locale.empty())
        locale = Env("LC_MESSAGES");
    if (locale.empty())
        locale = Env("LANG");
    // With no settings folder the file is not read at all.
    return ChooseSetupLanguage(config.empty() ? std::string() : SavedLanguage(config, owner), locale);
}

// Exact lookup of an English text; the first matching entry wins. An empty view means the table
// does not know it, and operator() then keeps the English.
std::string_view SetupTexts::German(std::string_view english)
{
    for (const auto& [en, de] : kGerman)
        if (en == english)
            return de;
    return {};
}

// Known errno values get the fixed English texts that kGerman can translate. Any other value gets
// strerror's text, which depends on the process's locale and may stay untranslated.
std::string SystemReason(int error)
{
    for (const auto& [number, text] : kReasons)
        if (number == error)
            return std::string(text);
    return std::strerror(error);
}

// Translates a message whose values are already in it, unlike operator(), which needs the English
// pattern and the values apart; in English it is passed through unchanged.
std::string SetupTexts::Failure(std::string_view text) const
{
    return m_language == SetupLanguage::German ? ToGerman(text, 0) : std::string(text);
}

// Trims trailing CR and spaces and leading spaces, and lowers ASCII letters. "y" and "yes" count
// in both languages; "j" and "ja" count only in German. Anything else, the empty answer included,
// counts as No, as the "[y/N]" prompt offers.
bool SetupTexts::SaysYes(std::string_view answer) const
{
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' '))
        answer.remove_suffix(1);
    while (!answer.empty() && answer.front() == ' ')
        answer.remove_prefix(1);
    std::string lower(answer);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // German offers "j"; the English answer stays good in German, as many are used to it.
    if (lower == "y" || lower == "yes")
        return true;
    return m_language == SetupLanguage::German && (lower == "j" || lower == "ja");
}

// Picks the German entry when German is chosen and the table knows the English text, and otherwise
// the English text. It then fills the slots in order: texts("removing {1}: {2}", {"a", "b"}) gives
// "Entfernen von a: b" in German.
std::string SetupTexts::operator()(std::string_view english,
                                   std::initializer_list<std::string_view> values) const
{
    std::string_view text = english;
    if (m_language == SetupLanguage::German)
        if (const std::string_view german = German(english); !german.empty())
            text = german;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // {n}, n = 1..9: the n-th value.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
            text[i + 2] == '}' && size_t(text[i + 1] - '1') < values.size()) {
            // Values are put in as given, without translation; a slot past the number of values
            // stays as literal text.
            out += *(values.begin() + (text[i + 1] - '1'));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace torvo::setup
