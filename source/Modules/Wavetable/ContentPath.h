// Relative content paths from presets, resolved inside their content folder only.
#pragma once

#include <string>
#include <string_view>

// folder + "/" + the relative path with '\\' read as '/', "." skipped and ".." climbing within
// the relative part. Empty for an empty or absolute relative path, or one that climbs out.
std::string resolveInsideFolder(const std::string& folder, std::string_view relative);

// The path relative to the folder ('/' separators) when it lies inside it, else empty.
std::string relativeInsideFolder(const std::string& folder, const std::string& path);
