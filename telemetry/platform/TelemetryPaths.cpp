/*
 * Finds the user's home, data and cache folders. XDG values count only when they are absolute
 * paths; otherwise the folder falls back to a subfolder of home. Home itself comes from HOME, then
 * the password database entry for the real user id, then /tmp.
 */
#include "TelemetryPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace tel {

namespace {

std::string fromEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    // XDG says relative values are invalid and must be ignored.
    if (value && value[0] == '/')
        return value;
    return {};
}

} // namespace

std::string TelemetryPaths::homeFolder()
{
    // An empty HOME is skipped just like an unset one, so the lookup moves on to the password
    // database instead of returning an empty path.
    if (const char *home = std::getenv("HOME"); home && home[0])
        return home;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::string TelemetryPaths::applicationSupportFolder()
{
    std::string folder = fromEnvironment("XDG_DATA_HOME");
    return folder.empty() ? homeFolder() + "/.local/share" : folder;
}

std::string TelemetryPaths::cachesFolder()
{
    std::string folder = fromEnvironment("XDG_CACHE_HOME");
    return folder.empty() ? homeFolder() + "/.cache" : folder;
}

} // namespace tel
