/*
 * Finds each user folder from its environment variable and, when that gives no absolute path, from
 * a default name below the home folder. The home folder itself comes from HOME first and the
 * password database second. Inside, an empty string means "unknown"; knownFolderPath turns it into
 * false and leaves the caller's output untouched.
 */
#include "platform/KnownFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {
namespace {

std::string absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    // Also rejects an empty value, whose first character is the null. A relative path would change
    // meaning with the working directory.
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    std::string path(value);
    // "/data//" becomes "/data", while the size test keeps the root "/" from becoming empty, which
    // would read as unknown.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string underHome(const char* relative)
{
    std::string home = homeFolder();
    if (home.empty()) {
        return {};
    }
    return home + "/" + relative;
}

}  // namespace

std::string homeFolder()
{
    std::string home = absoluteEnv("HOME");
    if (!home.empty()) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    return {};
}

bool knownFolderPath(KnownFolder folder, std::string& out)
{
    std::string path;
    switch (folder) {
    case KnownFolder::RoamingAppData:
        path = absoluteEnv("XDG_CONFIG_HOME");
        if (path.empty()) {
            path = underHome(".config");
        }
        break;
    case KnownFolder::Documents:
        path = absoluteEnv("XDG_DOCUMENTS_DIR");
        if (path.empty()) {
            path = underHome("Documents");
        }
        break;
    case KnownFolder::CommonFiles:
        path = absoluteEnv("XDG_DATA_HOME");
        if (path.empty()) {
            path = underHome(".local/share");
        }
        break;
    case KnownFolder::Desktop:
        path = absoluteEnv("XDG_DESKTOP_DIR");
        if (path.empty()) {
            path = underHome("Desktop");
        }
        break;
    case KnownFolder::Cache:
        path = absoluteEnv("XDG_CACHE_HOME");
        if (path.empty()) {
            path = underHome(".cache");
        }
        break;
    }
    if (path.empty()) {
        return false;
    }
    out = path;
    return true;
}

}  // namespace platform
