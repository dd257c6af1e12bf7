/*
 * Works out paths for the program and its plug-in, mostly by text alone; only the search along the
 * path variable looks at the disk. startedProgramPath gives the program's path, and
 * bundleBesideProgram, plugInPathOf and plugInBaseName derive bundle and profile names from such
 * paths.
 */
#include "host/app/lumohost/PlugInPath.h"

#include "platform/ProcessInfo.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// stat follows links, so a link to a program passes; a folder fails even with its execute bit set.
bool isExecutableFile(const std::string& path)
{
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Joins without touching links or "..": "./Synth" in "/opt" gives "/opt/Synth".
std::string absolute(const std::string& path, const std::string& currentFolder)
{
    if (path.empty() || path[0] == '/' || currentFolder.empty())
        return path;
    std::string folder = currentFolder;
    if (folder.back() != '/')
        folder += '/';
    return folder + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

}  // namespace

std::string startedProgramPath(const std::string& argv0, const std::string& pathVariable,
                               const std::string& currentFolder)
{
    if (argv0.find('/') != std::string::npos)
        return absolute(argv0, currentFolder);
    if (!argv0.empty()) {
        std::size_t start = 0;
        // The <= admits an empty last entry: in "/bin:" start becomes 5, equal to the size, and
        // the current folder is tried.
        while (start <= pathVariable.size()) {
            std::size_t end = pathVariable.find(':', start);
            if (end == std::string::npos)
                end = pathVariable.size();
            // An empty entry of $PATH stands for the current folder.
            std::string folder = end > start ? pathVariable.substr(start, end - start) : ".";
            std::string candidate = folder + "/" + argv0;
            if (isExecutableFile(candidate))
                return absolute(folder == "." ? argv0 : candidate, currentFolder);
            start = end + 1;
        }
    }
    return platform::executablePath().value_or(argv0);
}

std::string bundleBesideProgram(const std::string& programPath)
{
    std::string base = programPath;
    if (base.size() >= 4 && strcasecmp(base.c_str() + base.size() - 4, ".exe") == 0)
        base.resize(base.size() - 4);
    return base + ".vst3";
}

std::string plugInPathOf(const std::string& chosenPath)
{
    std::string path = chosenPath;
    // A bundle is a folder and may come with a final slash, which would hide its extension from
    // the test below.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "/opt/v1.2/Synth" becomes
    // "/opt/v1.2/Synth.vst3".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.resize(dot);
    return path + ".vst3";
}

std::string plugInBaseName(const std::string& plugInPath)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which takes the whole path.
    std::string name = plugInPath.substr(plugInPath.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}
