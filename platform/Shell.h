#pragma once

#include <string>

namespace platform {

// Moves a file or folder to the desktop trash (the freedesktop.org trash: the home trash under
// $XDG_DATA_HOME/Trash, or the ".Trash-<uid>" folder at the top of another file system). A name
// already in the trash gets a number appended. False when the path is empty or cannot be moved.
bool moveToTrash(const std::string& path);

// Creates a symbolic link at linkPath pointing to target; false when anything stands at linkPath.
bool createSymlink(const std::string& linkPath, const std::string& target);

// The presets folder chosen by an installer, read from the system's installer settings.
// Linux has no such settings store: always false (the store cannot be opened).
bool readInstallerPresetsDir(std::string& out);

// The user's temporary folder ($TMPDIR, else /tmp), always ending in '/'.
std::string tempDirectory();

// Hands a path or web address to the desktop's opener (xdg-open) without a shell and without
// waiting for it.
void openWithDesktop(const std::string& pathOrAddress);

}  // namespace platform
