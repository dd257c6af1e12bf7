#pragma once
// The error codes of sound file access, their report, and the opening of paths: shared by the
// sound file opener, the header readers and the header writers.

#include <cstdio>
#include <string>

struct SoundFile;

enum SoundFileError : int
{
    kSoundFileOk = 0,
    kSoundFileNoMemory = 1,
    kSoundFileCannotOpen = 2,
    kSoundFileSampleTypeNotWritable = 3,
    kSoundFileMalformedHeader = 4,
    kSoundFileUnsupported = 5,
    kSoundFileShortWrite = 9,
    kSoundFileNoChannels = 12,
    kSoundFileShortHeaderRead = 14,
};

// Writes the formatted message and a line feed to the standard error stream; returns code.
int mus_error(SoundFile* file, int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Open a path for binary reading (regular files only, see openRegularFile), or for writing
// (truncated, or appended to); null when the path is empty, longer than the platform allows, or
// cannot be opened (errno tells why).
std::FILE* fopen_utf8_read(const std::string& path);
std::FILE* fopen_utf8_write(const std::string& path, bool append);
