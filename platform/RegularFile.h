#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Opens a regular file for reading. The open itself never blocks (a FIFO without a writer, a
// device); what turns out not to be a regular file once opened (a folder, FIFO, socket or device) is
// closed again and refused as a missing file is, with errno ENOENT. Readers take the size given here
// as the most they read, so a file that grows while it is read cannot make them read without end.
// A descriptor (closed by the caller), or -1 with errno set.
int openRegularFile(const char* path, uint64_t* size = nullptr);

// Reads up to `size` bytes of the descriptor into `into`; the count read (less at an early end).
size_t readUpTo(int fd, uint8_t* into, size_t size);

// What readRegularFile found.
enum class FileRead
{
    kRead,
    kCannotOpen,  // missing, not a regular file, or unreadable (errno tells why)
    kTooLarge,    // larger than the limit: nothing was read
};

// The whole regular file, at most maxBytes of it: a larger file is refused before any of it is
// read, and no more than the size it had when opened is read.
FileRead readRegularFile(const std::string& path, uint64_t maxBytes, std::string& out);

}  // namespace platform
