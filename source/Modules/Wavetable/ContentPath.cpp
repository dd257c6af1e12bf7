#include "source/Modules/Wavetable/ContentPath.h"

#include <vector>

std::string resolveInsideFolder(const std::string& folder, std::string_view relative)
{
    if (folder.empty() || relative.empty() || relative[0] == '/' || relative[0] == '\\' ||
        (relative.size() > 1 && relative[1] == ':'))
        return {};
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view part = relative.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    if (parts.empty())
        return {};
    std::string path = folder;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    for (std::string_view part : parts) {
        path += '/';
        path += part;
    }
    return path;
}

std::string relativeInsideFolder(const std::string& folder, const std::string& path)
{
    std::string prefix = folder;
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    if (prefix.empty())
        return {};
    prefix += '/';
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return {};
    const std::string rest = path.substr(prefix.size());
    return resolveInsideFolder(folder, rest).empty() ? std::string() : rest;
}
