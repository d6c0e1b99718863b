/*
 * Turns install options into the folders an install writes. Empty options are filled with
 * defaults, the scope chooses between the machine's folders and the user's, and UnderRoot places
 * each folder under the system root. FolderOptionsFromEnvironment supplies the home and XDG
 * folders that MakeInstallFolders falls back on.
 */
#include "setup/InstallFolders.h"

#include <cstdlib>

namespace torvo::setup
{

namespace fs = std::filesystem;

fs::path UnderRoot(const fs::path& root, const fs::path& path)
{
    // relative_path drops the leading "/", so /opt under /tmp/r becomes /tmp/r/opt.
    return (root / path.relative_path()).lexically_normal();
}

InstallFolders MakeInstallFolders(const FolderOptions& options)
{
    InstallFolders f;
    f.scope = options.scope;
    f.systemRoot =
        fs::absolute(options.systemRoot.empty() ? fs::path("/") : options.systemRoot).lexically_normal();
    const fs::path home = options.home.empty() ? fs::path("/root") : fs::path(options.home);
    const auto root = [&](const fs::path& p) { return UnderRoot(f.systemRoot, p); };
    if (f.scope == InstallScope::System) {
        // A packager's or a test's root takes the programs too, unless a prefix says otherwise.
        f.programFiles = options.prefix.empty() ? root("/opt") : options.prefix;
        f.applications = root("/usr/local/share/applications");
        f.icons = root("/usr/local/share/icons/hicolor/256x256/apps");
        f.desktopDirectories = root("/usr/local/share/desktop-directories");
        f.menus = root("/etc/xdg/menus/applications-merged");
        f.autostart = root("/etc/xdg/autostart");
        f.udevRules = root("/etc/udev/rules.d");
        f.records = root("/var/lib/velora/installs");
        // Device rules are reloaded only when the normalized root is exactly "/"; a per-user
        // install leaves udevRules empty and reloadUdev false.
        f.reloadUdev = f.systemRoot == "/";
    } else {
        // For example, user scope with home /home/u, root "/" and no prefix gives /home/u/.local,
        // with lib and share below it.
        f.programFiles = options.prefix.empty() ? root(home / ".local") : options.prefix;
        const fs::path data = options.dataHome.empty() ? home / ".local/share" : fs::path(options.dataHome);
        const fs::path config = options.configHome.empty() ? home / ".config" : fs::path(options.configHome);
        f.applications = root(data / "applications");
        f.icons = root(data / "icons/hicolor/256x256/apps");
        f.desktopDirectories = root(data / "desktop-directories");
        f.menus = root(config / "menus/applications-merged");
        f.autostart = root(config / "autostart");
        f.records = root(data / "velora/installs");
    }
    f.programFiles = fs::absolute(f.programFiles).lexically_normal();
    f.systemFolder = f.programFiles / "lib";
    f.windowsFolder = f.programFiles / "share";
    return f;
}

FolderOptions FolderOptionsFromEnvironment(InstallScope scope)
{
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        // An unset variable gives an empty string, which MakeInstallFolders replaces with its
        // default.
        return std::string(value ? value : "");
    };
    FolderOptions o;
    o.scope = scope;
    o.home = env("HOME");
    o.dataHome = env("XDG_DATA_HOME");
    o.configHome = env("XDG_CONFIG_HOME");
    return o;
}

} // namespace torvo::setup
