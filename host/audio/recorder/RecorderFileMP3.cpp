/*
 * Plays MP3 files through the mpg123 library, whose functions are fetched from CMpg123 and may
 * each be absent. One decoder handle is made in the constructor and reused for file after file
 * until the destructor deletes it. Open must succeed, with ReadHeader fixing the output format,
 * before Seek, Tell and Read do anything. Read gathers interleaved samples in buffer_ and lets the
 * base's Decode spread them over the channel arrays.
 */
#include "host/audio/recorder/RecorderFileMP3.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// The library's calls the reader makes, in the shapes of its C interface.
using NewFn = void*(const char* decoder, int* error);
using DeleteFn = void(void* handle);
using HandleFn = int(void* handle);
using OpenFn = int(void* handle, const char* path);
using GetFormatFn = int(void* handle, long* rate, int* channels, int* encoding);
using FormatFn = int(void* handle, long rate, int channels, int encodings);
using OffsetFn = off_t(void* handle);
using SeekFn = off_t(void* handle, off_t offset, int whence);
using ReadFn = int(void* handle, void* out, size_t size, size_t* done);

constexpr int kEncoding16 = 0x40;
constexpr int kSeekSet = 0;

// A call of a status-answering function; a function the library lacks counts as failed.
template <class Fn, class... Args>
int status(CMpg123::Function f, Args... args)
{
    auto* fn = CMpg123::As<Fn>(f);
    return fn ? fn(args...) : -1;
}

bool Supported(const char* name)
{
    auto* list = CMpg123::As<const char**()>(CMpg123::mpg123_supported_decoders);
    const char** names = list ? list() : nullptr;
    // Without a list nothing can be ruled out, so the name is tried anyway.
    if (!names)
        return true;
    for (; *names; ++names)
        if (std::strcmp(*names, name) == 0)
            return true;
    return false;
}

}  // namespace

CRecorderFileMP3::CRecorderFileMP3()
{
    if (!CMpg123::IsReady())
        return;
    auto* create = CMpg123::As<NewFn>(CMpg123::mpg123_new);
    if (!create)
        return;
    // x86-64 builds of the library have none of the first two; its default decoder follows them.
    // Names the library does not list are not tried (it would complain of each on the console).
    for (const char* name : {"i586", "i386", "generic", static_cast<const char*>(nullptr)}) {
        if (name && !Supported(name))
            continue;
        int error = 0;
        decoder_ = create(name, &error);
        if (decoder_)
            break;
    }
}

CRecorderFileMP3::~CRecorderFileMP3()
{
    // The file is closed first because mpg123_close still needs the handle.
    Close();
    if (decoder_)
        if (auto* destroy = CMpg123::As<DeleteFn>(CMpg123::mpg123_delete))
            destroy(decoder_);
}

bool CRecorderFileMP3::EnsureBuffer(int frames)
{
    return frames > 0 && file_.blockAlign > 0 && buffer_.SetSize(size_t(frames) * file_.blockAlign);
}

bool CRecorderFileMP3::Open(const char* path, bool forWriting)
{
    if (forWriting || !path || !*path || !decoder_)
        return false;
    // Arguments refused above leave the current file open; from here on a failure leaves none
    // open.
    Close();
    // The decoder would block on a pipe and fail on a folder: only regular files are handed to it.
    struct stat info
    {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Lifts the restriction to a single format that ReadHeader left in the handle for the previous
    // file.
    status<HandleFn>(CMpg123::mpg123_format_all, decoder_);
    if (status<OpenFn>(CMpg123::mpg123_open, decoder_, path) != 0)
        return false;
    // Set before ReadHeader, which checks it, and so that Close releases the file if the header
    // fails.
    open_ = true;
    if (!ReadHeader())
        Close();
    return open_;
}

bool CRecorderFileMP3::ReadHeader()
{
    // The scan goes through the whole file, so that mpg123_length is exact and not an estimate.
    if (!open_ || status<HandleFn>(CMpg123::mpg123_scan, decoder_) != 0)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (status<GetFormatFn>(CMpg123::mpg123_getformat, decoder_, &rate, &channels, &encoding) != 0)
        return false;
    if (rate <= 0 || channels <= 0 || channels > kMaxChannels)
        return false;
    // Allowing just this one format keeps rate, channels and sample width constant to the end of
    // the file; file_ and the buffer size rely on that.
    status<HandleFn>(CMpg123::mpg123_format_none, decoder_);
    if (status<FormatFn>(CMpg123::mpg123_format, decoder_, rate, channels, encoding) != 0)
        return false;
    const int width = (encoding & kEncoding16) ? 2 : 1;
    file_ = Make(uint32_t(rate), channels, width * 8, false);
    auto* length = CMpg123::As<OffsetFn>(CMpg123::mpg123_length);
    auto* tell = CMpg123::As<OffsetFn>(CMpg123::mpg123_tell);
    // A negative answer is an error code and counts as length 0.
    length_ = length ? std::max<off_t>(0, length(decoder_)) : 0;
    // The position before any read is frame 0 for callers: Seek adds it and Tell subtracts it.
    dataStart_ = tell ? std::max<off_t>(0, tell(decoder_)) : 0;
    return true;
}

void CRecorderFileMP3::Close()
{
    // Only the file is released; the handle stays for the next Open, and file_ keeps the last
    // format.
    if (open_)
        status<HandleFn>(CMpg123::mpg123_close, decoder_);
    open_ = false;
    length_ = 0;
    dataStart_ = 0;
}

bool CRecorderFileMP3::Seek(int64_t frame)
{
    if (!open_ || frame < 0)
        return false;
    const off_t target = off_t(dataStart_ + frame);
    auto* tell = CMpg123::As<OffsetFn>(CMpg123::mpg123_tell);
    // Reading on in sequence thus costs no seek in the decoder.
    if (tell && tell(decoder_) == target)
        return true;
    auto* seek = CMpg123::As<SeekFn>(CMpg123::mpg123_seek);
    // Landing on any other frame, or a negative error, counts as failure.
    return seek && seek(decoder_, target, kSeekSet) == target;
}

int64_t CRecorderFileMP3::Tell()
{
    auto* tell = CMpg123::As<OffsetFn>(CMpg123::mpg123_tell);
    return open_ && tell ? int64_t(tell(decoder_)) - dataStart_ : 0;
}

bool CRecorderFileMP3::Read(float* const* channels, int frames, int* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    auto* read = CMpg123::As<ReadFn>(CMpg123::mpg123_read);
    if (!open_ || !read || frames <= 0 || !EnsureBuffer(frames))
        return false;
    const size_t wanted = size_t(frames) * file_.blockAlign;
    size_t total = 0;
    // One call may deliver less than asked, so reading goes on until the request is filled. Bytes
    // are added before the status is checked, which keeps those that arrive together with the end
    // of the file.
    while (total < wanted) {
        size_t done = 0;
        const int result = read(decoder_, buffer_.Data() + total, wanted - total, &done);
        total += done;
        // Stopping at zero bytes keeps the loop from spinning without progress.
        if (done == 0 || (result != 0 && result != -11 /* a new format: the fixed one */))
            break;
    }
    // Only whole frames count: 10 bytes of 16-bit stereo make 2 frames.
    const int count = int(total / file_.blockAlign);
    Decode(file_, buffer_.Data(), count, channels);
    if (framesRead)
        *framesRead = count;
    // A short read near the end still succeeds, so callers must look at framesRead.
    return count > 0;
}
