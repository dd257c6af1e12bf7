#pragma once

// Effect bank (".fxb") and effect program (".fxp") files: one file image in memory, kept in the
// machine's byte order, validated when read (every program record and chunk must lie within the
// file), converted back to big-endian on a copy when written. A VST3 preset file read through
// either path is wrapped into a chunk image; written as ".vstpreset" a chunk image is its chunk
// alone.

#include "platform/RegularFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

// The record handed to a plug-in's bank and program hooks.
struct PatchChunkInfo
{
    int32_t version = 1;
    int32_t pluginUniqueId = 0;
    int32_t pluginVersion = 0;
    int32_t numElements = 0;
    char future[48] = {};
};

namespace fx {

constexpr int32_t FourCC(const char (&text)[5])
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
}

constexpr int32_t kChunkMagic = FourCC("CcnK");
constexpr int32_t kParamBank = FourCC("FxBk");
constexpr int32_t kChunkBank = FourCC("FBCh");
constexpr int32_t kParamProgram = FourCC("FxCk");
constexpr int32_t kChunkProgram = FourCC("FPCh");
constexpr int32_t kVst3Id = FourCC("VST3");

constexpr int kBankHeader = 156;
constexpr int kProgramHeader = 56;
constexpr int kProgramNameOffset = 28;
constexpr int kProgramNameBytes = 28;
// Files above this are refused before they are read.
constexpr int64_t kMaxFileBytes = int64_t{64} << 20;
// The highest bank version read.
constexpr int32_t kMaxBankVersion = 2;

}  // namespace fx

class CFxBase
{
public:
    CFxBase() = default;
    virtual ~CFxBase() = default;
    CFxBase(const CFxBase&) = delete;
    CFxBase& operator=(const CFxBase&) = delete;

    // Drops the image.
    virtual void Free();
    virtual void Init() { Free(); }
    // File access; the base has none.
    virtual bool Open(const char*, bool) { return false; }
    virtual int64_t Read(void*, int64_t) { return 0; }
    virtual int64_t Write(const void*, int64_t) { return 0; }
    virtual bool Close() { return false; }
    virtual int64_t GetLength() { return 0; }

    uint8_t* Image() { return image_.get(); }
    int32_t Size() const { return size_; }
    bool IsChunk() const { return chunk_; }
    bool IsVst3Preset() const;
    PatchChunkInfo& Info() { return info_; }
    // Why the last write failed ("the file is read-only", "the disk is full", ...).
    const std::string& WriteFailure() const { return writeFailure_; }
    // The header's id, version and element count into the chunk information.
    void RefreshInfo();

    // 32-bit fields of the image (machine order); 0 outside it.
    int32_t Get(int64_t offset) const;
    void Set(int64_t offset, int32_t value);

protected:
    // Reads the whole file (at most fx::kMaxFileBytes) and hands it to `validate`; false leaves
    // no image. The file is closed on every way out.
    template <class Validate>
    bool ReadImage(const char* path, Validate&& validate);
    // Writes a big-endian copy (from `skip` bytes on) made by `convert`, through a temporary
    // file renamed over the path.
    template <class Convert>
    bool WriteImage(const char* path, int64_t skip, Convert&& convert);
    bool Allocate(int64_t size);
    // Takes a read file image, wrapping a VST3 preset file into a chunk image with a header of
    // `header` bytes.
    void Adopt(std::unique_ptr<uint8_t[]> image, int64_t size, int header, int32_t chunkKind);

    std::unique_ptr<uint8_t[]> image_;
    int32_t size_ = 0;
    bool chunk_ = false;
    PatchChunkInfo info_;
    std::string writeFailure_;
};

class CFxBankBase : public CFxBase
{
public:
    // An "FxBk" image of zeroed programs; false (and no image) when either count is 0.
    bool CreateParamBank(int programs, int parameters);
    bool CreateChunkBank(int32_t chunkSize);
    void AdoptBank(std::unique_ptr<uint8_t[]> image, int64_t size);
    // The record of program `index` of a parameter bank (records follow each other, each with
    // its own parameter count), or null.
    uint8_t* GetProgramRecord(int index);
    int32_t ProgramCount() const { return Get(24); }
    int32_t Version() const { return Get(12); }
    int32_t CurrentProgram() const { return Get(28); }
    uint8_t* Chunk() { return chunk_ && image_ ? image_.get() + 160 : nullptr; }
    int32_t ChunkSize() const { return chunk_ ? Get(156) : 0; }

    // Validates an image in file order, converting it to machine order in place.
    static bool Validate(uint8_t* image, int64_t size);
    void Free() override;

private:
    // Where GetProgramRecord last found a record, in which image.
    struct RecordCursor
    {
        const uint8_t* image = nullptr;
        int32_t size = 0;
        int index = 0;
        int64_t offset = 0;
    };
    RecordCursor cursor_;
};

class CFxProgramBase : public CFxBase
{
public:
    bool CreateParamProgram(int parameters);
    bool CreateChunkProgram(int32_t chunkSize);
    void AdoptProgram(std::unique_ptr<uint8_t[]> image, int64_t size);
    int32_t ParameterCount() const { return chunk_ ? 0 : Get(24); }
    float Value(int index) const;
    void SetValue(int index, float value);
    uint8_t* Chunk() { return chunk_ && image_ ? image_.get() + 60 : nullptr; }
    int32_t ChunkSize() const { return chunk_ ? Get(56) : 0; }

    static bool Validate(uint8_t* image, int64_t size);
};

// The file streams.
template <class Base>
class TFxFile : public Base
{
public:
    ~TFxFile() override { Close(); }
    void Free() override
    {
        Close();
        Base::Free();
    }
    // Reads only regular files: a FIFO or a device is refused without blocking.
    bool Open(const char* path, bool write) override
    {
        Close();
        if (write) {
            file_ = std::fopen(path, "wb");
        } else if (const int descriptor = platform::openRegularFile(path); descriptor >= 0) {
            file_ = ::fdopen(descriptor, "rb");
            if (!file_)
                ::close(descriptor);
        }
        return file_ != nullptr;
    }
    int64_t Read(void* data, int64_t length) override
    {
        return file_ && length > 0
                   ? static_cast<int64_t>(std::fread(data, 1, static_cast<size_t>(length), file_))
                   : 0;
    }
    int64_t Write(const void* data, int64_t length) override
    {
        return file_ && length > 0
                   ? static_cast<int64_t>(std::fwrite(data, 1, static_cast<size_t>(length), file_))
                   : 0;
    }
    bool Close() override
    {
        if (!file_)
            return false;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return closed;
    }
    int64_t GetLength() override;

private:
    std::FILE* file_ = nullptr;
};

class CFxBank : public TFxFile<CFxBankBase>
{
public:
    bool ReadBank(const char* path);
    // `chunkOnly`: a chunk image is written as its chunk bytes alone.
    bool WriteBank(const char* path, bool chunkOnly);
};

class CFxProgram : public TFxFile<CFxProgramBase>
{
public:
    bool ReadProgram(const char* path);
    bool WriteProgram(const char* path, bool chunkOnly);
};

// A path of at least 11 characters ending in ".vstpreset", in any case.
bool IsVstPresetPath(const std::string& path);
