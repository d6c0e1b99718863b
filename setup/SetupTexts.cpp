#include "setup/SetupTexts.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <utility>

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
};

bool StartsWithGerman(std::string_view text)
{
    return text.size() >= 2 && (text[0] == 'd' || text[0] == 'D') && (text[1] == 'e' || text[1] == 'E') &&
           (text.size() == 2 || text[2] == '_' || text[2] == '.' || text[2] == '@' || text[2] == '-');
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The LangName value of Torvo's settings file, empty when there is none.
std::string SavedLanguage(const std::string& configFolder)
{
    std::ifstream in(configFolder + "/Velora/Velora.conf");
    std::string line;
    bool general = true; // keys before any group header are general ones
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            general = line == "[General]";
            continue;
        }
        if (general && line.rfind("LangName=", 0) == 0)
            return line.substr(9);
    }
    return {};
}

} // namespace

SetupLanguage ChooseSetupLanguage(std::string_view savedLanguage, std::string_view locale)
{
    if (!savedLanguage.empty())
        return savedLanguage == "Deutsch" ? SetupLanguage::German : SetupLanguage::English;
    return StartsWithGerman(locale) ? SetupLanguage::German : SetupLanguage::English;
}

SetupLanguage SetupLanguageFromEnvironment()
{
    // Under sudo the settings are those of the user who asked, not root's.
    std::string config;
    const std::string sudoUser = Env("SUDO_USER");
    if (::geteuid() == 0 && !sudoUser.empty() && sudoUser != "root") {
        if (const passwd* user = ::getpwnam(sudoUser.c_str()); user && user->pw_dir)
            config = std::string(user->pw_dir) + "/.config";
    } else {
        config = Env("XDG_CONFIG_HOME");
        if (config.empty() && !Env("HOME").empty())
            config = Env("HOME") + "/.config";
    }
    std::string locale = Env("LC_ALL");
    if (locale.empty())
        locale = Env("LC_MESSAGES");
    if (locale.empty())
        locale = Env("LANG");
    return ChooseSetupLanguage(config.empty() ? std::string() : SavedLanguage(config), locale);
}

std::string_view SetupTexts::German(std::string_view english)
{
    for (const auto& [en, de] : kGerman)
        if (en == english)
            return de;
    return {};
}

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
            out += *(values.begin() + (text[i + 1] - '1'));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace torvo::setup
