#pragma once

// Files and folders by UTF-8 path: opening, whole-file reads, folder tests and creation,
// listings and recursive scans, the trash, links and the user's known folders.

#include "platform/KnownFolders.h"
#include "platform/RegularFile.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Modes that only read ("r", "rb") open regular files only, as openRegularFile does.
FILE* fopenUtf8(const char* path, const char* mode);

// Regular files opened and read whole without blocking on FIFOs or devices (platform/RegularFile.h).
using platform::FileRead;
using platform::openRegularFile;
using platform::readRegularFile;
using platform::readUpTo;

// Open the stream's buffer with the mode plus in (out), the input only on a regular file (as
// openRegularFile); on failure set the failbit, which raises
// the stream's failure exception when the caller enabled it.
void openFileStreamUtf8(std::ifstream& stream, const std::string& path,
                        std::ios::openmode mode = std::ios::openmode());
void openOutputStreamUtf8(std::ofstream& stream, const std::string& path,
                          std::ios::openmode mode = std::ios::openmode());

int removeFileUtf8(const char* path);  // 0 when the file was deleted
int accessUtf8(const char* path);      // 0 when the path exists, else -1

bool isDirectory(const std::string& path);    // follows links
bool isRegularFile(const std::string& path);  // exists and is not a folder
bool canListDirectory(const std::string& folder);
bool getFileSizeAndTime(const std::string& path, std::time_t& modified, uint64_t& size);

// Creates the folder and every missing parent; true only when the folder was created, so false
// for a folder that already existed.
bool createDirectories(const std::string& folder);

// Creates the link's parent folders and a symbolic link at linkPath to the target folder.
bool createJunction(const std::string& linkPath, const std::string& target);

// While the path names a file that can be opened, numbers it: Bass.wav -> Bass 1.wav -> Bass 2.wav.
void makeUniqueFilePath(std::string& path);

// Copies the source byte for byte into a new file renamed over the destination; false for equal
// path texts, two names of one file, or any read or write failure (the destination is then
// untouched).
bool copyFileContents(const std::string& source, const std::string& destination);

// Whether the two regular files hold the same bytes; false when either cannot be read.
bool sameFileContents(const std::string& a, const std::string& b);

// Moves the file or folder to the desktop trash; false for an empty path or a failed move.
bool moveToRecycleBin(const std::string& path);

void shellOpen(const std::string& pathOrAddress);
// Opens the folder that holds the path in the file manager.
void showInFileBrowser(const std::string& path);

bool getKnownFolderPath(platform::KnownFolder folder, std::string& out);
// The presets folder chosen by the installer; false when its settings cannot be opened.
bool readInstallerPresetsDir(std::string& out);
std::string getTempDirectory();  // ends with '/'

// Deletes the regular files directly in the folder whose names match the pattern (a shell
// wildcard such as "Norva2 Render *.wav"; a leading '.' is matched only by a '.') and that are
// older than 30 days. Folders, links and every other name are left alone.
void purgeOldFiles(const std::string& folder, const std::string& namePattern);

std::string readFileToString(const std::string& path);
// The whole file; empty when it is not a regular file or larger than maxBytes.
std::vector<uint8_t> readFileBytes(const std::string& path, uint64_t maxBytes = INT32_MAX);

// One open directory listing, positioned on its first entry when opened. "." and ".." are
// delivered like any other entry.
struct DirListing;

// A listing of the folder, or null with errno ENOENT when it cannot be listed.
DirListing* opendirUtf8(const char* folder);
// The next entry's name (the first call gives the first entry), or null at the end (errno ENOENT)
// and for a null or ended listing (errno EBADF).
const char* nextDirEntryUtf8(DirListing* listing);
// Whether the current entry is a folder (links to folders count as folders).
bool currentEntryIsDirectory(const DirListing* listing);
void closedirUtf8(DirListing* listing);

// Appends the paths of the matching entries of the folder: files when `files` is set and their
// name contains the pattern ignoring case ("*" matches all), folders when `folders` is set, and
// with `recurse` every subfolder's entries after it. Names beginning with '.' are skipped. A link
// to a folder that is already being scanned (an ancestor) is not entered again.
void scanDirectoryRecursive(std::vector<std::string>& out, const std::string& folder, bool recurse,
                            const std::string& pattern, bool files, bool folders);
std::vector<std::string> collectFilesRecursive(const std::string& folder, bool recurse,
                                               const std::string& pattern, bool files, bool folders);

// Replaces the path by the next (+1) or previous (-1) file of its folder, in case-insensitive
// order with wrap-around, that the predicate accepts; false when there is none.
bool getAdjacentFileInFolder(std::string& path, int direction,
                             const std::function<bool(const std::string&)>& accept);
