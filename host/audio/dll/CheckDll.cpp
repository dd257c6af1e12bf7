/*
 * Maps a module file read-only and classifies it from its first 20 bytes, without loading or
 * running it. Open closes the previous file first, and each failure after the file is opened goes
 * through Close, so a nonzero bitness means a mapping is held.
 */
#include "host/audio/dll/CheckDll.h"

#include "sdk/vst3/hosting/vst3module.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint16_t kMachineI386 = 3;
constexpr uint16_t kMachineX86_64 = 62;
// Magic, class, data encoding and the fields up to the end of the machine field.
constexpr size_t kHeaderBytes = 20;

}  // namespace

CCheckDll::CCheckDll(const char* path)
{
    if (path)
        Open(path);
}

CCheckDll::~CCheckDll()
{
    Close();
}

bool CCheckDll::Open(const char* path)
{
    Close();
    if (!path || !*path)
        return false;
    std::string file = path;
    struct stat info
    {};
    if (::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        file = vst3::hosting::Vst3Module::libraryPathOf(file);  // the library the loader opens
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the S_ISREG test below then
    // rejects it.
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) < kHeaderBytes) {
        Close();
        return false;
    }
    size_ = size_t(info.st_size);
    view_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (view_ == MAP_FAILED) {
        // MAP_FAILED is not null, so without this Close would try to unmap it.
        view_ = nullptr;
        Close();
        return false;
    }
    const auto* header = static_cast<const uint8_t*>(view_);
    uint16_t machine = 0;
    std::memcpy(&machine, header + 18, sizeof machine);
    // The literal is split because E is a hex digit and would otherwise join the \x7f escape.
    if (std::memcmp(header,
                    "\x7f"
                    "ELF",
                    4) == 0 &&
        header[5] == kLittleEndian) {
        if (header[4] == kClass64 && machine == kMachineX86_64)
            bitness_ = 64;
        else if (header[4] == kClass32 && machine == kMachineI386)
            bitness_ = 32;
    }
    if (bitness_ == 0) {
        Close();
        return false;
    }
    return true;
}

void CCheckDll::Close()
{
    bitness_ = 0;
    if (view_)
        ::munmap(view_, size_);
    view_ = nullptr;
    size_ = 0;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
