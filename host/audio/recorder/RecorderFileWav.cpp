/*
 * Reads and writes WAV samples with positioned I/O on one descriptor, converting between file
 * bytes and float channels through a shared byte buffer. Open has to come first: it parses the
 * header or writes a fresh one, which settles the data start, the data size and the position that
 * Seek, Tell, Read and Write work from. A successful Write also updates the sizes in the header,
 * and Close adds the pad byte before it releases the descriptor.
 */
#include "host/audio/recorder/RecorderFileWav.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe32(uint8_t* p, uint32_t v)
{
    // The low byte goes first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Loops because pread may deliver less than asked or be interrupted by a signal. End of file and
// errors both end it with false; `got` then tells how many bytes did arrive, which Read uses at
// the end of a file.
bool readAll(int fd, void* data, size_t bytes, int64_t at, size_t* got = nullptr)
{
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd, static_cast<uint8_t*>(data) + done, bytes - done, at + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (got)
        *got = done;
    return done == bytes;
}

bool writeAll(int fd, const void* data, size_t bytes, int64_t at)
{
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n =
            ::pwrite(fd, static_cast<const uint8_t*>(data) + done, bytes - done, at + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure, since retrying without progress could loop forever.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

CRecorderFileWav::~CRecorderFileWav()
{
    Close();
}

bool CRecorderFileWav::Fail(std::string text)
{
    error_ = std::move(text);
    return false;
}

bool CRecorderFileWav::EnsureBuffer(int frames)
{
    return frames > 0 && file_.blockAlign > 0 && buffer_.SetSize(size_t(frames) * file_.blockAlign);
}

bool CRecorderFileWav::Open(const char* path, bool forWriting)
{
    error_.clear();
    if (!path || !*path)
        return Fail("no file name");
    // The previous file gets its pad byte and sizes before its state is replaced. An empty path is
    // refused earlier and leaves that file open.
    Close();
    if (forWriting)
        file_ = wanted_;
    // Non-blocking, so that a pipe's name cannot hold the caller; only regular files are taken.
    const int flags =
        (forWriting ? O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC : O_RDONLY | O_NONBLOCK | O_CLOEXEC) |
        (followLinks_ ? 0 : O_NOFOLLOW);
    struct stat info
    {};
    // This check keeps a device or pipe from being opened at all. The fstat below repeats it on
    // the descriptor, as the name may lead elsewhere by then, and only after that is the file cut
    // to zero length.
    if ((followLinks_ ? ::stat(path, &info) : ::lstat(path, &info)) == 0 && !S_ISREG(info.st_mode))
        return Fail(std::string(path) + " is not a file");
    const int fd = ::open(path, flags, 0644);
    if (fd < 0)
        return Fail(std::string(path) + ": " + std::strerror(errno));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (forWriting && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return Fail(std::string(path) + " is not a file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    writing_ = forWriting;
    if (!(forWriting ? WriteHeader() : ReadHeader())) {
        writing_ = false;  // nothing of a refused header is finished off
        Close();
        if (error_.empty())
            error_ = std::string(path) + ": not a playable WAV file";
    }
    return IsOpen();
}

bool CRecorderFileWav::ReadHeader()
{
    struct stat info
    {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return false;
    const int64_t fileSize = info.st_size;
    uint8_t riff[12];
    if (!readAll(fd_, riff, sizeof riff, 0) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Fail("not a RIFF WAVE file");
    // The RIFF size leaves out the first 8 bytes: a stored 1000 ends at byte 1008. The smaller of
    // that and the real size bounds the walk, so data appended after the RIFF chunk is not taken
    // for chunks.
    const int64_t riffEnd = std::min<int64_t>(fileSize, 8 + int64_t(le32(riff + 4)));
    bool haveFormat = false;
    for (int64_t at = 12; at + 8 <= riffEnd;) {
        uint8_t chunk[8];
        if (!readAll(fd_, chunk, sizeof chunk, at))
            break;
        const int64_t size = le32(chunk + 4);
        const int64_t body = at + 8;
        // Compared with the real file size, not riffEnd: a chunk may overrun the stored RIFF size
        // but not the file.
        if (body + size > fileSize)
            return Fail(std::string("the \"") + std::string(reinterpret_cast<char*>(chunk), 4) +
                        "\" chunk runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Fields the chunk does not hold stay from the wanted format: refuse a chunk too short
            // to hold the bits per sample.
            if (size < 16)
                return Fail("the format chunk is too short");
            WaveFormat format = file_;
            // Reads at most the 18 bytes WaveFormat holds. A 16-byte chunk has no extraSize, and
            // longer extensions are skipped, hence the zero stored below.
            if (!readAll(fd_, &format, size_t(std::min<int64_t>(size, 18)), body))
                return Fail("the format chunk cannot be read");
            if (format.formatTag != WaveFormat::kPcm && format.formatTag != WaveFormat::kFloat)
                return Fail("the sample format is neither PCM nor float");
            if (format.channels == 0 || format.channels > kMaxChannels)
                return Fail("the channel count is 0 or above 32");
            if (format.bitsPerSample < 8 || format.bitsPerSample > 32 ||
                (format.formatTag == WaveFormat::kFloat && format.bitsPerSample != 32))
                return Fail("the sample size is not supported");
            // Also keeps blockAlign above 0, which the divisions by it rely on. 24-bit stereo
            // needs (24 + 7) / 8 = 3 bytes a sample, so at least 6 a frame; a larger alignment is
            // accepted.
            if (format.blockAlign < format.channels * ((format.bitsPerSample + 7) / 8))
                return Fail("the block alignment does not hold a frame");
            format.extraSize = 0;
            file_ = format;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return Fail("the format chunk is missing");
            dataStart_ = body;
            dataBytes_ = size;
            length_ = size / file_.blockAlign;
            offset_ = body;
            return true;
        }
        // Chunks start at even offsets: a 5-byte body at 20 has a pad byte, so the next chunk is
        // at 20 + 5 + 1 = 26.
        at = body + size + (size & 1);
    }
    return Fail(haveFormat ? "the data chunk is missing" : "the format chunk is missing");
}

bool CRecorderFileWav::WriteHeader()
{
    // The layout is 12 bytes of RIFF header, 8 of format chunk header, 18 of format and 8 of data
    // chunk header, 46 in all. The data size at byte 42 stays 0 until WriteSizes fills it.
    uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLe32(header + 16, 18);
    WaveFormat format = file_;
    format.extraSize = 0;
    std::memcpy(header + 20, &format, sizeof format);
    std::memcpy(header + 38, "data", 4);
    length_ = 0;
    dataBytes_ = 0;
    dataStart_ = kHeaderBytes;
    offset_ = kHeaderBytes;
    putLe32(header + 4, uint32_t(kHeaderBytes - 8));
    return writeAll(fd_, header, sizeof header, 0) || Fail("the header cannot be written");
}

bool CRecorderFileWav::WriteSizes()
{
    uint8_t size[4];
    // The RIFF size counts the pad byte that Close adds, the data size does not: 7 data bytes give
    // 38 + 7 + 1 = 46 here and 7 below.
    putLe32(size, uint32_t(kHeaderBytes - 8 + dataBytes_ + (dataBytes_ & 1)));
    if (!writeAll(fd_, size, 4, 4))
        return false;
    putLe32(size, uint32_t(dataBytes_));
    return writeAll(fd_, size, 4, 42);
}

void CRecorderFileWav::Close()
{
    if (fd_ >= 0) {
        if (writing_) {
            if (dataBytes_ & 1) {
                const uint8_t pad = 0;
                writeAll(fd_, &pad, 1, dataStart_ + dataBytes_);
            }
            WriteSizes();
        }
        ::close(fd_);
    }
    fd_ = -1;
    writing_ = false;
    length_ = 0;
    dataStart_ = 0;
    dataBytes_ = 0;
    offset_ = 0;
}

bool CRecorderFileWav::Flush()
{
    // EINVAL means the file does not support syncing, which is not treated as a failed flush.
    return fd_ >= 0 && (!writing_ || ::fdatasync(fd_) == 0 || errno == EINVAL);
}

bool CRecorderFileWav::Seek(int64_t frame)
{
    if (fd_ < 0 || frame < 0)
        return false;
    // There is no upper limit: past the end, Read finds nothing left and returns false, while
    // Write extends the data size over the gap.
    offset_ = dataStart_ + frame * file_.blockAlign;
    return true;
}

int64_t CRecorderFileWav::Tell()
{
    return fd_ >= 0 && file_.blockAlign ? (offset_ - dataStart_) / file_.blockAlign : 0;
}

bool CRecorderFileWav::Read(float* const* channels, int frames, int* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (fd_ < 0 || frames <= 0 || !EnsureBuffer(frames))
        return false;
    const int64_t left = std::max<int64_t>(0, dataStart_ + dataBytes_ - offset_);
    const size_t wanted = size_t(std::min<int64_t>(left, int64_t(frames) * file_.blockAlign));
    size_t got = 0;
    readAll(fd_, buffer_.Data(), wanted, offset_, &got);
    // Only whole frames count: with a blockAlign of 8, 20 bytes make 2 frames and the position
    // moves by 16, so it stays on a frame boundary.
    const int count = int(got / file_.blockAlign);
    offset_ += int64_t(count) * file_.blockAlign;
    Decode(file_, buffer_.Data(), count, channels);
    if (framesRead)
        *framesRead = count;
    return count > 0;
}

bool CRecorderFileWav::Write(const float* const* channels, int frames, int* framesWritten)
{
    if (framesWritten)
        *framesWritten = 0;
    if (fd_ < 0 || !writing_ || frames < 0 || (frames > 0 && !EnsureBuffer(frames)))
        return false;
    const size_t bytes = size_t(frames) * file_.blockAlign;
    Encode(file_, channels, frames, buffer_.Data());
    if (!writeAll(fd_, buffer_.Data(), bytes, offset_)) {
        // A full disk or a size limit: the file ends with the last whole write, as its sizes say.
        const int error = errno;
        [[maybe_unused]] const int trimmed = ::ftruncate(fd_, dataStart_ + dataBytes_);
        // ftruncate may change errno, so the caller gets the value the failed write left.
        errno = error;
        return false;
    }
    offset_ += int64_t(bytes);
    // Writing over earlier samples must not shrink the file: with 800 data bytes, 80 bytes
    // rewritten at the start leave 800.
    dataBytes_ = std::max(dataBytes_, offset_ - dataStart_);
    length_ = dataBytes_ / file_.blockAlign;
    if (framesWritten)
        *framesWritten = frames;
    // The samples are already counted, so a failed size update returns false with framesWritten
    // set to `frames`.
    return WriteSizes();
}
