/*
 * Opens UTF-8 paths and reports errors for sound file access. Both openers go through openPath,
 * which turns down an empty or overlong path with errno set, so callers meet one kind of failure:
 * a null stream.
 */
#include "source/Modules/AudioFile/SoundFileIO.h"

#include "source/Core/Files/Files.h"

#include <cerrno>
#include <cstdarg>

namespace {
// Paths are limited to what a 4096-unit UTF-16 buffer holds, terminator included.
bool pathFitsUtf16Buffer(const std::string& path)
{
    size_t units = 0;
    for (unsigned char c : path) {
        // Continuation bytes add nothing and a four-byte lead adds 2 for its surrogate pair, so
        // the bytes C3 A9 make 1 unit.
        if ((c & 0xC0) == 0x80)
            continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units < 4096;
}

std::FILE* openPath(const std::string& path, const char* mode)
{
    if (path.empty() || !pathFitsUtf16Buffer(path)) {
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return nullptr;
    }
    return fopenUtf8(path.c_str(), mode);
}
}  // namespace

int mus_error(SoundFile*, int code, const char* format, ...)
{
    if (format) {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::fputc('\n', stderr);
    }
    return code;
}

std::FILE* fopen_utf8_read(const std::string& path)
{
    return openPath(path, "rb");
}

std::FILE* fopen_utf8_write(const std::string& path, bool append)
{
    return openPath(path, append ? "ab" : "wb");
}
