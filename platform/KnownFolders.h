#pragma once

#include <string>

namespace platform {

// The user folders the plug-in stores its files under, resolved from the XDG base directories.
enum class KnownFolder
{
    RoamingAppData,  // $XDG_CONFIG_HOME, else ~/.config
    Documents,       // $XDG_DOCUMENTS_DIR, else ~/Documents
    CommonFiles,     // $XDG_DATA_HOME, else ~/.local/share
    Cache,           // $XDG_CACHE_HOME, else ~/.cache
    Desktop,         // $XDG_DESKTOP_DIR, else ~/Desktop
};

// The folder's path without a trailing separator; false when neither its variable nor $HOME
// gives an absolute path.
bool knownFolderPath(KnownFolder folder, std::string& out);

// $HOME (or the password database's home folder); empty when unknown.
std::string homeFolder();

}  // namespace platform
