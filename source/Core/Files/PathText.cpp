/*
 * Takes path strings apart and puts them together purely as text: nothing here looks at the disk,
 * so a result may name a file that does not exist. Folder and extension functions find the last
 * separator or '.' and cut there, while the relative-path functions climb one component at a time.
 * Reading and removing an extension share a helper that ignores a '.' in a folder name. Matching
 * without case folds ASCII letters only, so other UTF-8 bytes must be equal. No state is kept
 * between calls; functions taking a non-const reference edit the caller's string in place.
 */
#include "source/Core/Files/PathText.h"

#include <cstring>

namespace {

// Bytes outside A to Z, including those of multi-byte UTF-8 characters, come back unchanged
// whatever the locale.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Position of the extension's '.', or npos when the last '.' lies before a separator.
size_t extensionDot(std::string_view path)
{
    size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos) {
        return dot;
    }
    size_t separator = path.find_last_of("/\\");
    // In "/kits.v2/kick" the last '.' belongs to a folder name, so the path has no extension.
    if (separator != std::string_view::npos && separator > dot) {
        return std::string_view::npos;
    }
    return dot;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    // The lengths must match first, because the loop indexes b by the length of a.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The folder without its last component; the root stays "/", a bare name becomes empty.
std::string withoutLastComponent(const std::string& folder)
{
    // A trailing '/' is left out of the search, so "/p/q/" and "/p/q" both give "/p". For "/"
    // itself nothing remains to search and the result is empty, which tells resolveRelativePath
    // that the climb went above the root.
    size_t end = (!folder.empty() && folder.back() == '/') ? folder.size() - 1 : folder.size();
    size_t slash = end == 0 ? std::string::npos : folder.find_last_of('/', end - 1);
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

}  // namespace

std::string getFileExtension(std::string_view path)
{
    size_t dot = extensionDot(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

bool hasFileExtension(const char* path, const char* extension)
{
    if (path == nullptr || extension == nullptr || path[0] == 0 || extension[0] == 0) {
        return false;
    }
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) {
        return false;
    }
    const char* p = dot + 1;
    for (const char* e = extension; *e != 0; ++e, ++p) {
        // Only the given extension has to be used up, so "wav" also accepts "x.wave". The test for
        // 0 stops the walk when the path's text is the shorter one.
        if (*p == 0 || (*p != *e && *p != upperAscii(*e))) {
            return false;
        }
    }
    return true;
}

bool removeFileExtension(std::string& path)
{
    size_t dot = extensionDot(path);
    if (dot == std::string::npos) {
        return false;
    }
    path.resize(dot);
    return true;
}

void stripExtensionIfMatches(std::string& path, std::string_view extension)
{
    // Each pass either shortens the path or returns, so the loop ends. A final '.' with nothing
    // after it also stops the cutting.
    for (;;) {
        size_t dot = path.find_last_of('.');
        if (dot == std::string::npos || dot + 1 == path.size() ||
            path.find_first_of("/\\", dot) != std::string::npos ||
            !equalNoCase(std::string_view(path).substr(dot + 1), extension)) {
            return;
        }
        path.resize(dot);
    }
}

void stripToFileName(std::string& path, bool removeExtension)
{
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
        path.erase(0, slash + 1);
    }
    // The folders are already gone, so this '.' can only belong to the file name. A name like
    // ".wav" becomes empty.
    if (removeExtension) {
        size_t dot = path.find_last_of('.');
        if (dot != std::string::npos) {
            path.resize(dot);
        }
    }
}

std::string getFileName(const std::string& path, bool removeExtension)
{
    std::string name = path;
    stripToFileName(name, removeExtension);
    return name;
}

std::string getDirectoryPart(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string getFolderWithSeparator(std::string_view path)
{
    if (path.empty() || path.back() == '/') {
        return std::string(path);
    }
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// Unlike withoutLastComponent, a folder directly below the root gives an empty text: "/a" becomes
// "", while "/" stays "/".
std::string getParentDirectory(const std::string& path)
{
    if (path.empty()) {
        return path;
    }
    size_t end = path.back() == '/' ? path.size() - 1 : path.size();
    size_t slash = end == 0 ? std::string::npos : path.find_last_of('/', end - 1);
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string resolveRelativePath(const std::string& base, std::string_view path)
{
    if (base.empty()) {
        return std::string(path);
    }
    std::string relative(path);
    for (char& c : relative) {
        if (c == '\\') {
            c = '/';
        }
    }
    // A leading '/' or a drive letter marks an absolute path, which the base must not be put in
    // front of.
    if (!relative.empty() && (relative[0] == '/' || (relative.size() > 1 && relative[1] == ':'))) {
        return relative;
    }
    std::string folder = base;
    size_t pos = 0;
    // Consumes the leading "." and ".." components only; one further inside stays in the result.
    // With base "/p/q" and "../x.wav" the folder becomes "/p", pos moves past "../" and the result
    // is "/p/x.wav".
    while (pos < relative.size() && relative[pos] == '.') {
        // Keeps names such as ".hidden" or "..a" from being read as "." or "..".
        auto endsComponent = [&](size_t at) { return at >= relative.size() || relative[at] == '/'; };
        if (pos + 1 < relative.size() && relative[pos + 1] == '.' && endsComponent(pos + 2)) {
            folder = withoutLastComponent(folder);
            if (folder.empty()) {
                return {};
            }
            pos += 2;
        } else if (endsComponent(pos + 1)) {
            pos += 1;
        } else {
            break;
        }
        while (pos < relative.size() && relative[pos] == '/') {
            ++pos;
        }
    }
    // The folder cannot be empty here, since an empty base and a climb to nothing have both
    // returned, so back() is valid.
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + relative.substr(pos);
}

std::string makeRelativePath(const std::string& path, std::string_view base, char separator)
{
    std::string prefix;
    std::string folder(base);
    // The closing separator keeps "/a/b" from counting as a prefix of "/a/bc/x".
    if (folder.empty() || folder.back() != separator) {
        folder += separator;
    }
    // Shortens the folder by one component per pass and adds one ".." for it. For "/a/b/c.wav"
    // against "/a/d", "/a/d/" fails, "/a/" matches and the result is "../b/c.wav". The loop ends
    // at the latest with an empty folder, which is a prefix of every path.
    for (;;) {
        if (path.compare(0, folder.size(), folder) == 0) {
            return prefix + path.substr(folder.size());
        }
        size_t cut =
            folder.size() > 1 ? folder.find_last_of(separator, folder.size() - 2) : std::string::npos;
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
        prefix += "..";
        prefix += separator;
    }
}

std::string normalizePath(std::string_view path)
{
    std::string text(path);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    // In "a/b/../c" the "../" is at 4 and the slash before "b" at 1, so five characters go and
    // "a/c" remains. The search restarts from the front because the text has shifted.
    for (size_t up = text.find("../"); up != std::string::npos; up = text.find("../")) {
        size_t slash = up >= 2 ? text.find_last_of('/', up - 2) : std::string::npos;
        if (slash != std::string::npos) {
            text.erase(slash, up + 2 - slash);
        } else {
            // No slash precedes the folder name, so everything through the "../" goes: "b/../x"
            // and "../x" both become "x".
            text.erase(0, up + 3);
        }
    }
    return text;
}

void extractNameElement(std::string& text)
{
    // Matches the end of the opening tag. Without it, or with nothing after it, the text stays as
    // it was.
    size_t start = text.find("me>");
    if (start == std::string::npos || start + 3 >= text.size()) {
        return;
    }
    std::string out;
    for (size_t i = start + 3; i < text.size() && text[i] != '<'; ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        std::string_view rest = std::string_view(text).substr(i + 1);
        // Counts the characters after the '&' up to and including the ';', such as 4 for "amp;";
        // the loop's own ++i then moves past the ';'. Entities are told apart by their first
        // letters, and "am" and "ap" need two.
        size_t skip = 0;
        if (rest.starts_with("am")) {
            out += '&';
            skip = 4;
        } else if (rest.starts_with("l")) {
            out += '<';
            skip = 3;
        } else if (rest.starts_with("g")) {
            out += '>';
            skip = 3;
        } else if (rest.starts_with("q")) {
            out += '"';
            skip = 5;
        } else if (rest.starts_with("ap")) {
            out += '\'';
            skip = 5;
        }
        i += skip;
    }
    text = out;
}

bool containsNoCase(std::string_view text, std::string_view searched)
{
    if (searched.empty()) {
        return true;
    }
    if (searched.size() > text.size()) {
        return false;
    }
    for (size_t i = 0; i + searched.size() <= text.size(); ++i) {
        if (equalNoCase(text.substr(i, searched.size()), searched)) {
            return true;
        }
    }
    return false;
}
