/*
 * Opens a path, makes sure it is a regular file, and reads it up to the size found at opening. The
 * whole-file reader builds on the other two functions and closes the descriptor itself.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openRegularFile(const char* path, uint64_t* size)
{
    if (path == nullptr || path[0] == 0) {
        errno = ENOENT;
        return -1;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st
    {};
    // Non-blocking mode was wanted only for the open, so it is taken off again before the caller
    // gets the descriptor.
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        // Set after close, which may itself change errno.
        errno = ENOENT;
        return -1;
    }
    if (size != nullptr) {
        *size = static_cast<uint64_t>(st.st_size);
    }
    return fd;
}

size_t readUpTo(int fd, uint8_t* into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, into + done, size - done);
        // A signal can interrupt a read before any byte arrives; that is no end of file, so the
        // read is repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

FileRead readRegularFile(const std::string& path, uint64_t maxBytes, std::string& out)
{
    out.clear();
    uint64_t size = 0;
    const int fd = openRegularFile(path.c_str(), &size);
    if (fd < 0) {
        return FileRead::kCannotOpen;
    }
    if (size > maxBytes || size > out.max_size()) {
        close(fd);
        return FileRead::kTooLarge;
    }
    out.resize(static_cast<size_t>(size));
    // Cuts the text to the bytes that arrived, fewer than expected if the file shrank meanwhile.
    out.resize(readUpTo(fd, reinterpret_cast<uint8_t*>(out.data()), out.size()));
    close(fd);
    return FileRead::kRead;
}

}  // namespace platform
