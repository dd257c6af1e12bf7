// Relative content paths from presets, resolved inside their content folder only.
#pragma once

#include <string>
#include <string_view>

// folder + "/" + the relative path with '\\' read as '/', "." skipped and ".." climbing within
// the relative part. Empty for an empty or absolute relative path, or one that climbs out.
std::string resolveInsideFolder(const std::string& folder, std::string_view relative);

// The path relative to the folder ('/' separators) when it lies inside it, else empty.
std::string relativeInsideFolder(const std::string& folder, const std::string& path);

// The content root (the "Norva Presets Path" preference, ending with '/'; empty when unset) and
// its "Tables/", "Samples/" and "Impulses/" folders (empty without a root).
std::string getContentRoot();
std::string getTablesFolder();
std::string getSamplesFolder();
std::string getImpulsesFolder();

// Copies a file that lies outside contentFolder into its user area (contentFolder + "User/")
// and answers the copy's path. A file of the same name there is reused when its bytes are the
// same; otherwise "name (1).ext" ... "name (20).ext" are tried. Empty when nothing was copied:
// no such file, the file already inside the folder, or no free name.
std::string copyFileIntoUserFolder(const std::string& path, const std::string& contentFolder);
