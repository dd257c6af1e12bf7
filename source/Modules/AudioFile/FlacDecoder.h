#pragma once
// Whole-file FLAC decoder: reads the file into memory, takes the stream properties and
// the comment text from its metadata, and decodes frames into one float array per channel.
// Problems are reported as lines on the standard error stream; callers see a missing
// decoder (flac_open) or a short sample count (flac_decode_frames).

#include "source/DSP/Simd/CpuPath.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class FlacDecoder
{
public:
    // Largest block a frame header can describe.
    static constexpr int kMaxBlockSize = 65536;
    // Largest file the decoder reads (it holds the whole file in memory).
    static constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

    // Reads the whole stream from its start; nullptr when it is not a usable FLAC stream.
    static std::unique_ptr<FlacDecoder> open(std::FILE* file);
    // The same from bytes already in memory (used by tests and the fuzz target).
    static std::unique_ptr<FlacDecoder> openImage(std::vector<uint8_t> image);

    int sampleRate() const { return sampleRate_; }
    int channelCount() const { return channels_; }
    int bitsPerSample() const { return bitsPerSample_; }
    // Samples per channel as the stream claims them (or as its frame headers add up); only decoding
    // shows how many there are.
    int64_t totalSamples() const { return totalSamples_; }
    // Vendor string and comments of every VORBIS_COMMENT block, separated by line feeds.
    const std::string& commentText() const { return comment_; }
    bool hasComment() const { return hasComment_; }
    // The kernels' instruction-set path (the detected one unless set; Avx2 only where detected).
    void setCpuPath(CpuPath path) { path_ = path; }

    // Bit reader over the file image, most significant bit first (n is 0 to 57).
    // Past the end of the image it yields zero bits and sets overrun().
    uint64_t readBits(int n);
    // Moves the bit reader; decoding from there drops the remainder of the last block.
    void setReadPosition(size_t bytePosition);
    size_t readPosition() const { return pos_ - (size_t)(bits_ / 8); }
    size_t imageSize() const { return image_.size(); }
    bool overrun() const { return overrun_; }

    // Block size of the frame header at the read position, or -1 when it is not valid.
    int scanFrameHeader();
    // Decodes frames from the read position into outputs[channel][0 .. wanted); returns the
    // samples per channel written. An entry of outputs may be null: that channel is skipped.
    // The part of a block beyond `wanted` is kept for the next call, so reading in pieces of any
    // size gives the same samples as reading at once.
    int64_t decodeFrames(int64_t wanted, float* const* outputs);

private:
    FlacDecoder() = default;
    bool readMetadata();
    bool readComment(size_t blockEnd);
    // Sample is int32_t for streams of up to 24 bits (a side channel then needs 25), int64_t above.
    template <typename Sample>
    bool decodeFrameSamples(int blockSize, int bitsPerSample, int channelAssignment);
    template <typename Sample>
    bool decodeSubframe(Sample* out, int blockSize, int sampleBits);
    template <typename Sample>
    bool decodeResidual(Sample* out, int blockSize, int order);
    template <typename Sample>
    void decodeRicePartition(Sample* dst, int count, int parameter);
    template <typename Sample>
    std::vector<std::vector<Sample>>& buffers();
    template <typename Sample>
    void convertPending(float* const* outputs, int64_t offset, int64_t n) const;
    int64_t servePending(int64_t wanted, float* const* outputs, int64_t count);
    bool fail(const char* message);

    void refill();
    uint64_t peekedBits(int n) const { return acc_ >> (64 - n); }
    void skipBits(int n)
    {
        acc_ = n == 64 ? 0 : acc_ << n;
        bits_ -= n;
    }
    int64_t readSigned(int n);
    uint32_t readUnary();

    std::vector<uint8_t> image_;
    size_t pos_ = 0;    // next byte to fetch into the accumulator
    uint64_t acc_ = 0;  // left-aligned bits not yet consumed
    int bits_ = 0;
    bool overrun_ = false;
    CpuPath path_ = detectedCpuPath();

    int sampleRate_ = 0;
    int channels_ = 0;
    int bitsPerSample_ = 0;
    int maxBlockSize_ = 0;
    int64_t totalSamples_ = 0;
    int64_t decodedSamples_ = 0;
    // The samples of the last decoded block not yet delivered.
    int pendingStart_ = 0;
    int pendingCount_ = 0;
    float pendingScale_ = 0.0f;
    int pendingAssignment_ = 0;   // stereo decorrelation still to undo while converting (8 to 10)
    bool pendingNarrow_ = false;  // the pending block is in narrowBuffers_
    bool hasStreamInfo_ = false;
    bool hasComment_ = false;
    std::string comment_;
    std::vector<std::vector<int32_t>> narrowBuffers_;
    std::vector<std::vector<int64_t>> channelBuffers_;
};

std::unique_ptr<FlacDecoder> flac_open(std::FILE* file);
uint64_t flac_read_bits(FlacDecoder* decoder, int n);
int flac_scan_frame_header(FlacDecoder* decoder);
int64_t flac_decode_frames(FlacDecoder* decoder, int64_t wanted, float* const* outputs);

// Checksums of frame headers (CRC-8, polynomial 0x107) and frames (CRC-16, 0x18005).
uint8_t flacCrc8(const uint8_t* bytes, size_t count, uint8_t crc = 0);
// The Avx2 path folds long runs by carry-less multiplication; both paths give the same checksum.
uint16_t flacCrc16(const uint8_t* bytes, size_t count, uint16_t crc = 0, CpuPath path = detectedCpuPath());
