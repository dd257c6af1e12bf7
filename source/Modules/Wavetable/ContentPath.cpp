/*
 * Builds and checks paths below the content folders and copies outside files into them.
 * resolveInsideFolder does its work on the text alone, and relativeInsideFolder calls it to reject
 * a path that climbs out. copyFileIntoUserFolder uses that answer in turn to refuse a file that
 * already lies inside.
 */
#include "source/Modules/Wavetable/ContentPath.h"

#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Prefs.h"

#include <array>
#include <fstream>
#include <vector>

namespace {

constexpr int kMaxNameTries = 20;

std::string contentSubfolder(const char* name)
{
    const std::string root = getContentRoot();
    return root.empty() ? std::string() : root + name;
}

}  // namespace

std::string resolveInsideFolder(const std::string& folder, std::string_view relative)
{
    // Besides a leading separator, a colon as second character counts as absolute, so "C:x.wav" is
    // refused as well as "C:/x.wav".
    if (folder.empty() || relative.empty() || relative[0] == '/' || relative[0] == '\\' ||
        (relative.size() > 1 && relative[1] == ':'))
        return {};
    std::vector<std::string_view> parts;
    size_t start = 0;
    // With <=, a trailing separator gives one last empty part, which is skipped.
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view part = relative.substr(start, end - start);
        // "Pads/../Keys/a.wav" drops "Pads" again and gives "Keys/a.wav"; "Pads/../../a.wav" finds
        // nothing left to drop and is refused.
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
    // The folder itself is not inside it, hence <=. The '/' added to the prefix keeps
    // "/c/Tables2/a.wav" out of "/c/Tables".
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return {};
    const std::string rest = path.substr(prefix.size());
    // The prefix alone would accept "/c/Tables/../a.wav". The rest is returned as written, with
    // inner ".." parts kept.
    return resolveInsideFolder(folder, rest).empty() ? std::string() : rest;
}

std::string getContentRoot()
{
    return Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
}

std::string getTablesFolder()
{
    return contentSubfolder("Tables/");
}

std::string getSamplesFolder()
{
    return contentSubfolder("Samples/");
}

std::string getImpulsesFolder()
{
    return contentSubfolder("Impulses/");
}

std::string copyFileIntoUserFolder(const std::string& path, const std::string& contentFolder)
{
    if (contentFolder.empty() || !isRegularFile(path) || !relativeInsideFolder(contentFolder, path).empty())
        return {};
    std::string folder = contentFolder;
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    folder += "/User/";
    if (!isDirectory(folder) && !createDirectories(folder))
        return {};
    const std::string extension = getFileExtension(path);
    const std::string stem = getFileName(path, !extension.empty());
    // Try 0 is the plain name, followed by the numbered ones.
    for (int n = 0; n <= kMaxNameTries; ++n) {
        std::string candidate = folder + stem;
        if (n > 0)
            candidate += " (" + std::to_string(n) + ")";
        if (!extension.empty())
            candidate += "." + extension;
        if (isRegularFile(candidate)) {
            // Copying the same file again therefore adds no second copy.
            if (sameFileContents(path, candidate))
                return candidate;
            continue;
        }
        if (accessUtf8(candidate.c_str()) == 0)
            continue;  // a folder or something else of that name
        // A failed copy ends the search; no further name is tried.
        return copyFileContents(path, candidate) ? candidate : std::string();
    }
    return {};
}
