/*
 * Runs its checks in an order where each relies on the one before, and returns the text of the
 * first that fails, or an empty string.
 */
#include "source/Core/PresetsFolderCheck.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::string presetsFolderProblem(const std::string& folder)
{
    if (folder.empty())
        return "No Norva 2 Presets folder is set.";
    std::string path = folder;
    // Keeps a lone "/" whole; elsewhere a trailing slash would make lstat below follow the link.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0) {
        // Saved at once, because the lstat below can overwrite errno.
        const int error = errno;
        struct stat link
        {};
        if (error == ELOOP)
            return path + "\nis a link that leads back to itself.";
        // stat follows links and lstat does not, so this pair of results means a link whose target
        // is missing.
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return path + "\nis a link to a folder that does not exist.";
        if (error == ENOENT || error == ENOTDIR)
            return path + "\ndoes not exist.";
        return path + "\ncannot be read: " + std::strerror(error) + ".";
    }
    if (!S_ISDIR(info.st_mode))
        return path + "\nis a file, not a folder.";
    std::string missing;
    for (const char* part : kPresetsFolderParts) {
        struct stat partInfo
        {};
        if (::stat((path + "/" + part).c_str(), &partInfo) != 0 || !S_ISDIR(partInfo.st_mode))
            missing += std::string(missing.empty() ? "" : ", ") + part;
    }
    if (!missing.empty())
        return path + "\nlacks the folders " + missing + ".";
    if (::access(path.c_str(), W_OK) != 0 || ::access((path + "/System").c_str(), W_OK) != 0)
        return path + "\ncannot be written.";
    return {};
}
