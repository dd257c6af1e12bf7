/*
 * Holds the CPlugIn defaults that need more than a one-line body. They keep the file path with its
 * folder and the activation and processing flags, read files into memory, and pass note id and
 * neighbour queries to the host object when there is one. A derived plug-in that overrides
 * Suspend, Resume, StartProcess or StopProcess must keep the flags current itself, or IsResumed
 * and IsProcessing go stale.
 */
#include "host/binding/PlugIn.h"

#include "host/binding/PlugInHost.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <unistd.h>

bool CPlugIn::Load(const char*, const char*)
{
    return false;
}

bool CPlugIn::Unload()
{
    path_.clear();
    folder_.clear();
    return true;
}

// Both fields are cleared first, so a failure leaves them empty. Normalising works on the text
// alone: "/a/x/../b.so" becomes "/a/b.so" with folder "/a", and the file need not exist.
bool CPlugIn::SetFileName(const char* path)
{
    path_.clear();
    folder_.clear();
    if (!path || !*path)
        return false;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error).lexically_normal();
    if (error || full.native().size() >= PATH_MAX)
        return false;
    path_ = full.native();
    const size_t slash = path_.find_last_of('/');
    // A file directly under the root, such as "/b.so", has its slash at 0 and keeps "/" as its
    // folder instead of an empty text.
    if (slash != std::string::npos)
        folder_ = path_.substr(0, slash == 0 ? 1 : slash);
    return true;
}

int CPlugIn::Suspend()
{
    active_ = false;
    return 0;
}

int CPlugIn::Resume()
{
    active_ = true;
    return 0;
}

int CPlugIn::StartProcess()
{
    processing_ = true;
    return 0;
}

int CPlugIn::StopProcess()
{
    processing_ = false;
    return 0;
}

int CPlugIn::LoadFile(const char* path, char** buffer)
{
    if (!path || !buffer)
        return 0;
    // A regular file only (a FIFO or a device would block or never end), no larger than it was
    // when opened.
    uint64_t length = 0;
    const int descriptor = platform::openRegularFile(path, &length);
    if (descriptor < 0)
        return 0;
    // Empty files and those longer than INT_MAX are refused, as the length is returned as an int
    // and 0 means failure. A failed allocation gives null and takes the same path.
    char* data =
        length > 0 && length <= INT_MAX ? new (std::nothrow) char[static_cast<size_t>(length)] : nullptr;
    const bool read = data && platform::readUpTo(descriptor, reinterpret_cast<uint8_t*>(data),
                                                 static_cast<size_t>(length)) == length;
    ::close(descriptor);
    // A short read counts as failure; the caller's buffer pointer is then left untouched.
    if (!read) {
        delete[] data;
        return 0;
    }
    *buffer = data;
    return static_cast<int>(length);
}

int CPlugIn::GetParametersStructure(const char** text)
{
    if (text)
        *text = nullptr;
    return 0;
}

int CPlugIn::GetNoteId(int pitch, int channel)
{
    return host_ ? host_->GetNoteId(pitch, channel) : 0;
}

void CPlugIn::ReleaseNoteId(int id)
{
    if (host_)
        host_->ReleaseNoteId(id);
}

int CPlugIn::GetPreviousPlugIn(int index)
{
    return host_ ? host_->GetPrevious(index) : -1;
}

int CPlugIn::GetNextPlugIn(int index)
{
    return host_ ? host_->GetNext(index) : -1;
}

bool CPlugIn::GetHostVendorString(char* text)
{
    CopyText(text, 64, "Tarn");
    return text != nullptr;
}

bool CPlugIn::GetHostProductString(char* text)
{
    CopyText(text, 64, "Default Marrow");
    return text != nullptr;
}

// Both idle calls run, but only EditIdle's result is returned.
int CPlugIn::Idle(int)
{
    EffectIdle();
    return EditIdle();
}
