#pragma once

// Where the engine's temporary recording lives and how the stop command keeps it.

#include <string>

inline constexpr const char* kTemporaryRecordingName = "$lumohost.wav";

// The user's private folder for the temporary recording: $XDG_RUNTIME_DIR when it is a folder of
// this user that nobody else may enter, else a folder "lumohost-<uid>" under $TMPDIR (or /tmp),
// made with mode 0700 and checked the same way (a link or another user's folder is refused).
// Empty when there is none.
std::string PrivateRecordingFolder();

// The temporary recording's full path, or empty without a private folder.
std::string TemporaryRecordingPath();

// Moves a file, replacing the target: a rename, or a copy and a delete when the rename crosses
// file systems. On failure the source is left as it was and a partial copy is removed.
bool MoveRecordingFile(const std::string& from, const std::string& to);
