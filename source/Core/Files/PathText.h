#pragma once

// Path texts. The folder separator is '/'; functions that take paths written elsewhere (presets,
// older files) also accept '\\', as each says.

#include <string>
#include <string_view>

// The text after the last '.' when that '.' follows the last '/' and the last '\\'; else empty.
std::string getFileExtension(std::string_view path);

// True when the text after the path's last '.' begins with the extension (given in lower case),
// each path character equal to the extension's or to its upper-case form.
bool hasFileExtension(const char* path, const char* extension);

// Cuts the path at its last '.'; false (unchanged) when there is none or a separator follows it.
bool removeFileExtension(std::string& path);

// While the last extension equals the given one ignoring case, cuts it off (a.wav.wav -> a).
void stripExtensionIfMatches(std::string& path, std::string_view extension);

// Turns '\\' into '/', keeps the text after the last '/', and with the flag drops the extension.
void stripToFileName(std::string& path, bool removeExtension);
std::string getFileName(const std::string& path, bool removeExtension);

// The text before the last '/'; empty when there is none.
std::string getDirectoryPart(const std::string& path);
// The path up to and including its last '/'; unchanged when it ends with one or is empty.
std::string getFolderWithSeparator(std::string_view path);
// The text before the last '/', one trailing '/' not counting; unchanged without a '/'.
std::string getParentDirectory(const std::string& path);

// The path (with '\\' read as '/') made absolute against the base folder, climbing with "..".
// Empty when ".." climbs above the base.
std::string resolveRelativePath(const std::string& base, std::string_view path);
// The path relative to the base, climbing with ".." where it lies outside it.
std::string makeRelativePath(const std::string& path, std::string_view base, char separator);
// Removes each folder name that a "../" follows together with it; '\\' becomes '/'.
std::string normalizePath(std::string_view path);

// Replaces the text by the contents of its first XML name element, entities decoded.
void extractNameElement(std::string& text);

bool containsNoCase(std::string_view text, std::string_view searched);
