/*
 * Reads, builds and writes bank and program images, each held as one block of bytes. In memory the
 * header words and parameter values are in host order, while files hold them byte-swapped:
 * Validate swaps a freshly read image in place as it checks it, and WriteImage swaps back on a
 * copy. A file that starts with "VST3" is left unswapped and wrapped by Adopt behind a chunk
 * header, so it is then handled as a chunk image. ReadImage fills in just the bytes and their
 * size; Adopt must follow to set the chunk flag and the info.
 */
#include "host/binding/banks/FxImage.h"

#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Swap32(uint8_t* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// Swaps `count` 32-bit words from `offset` on.
void SwapWords(uint8_t* image, int64_t offset, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        Swap32(image + offset + 4 * i);
}

int32_t Read32(const uint8_t* p)
{
    int32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

bool StartsWithVst3(const uint8_t* image, int64_t size)
{
    return image && size >= 4 && std::memcmp(image, "VST3", 4) == 0;
}

// Walks the program records of a parameter bank from `offset`: calls `visit` with each record's
// offset and parameter count (read through `count`); false when one falls outside the image.
template <class Count, class Visit>
bool WalkRecordsFrom(int64_t offset, int64_t size, int32_t programs, Count&& count, Visit&& visit)
{
    for (int32_t i = 0; i < programs; ++i) {
        if (offset + fx::kProgramHeader > size)
            return false;
        // Called once per record and before visit: the count passed by Validate also swaps the
        // record's header, so a second call would undo it.
        const int32_t n = count(offset);
        // The product is taken in 64 bits, so a huge count fails the test instead of wrapping
        // round.
        if (n < 0 || offset + fx::kProgramHeader + 4 * int64_t{n} > size)
            return false;
        if (!visit(offset, n))
            return false;
        offset += fx::kProgramHeader + 4 * int64_t{n};
    }
    return true;
}

template <class Count, class Visit>
bool WalkRecords(int64_t size, int32_t programs, Count&& count, Visit&& visit)
{
    return WalkRecordsFrom(fx::kBankHeader, size, programs, std::forward<Count>(count),
                           std::forward<Visit>(visit));
}

}  // namespace

void CFxBase::Free()
{
    image_.reset();
    size_ = 0;
    chunk_ = false;
    RefreshInfo();
}

// Adopt leaves the word at 12 at 0 when it wraps a preset, whereas CreateChunkBank and
// CreateChunkProgram set it to 1.
bool CFxBase::IsVst3Preset() const
{
    return chunk_ && size_ >= 20 && Get(16) == fx::kVst3Id && Get(12) == 0;
}

void CFxBase::RefreshInfo()
{
    info_.version = 1;
    info_.pluginUniqueId = Get(16);
    info_.pluginVersion = Get(20);
    info_.numElements = Get(24);
}

int32_t CFxBase::Get(int64_t offset) const
{
    if (!image_ || offset < 0 || offset + 4 > size_)
        return 0;
    return Read32(image_.get() + offset);
}

void CFxBase::Set(int64_t offset, int32_t value)
{
    if (image_ && offset >= 0 && offset + 4 <= size_)
        std::memcpy(image_.get() + offset, &value, 4);
}

bool CFxBase::Allocate(int64_t size)
{
    Free();
    // The extra 160 bytes leave room for the larger chunk header around a preset of the greatest
    // file size.
    if (size <= 0 || size > fx::kMaxFileBytes + 160)
        return false;
    // The trailing () zeroes the bytes; the builders rely on it for words and values they do not
    // set.
    image_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
    if (!image_)
        return false;
    size_ = static_cast<int32_t>(size);
    return true;
}

// Takes an image whose words are already in host order, or a raw VST3 preset. A preset of 1000
// bytes with a header of 60 becomes 1060 bytes, with 1052 in the word at 4 and 1000 in the word at
// 56. If that allocation fails the object stays empty, which ReadBank and ReadProgram report as
// false.
void CFxBase::Adopt(std::unique_ptr<uint8_t[]> image, int64_t size, int header, int32_t chunkKind)
{
    Free();
    if (StartsWithVst3(image.get(), size)) {
        if (!Allocate(size + header))
            return;
        std::memcpy(image_.get() + header, image.get(), static_cast<size_t>(size));
        Set(0, fx::kChunkMagic);
        Set(4, static_cast<int32_t>(size + header - 8));
        Set(8, chunkKind);
        Set(16, fx::kVst3Id);
        // The chunk size is the last word of the header: offset 156 in a bank, 56 in a program.
        Set(header - 4, static_cast<int32_t>(size));
        chunk_ = true;
    } else {
        image_ = std::move(image);
        size_ = static_cast<int32_t>(size);
        chunk_ = Get(8) == chunkKind;
    }
    RefreshInfo();
}

// Empties the object first, so a failed read leaves no old image behind. A buffer that validate
// rejects may be half swapped, so it is dropped and does not reach image_.
template <class Validate>
bool CFxBase::ReadImage(const char* path, Validate&& validate)
{
    Free();
    if (!path || !Open(path, false))
        return false;
    const int64_t length = GetLength();
    std::unique_ptr<uint8_t[]> image;
    bool read = false;
    if (length > 0 && length <= fx::kMaxFileBytes) {
        image.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
        read = image && Read(image.get(), length) == length && validate(image.get(), length);
    }
    Close();
    if (!read)
        return false;
    image_ = std::move(image);
    size_ = static_cast<int32_t>(length);
    return true;
}

template <class Convert>
bool CFxBase::WriteImage(const char* path, int64_t skip, Convert&& convert)
{
    // Set ahead of the checks, so that an early return leaves its reason behind; success clears
    // it.
    writeFailure_ = "there is nothing to write";
    // An empty chunk written without its header ends here, as skip then equals size_.
    if (!image_ || !path || skip < 0 || skip >= size_)
        return false;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[static_cast<size_t>(size_)]);
    writeFailure_ = "out of memory";
    if (!copy)
        return false;
    // The swap is done on a copy, so the image in memory stays in host order whether or not the
    // save succeeds.
    std::memcpy(copy.get(), image_.get(), static_cast<size_t>(size_));
    if (!StartsWithVst3(copy.get(), size_))
        convert(copy.get());
    // Written whole under a temporary name, then renamed over the file (over a link's target): a
    // failed save leaves the old file as it was. A file keeps its mode; a read-only one is not
    // replaced.
    platform::ReplacingFile file(path);
    if (file.write(copy.get() + skip, static_cast<size_t>(size_ - skip)) && file.commit()) {
        writeFailure_.clear();
        return true;
    }
    writeFailure_ = file.failureReason().empty() ? "the file could not be written" : file.failureReason();
    return false;
}

template <class Base>
int64_t TFxFile<Base>::GetLength()
{
    if (!file_ || std::fseek(file_, 0, SEEK_END) != 0)
        return 0;
    const long length = std::ftell(file_);
    // Back to the start, because ReadImage reads the contents straight after asking for the
    // length.
    std::fseek(file_, 0, SEEK_SET);
    return length > 0 ? length : 0;
}

// GetLength is defined in this source file, so a further base would need its own instantiation
// here.
template class TFxFile<CFxBankBase>;
template class TFxFile<CFxProgramBase>;

// Banks.

bool CFxBankBase::CreateParamBank(int programs, int parameters)
{
    Free();
    if (programs <= 0 || parameters <= 0)
        return false;
    // Each record is a whole parameter program: its header and 4 bytes per value.
    const int64_t record = fx::kProgramHeader + 4 * int64_t{parameters};
    if (!Allocate(fx::kBankHeader + programs * record))
        return false;
    Set(0, fx::kChunkMagic);
    Set(4, size_ - 8);
    Set(8, fx::kParamBank);
    Set(12, 1);
    Set(24, programs);
    for (int i = 0; i < programs; ++i) {
        const int64_t at = fx::kBankHeader + i * record;
        Set(at, fx::kChunkMagic);
        Set(at + 4, static_cast<int32_t>(record - 8));
        Set(at + 8, fx::kParamProgram);
        Set(at + 12, 1);
        Set(at + 24, parameters);
    }
    RefreshInfo();
    return true;
}

bool CFxBankBase::CreateChunkBank(int32_t chunkSize)
{
    Free();
    // An empty chunk is allowed and gives a bare 160-byte header.
    if (chunkSize < 0 || !Allocate(160 + int64_t{chunkSize}))
        return false;
    Set(0, fx::kChunkMagic);
    Set(4, size_ - 8);
    Set(8, fx::kChunkBank);
    Set(12, 1);
    Set(24, 1);
    Set(156, chunkSize);
    chunk_ = true;
    RefreshInfo();
    return true;
}

void CFxBankBase::AdoptBank(std::unique_ptr<uint8_t[]> image, int64_t size)
{
    Adopt(std::move(image), size, 160, fx::kChunkBank);
}

uint8_t* CFxBankBase::GetProgramRecord(int index)
{
    if (!image_ || chunk_ || index < 0 || index >= ProgramCount())
        return nullptr;
    // Records are asked for in order: the walk goes on from the last one found, so visiting
    // every program reads each record once.
    if (cursor_.image != image_.get() || cursor_.size != size_ || cursor_.index > index)
        cursor_ = {image_.get(), size_, 0, fx::kBankHeader};
    uint8_t* found = nullptr;
    int i = cursor_.index;
    int64_t start = cursor_.offset;
    // The walk starts with the cursor's own record: after finding 5, a request for 6 visits 5 and
    // 6, while one for 3 starts over at 0. Stopping at the wanted record makes the walk answer
    // false, so found carries the result instead.
    WalkRecordsFrom(
        start, size_, ProgramCount() - i, [&](int64_t at) { return Get(at + 24); },
        [&](int64_t at, int32_t) {
            if (i == index) {
                found = image_.get() + at;
                cursor_.index = i;
                cursor_.offset = at;
                return false;
            }
            ++i;
            return true;
        });
    return found;
}

void CFxBankBase::Free()
{
    // The next image may get the same address and size, which GetProgramRecord could not tell from
    // the old one.
    cursor_ = {};
    CFxBase::Free();
}

bool CFxBankBase::Validate(uint8_t* image, int64_t size)
{
    if (StartsWithVst3(image, size))
        return true;
    if (!image || size < 32)
        return false;
    SwapWords(image, 0, 8);
    const int32_t kind = Read32(image + 8);
    if (Read32(image) != fx::kChunkMagic || Read32(image + 12) > fx::kMaxBankVersion ||
        (kind != fx::kParamBank && kind != fx::kChunkBank))
        return false;
    if (kind == fx::kChunkBank) {
        if (size < 160)
            return false;
        // The chunk's own bytes stay as they are; only its size is swapped. A size of 100 needs an
        // image of at least 260 bytes, and a longer one is accepted.
        Swap32(image + 156);
        const int32_t chunkSize = Read32(image + 156);
        return chunkSize >= 0 && size >= 160 + int64_t{chunkSize};
    }
    const int32_t programs = Read32(image + 24);
    if (programs < 0)
        return false;
    return WalkRecords(
        size, programs,
        [&](int64_t at) {
            // The count can be read only once the record's header is swapped; the values wait for
            // the visit, when the walk has checked that they fit.
            SwapWords(image, at, 7);
            return Read32(image + at + 24);
        },
        [&](int64_t at, int32_t n) {
            if (Read32(image + at) != fx::kChunkMagic || Read32(image + at + 8) != fx::kParamProgram)
                return false;
            SwapWords(image, at + fx::kProgramHeader, n);
            return true;
        });
}

bool CFxBank::ReadBank(const char* path)
{
    if (!ReadImage(path, [](uint8_t* image, int64_t size) { return Validate(image, size); }))
        return false;
    // Wrap a VST3 preset file.
    std::unique_ptr<uint8_t[]> image = std::move(image_);
    // Adopt frees the object first, so the image is moved out and its size noted before.
    const int64_t size = size_;
    AdoptBank(std::move(image), size);
    return image_ != nullptr;
}

bool CFxBank::WriteBank(const char* path, bool chunkOnly)
{
    // A parameter bank has no chunk, so chunkOnly is ignored and the whole image is written.
    const int64_t skip = chunkOnly && chunk_ ? 160 : 0;
    const int32_t programs = ProgramCount();
    return WriteImage(path, skip, [&](uint8_t* copy) {
        const int32_t kind = Read32(copy + 8);
        if (kind == fx::kChunkBank) {
            Swap32(copy + 156);
        } else {
            WalkRecords(
                size_, programs, [&](int64_t at) { return Read32(copy + at + 24); },
                [&](int64_t at, int32_t n) {
                    SwapWords(copy, at, 7);
                    SwapWords(copy, at + fx::kProgramHeader, n);
                    return true;
                });
        }
        SwapWords(copy, 0, 8);
    });
}

// Programs.

bool CFxProgramBase::CreateParamProgram(int parameters)
{
    Free();
    // Unlike in a bank, 0 parameters are allowed and give a bare header.
    if (parameters < 0 || !Allocate(fx::kProgramHeader + 4 * int64_t{parameters}))
        return false;
    Set(0, fx::kChunkMagic);
    Set(4, size_ - 8);
    Set(8, fx::kParamProgram);
    Set(12, 1);
    Set(24, parameters);
    RefreshInfo();
    return true;
}

bool CFxProgramBase::CreateChunkProgram(int32_t chunkSize)
{
    Free();
    if (chunkSize < 0 || !Allocate(60 + int64_t{chunkSize}))
        return false;
    Set(0, fx::kChunkMagic);
    Set(4, size_ - 8);
    Set(8, fx::kChunkProgram);
    Set(12, 1);
    Set(56, chunkSize);
    chunk_ = true;
    RefreshInfo();
    return true;
}

void CFxProgramBase::AdoptProgram(std::unique_ptr<uint8_t[]> image, int64_t size)
{
    Adopt(std::move(image), size, 60, fx::kChunkProgram);
}

float CFxProgramBase::Value(int index) const
{
    if (index < 0 || index >= ParameterCount())
        return 0.0f;
    float value;
    std::memcpy(&value, image_.get() + fx::kProgramHeader + 4 * index, 4);
    return value;
}

void CFxProgramBase::SetValue(int index, float value)
{
    if (index >= 0 && index < ParameterCount())
        std::memcpy(image_.get() + fx::kProgramHeader + 4 * index, &value, 4);
}

bool CFxProgramBase::Validate(uint8_t* image, int64_t size)
{
    if (StartsWithVst3(image, size))
        return true;
    if (!image || size < fx::kProgramHeader)
        return false;
    SwapWords(image, 0, 7);
    const int32_t kind = Read32(image + 8);
    if (Read32(image) != fx::kChunkMagic)
        return false;
    if (kind == fx::kParamProgram) {
        const int32_t n = Read32(image + 24);
        // Ten values need the header and 40 bytes. This is checked before the swap below, which
        // would otherwise run past the buffer.
        if (n < 0 || fx::kProgramHeader + 4 * int64_t{n} > size)
            return false;
        SwapWords(image, fx::kProgramHeader, n);
        return true;
    }
    if (kind != fx::kChunkProgram || size < 60)
        return false;
    Swap32(image + 56);
    const int32_t chunkSize = Read32(image + 56);
    return chunkSize >= 0 && size >= 60 + int64_t{chunkSize};
}

bool CFxProgram::ReadProgram(const char* path)
{
    if (!ReadImage(path, [](uint8_t* image, int64_t size) { return Validate(image, size); }))
        return false;
    std::unique_ptr<uint8_t[]> image = std::move(image_);
    const int64_t size = size_;
    AdoptProgram(std::move(image), size);
    return image_ != nullptr;
}

bool CFxProgram::WriteProgram(const char* path, bool chunkOnly)
{
    const int64_t skip = chunkOnly && chunk_ ? 60 : 0;
    return WriteImage(path, skip, [&](uint8_t* copy) {
        if (Read32(copy + 8) == fx::kChunkProgram) {
            Swap32(copy + 56);
        } else {
            // Needs the count in host order, so the header is swapped last.
            SwapWords(copy, fx::kProgramHeader, Read32(copy + 24));
        }
        SwapWords(copy, 0, 7);
    });
}

bool IsVstPresetPath(const std::string& path)
{
    constexpr std::string_view kExtension = ".vstpreset";
    // At least one character must stand before the extension: "a.VstPreset" passes and
    // ".vstpreset" alone does not.
    if (path.size() < kExtension.size() + 1)
        return false;
    const std::string_view tail = std::string_view(path).substr(path.size() - kExtension.size());
    // Only the path's letters are lowered, so kExtension must stay in lower case.
    return std::equal(tail.begin(), tail.end(), kExtension.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}
