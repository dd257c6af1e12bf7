#include "source/Core/State/VellJson.h"

#include "source/Core/Files/Files.h"
#include "platform/ReplacingFile.h"
#include "platform/LibraryOnFirstUse.h"

#include <openssl/evp.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using nlohmann::json;

namespace {

constexpr uint8_t kMagic[9] = {'V', 'e', 'l', 'l', 'J', 's', 'o', 'n', 0};
constexpr size_t kMagicSize = sizeof kMagic;
constexpr size_t kHeaderTextOffset = kMagicSize + 8;
constexpr size_t kSizeFieldsSize = 8;  // document size and codec
constexpr uint32_t kCodecZlibUbjson = 0;
constexpr uint32_t kCodecZstdCbor = 2;
constexpr int kZstdLevel = 3;
constexpr uint64_t kMaxContainerSize = 2147483647;
// The largest encoded document written or read. A claimed size above it is refused before
// anything is allocated.
constexpr uint32_t kMaxDocumentSize = 256u << 20;
constexpr const char* kHashPlaceholder = "________________________________";
// Deeper documents are refused: the binary decoders recurse once per nesting level.
constexpr int kMaxNestingDepth = 512;

void putLE(uint8_t* at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t getLE(const uint8_t* at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

// What a decoded value costs in memory (x86-64, libstdc++, glibc's malloc, whose every block
// carries 16 bytes of its own): an array element's slot with the array's spare room at its worst
// (half the vector unused), an array's vector, an object's map, an object member's tree node with
// its key and value, a text's string object (every text, the empty one too, is a block of its own)
// and the heap block of a longer text or a byte string.
constexpr size_t kBlockOverhead = 16;
constexpr size_t kSlotMemory = 32;
constexpr size_t kArrayMemory = 24 + kBlockOverhead;
constexpr size_t kObjectMemory = 48 + kBlockOverhead;
constexpr size_t kMemberMemory = 80 + kBlockOverhead;
constexpr size_t kStringMemory = 32 + kBlockOverhead;
constexpr size_t kBinaryMemory = 48 + kBlockOverhead;
constexpr size_t kShortTextLength = 15;  // texts this long live inside their string
// A decoded document may take at most this many bytes of memory per encoded byte, plus a base.
// Sounds take about 1 byte per byte for byte strings and texts, 5 for arrays of numbers (a table's
// frames, a sample's audio) and 6 to 10 for objects of parameters and clip notes; zero-byte
// UBJSON values take far more.
constexpr size_t kMemoryPerEncodedByte = 8;
constexpr size_t kMemoryBase = 16u << 20;
// Arrays and objects (each a heap block of its own) at most one per this many encoded bytes, plus
// a base: sounds hold one per 40 bytes or more (clip notes), far fewer in the bulk of their bytes
// (tables and samples); a document of empty arrays holds one per byte.
constexpr size_t kEncodedBytesPerContainer = 64;
constexpr size_t kContainerBase = 250000;
// What a stored (compressed) document may cost, in decoded bytes and in memory: a few hundred
// times its stored bytes plus a base, so that a few kilobytes never decode into gigabytes of work
// (the time goes with the memory touched). Sounds decode to 1.5 to 5 bytes per stored byte and
// take 5 to 50 bytes of memory per stored byte; a table of silence compresses far better, but
// stays within the base.
constexpr size_t kCostPerStoredByte = 256;
constexpr size_t kCostBase = 16u << 20;
// A stored document's object members at most one per this many stored bytes, plus a base. A
// member is the dearest value to build (a tree node and its name, about a microsecond each with
// its allocation in a large object), so the work goes with the stored bytes and megabytes of
// distinct names are refused within a second. Sounds store a member in 1.5 to 4 bytes and hold far
// fewer than the base, which holds a clip of about 60,000 notes of five members.
constexpr size_t kStoredBytesPerMember = 64;
constexpr size_t kMemberBase = 300000;

size_t costLimit(size_t storedLength)
{
    return kCostBase + std::min<size_t>(storedLength, kMaxDocumentSize) * kCostPerStoredByte;
}

size_t memberLimit(size_t storedLength)
{
    return kMemberBase + std::min<size_t>(storedLength, kMaxDocumentSize) / kStoredBytesPerMember;
}

// What a value may cost, judged by the bytes it was stored in: compressed bytes for a container's
// document, the value's own bytes otherwise (where every member takes bytes of its own).
struct StoredCost
{
    size_t memory;
    size_t members;
};

StoredCost compressedCost(size_t storedLength)
{
    return {costLimit(storedLength), memberLimit(storedLength)};
}

StoredCost plainCost(size_t length)
{
    return {costLimit(length), SIZE_MAX};
}

// An input position for the readers that tells how far they have read: the readers see only
// iterators, so each step is written where the parser's events can see it.
template <typename Byte>
class TrackingIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Byte;
    using difference_type = std::ptrdiff_t;
    using pointer = const Byte*;
    using reference = const Byte&;

    TrackingIterator(const Byte* at, size_t* read) : at_(at), read_(read) {}
    reference operator*() const { return *at_; }
    TrackingIterator& operator++()
    {
        ++at_;
        ++*read_;
        return *this;
    }
    TrackingIterator operator++(int)
    {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const TrackingIterator& other) const { return at_ != other.at_; }

private:
    const Byte* at_;
    size_t* read_;
};

// The document-building parser with limits: on nesting, on the element counts that a container
// announces (refused before anything is built when the rest of the input cannot hold them), and
// on the memory the built document takes.
class BoundedSax
{
public:
    // `length` is the most bytes the input holds, `read` how many of them the parser has read.
    BoundedSax(json& result, nlohmann::detail::input_format_t format, size_t length, const size_t* read,
               StoredCost stored)
        : dom_(result, false), format_(format), length_(length), read_(read),
          memoryLeft_(
              std::min(kMemoryBase + std::min<size_t>(length, kMaxDocumentSize) * kMemoryPerEncodedByte,
                       stored.memory)),
          containersLeft_(kContainerBase + length / kEncodedBytesPerContainer), membersLeft_(stored.members)
    {}

    bool null() { return charge(slotMemory()) && dom_.null(); }
    bool boolean(bool value) { return charge(slotMemory()) && dom_.boolean(value); }
    bool number_integer(json::number_integer_t value)
    {
        return charge(slotMemory()) && dom_.number_integer(value);
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        return charge(slotMemory()) && dom_.number_unsigned(value);
    }
    bool number_float(json::number_float_t value, const json::string_t& text)
    {
        return charge(slotMemory()) && dom_.number_float(value, text);
    }
    bool string(json::string_t& value)
    {
        return charge(slotMemory() + kStringMemory + textMemory(value.size())) && dom_.string(value);
    }
    bool binary(json::binary_t& value)
    {
        return charge(slotMemory() + kBinaryMemory + kBlockOverhead + value.size()) && dom_.binary(value);
    }
    bool key(json::string_t& value)
    {
        // The member's node holds its value: the value is charged no slot of its own.
        if (membersLeft_ == 0) {
            return false;
        }
        --membersLeft_;
        return charge(kMemberMemory + textMemory(value.size())) && dom_.key(value);
    }
    bool start_object(std::size_t count)
    {
        // Every member takes at least a byte in every form.
        return countFits(count) && enter(false) && chargeContainer(kObjectMemory) && dom_.start_object(count);
    }
    bool end_object()
    {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t count)
    {
        // Elements of UBJSON's null, true and false types take no bytes: their count is held to the
        // document maximum, and their memory to the budget as they arrive.
        const bool fits = format_ == nlohmann::detail::input_format_t::ubjson
                              ? count == kUnknownCount || count <= kMaxDocumentSize
                              : countFits(count);
        return fits && enter(true) && chargeContainer(kArrayMemory) && dom_.start_array(count);
    }
    bool end_array()
    {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error)
    {
        return dom_.parse_error(position, token, error);
    }

private:
    static constexpr std::size_t kUnknownCount = static_cast<std::size_t>(-1);

    static size_t textMemory(size_t length)
    {
        return length > kShortTextLength ? kBlockOverhead + length + 1 : 0;
    }

    // The slot a value takes in its parent: an array's element, or nothing for an object's member
    // (charged with its key) and the document itself.
    size_t slotMemory() const
    {
        return depth_ > 0 && inArray_[static_cast<size_t>(depth_)] ? kSlotMemory : 0;
    }

    // One nesting level deeper, into an array or an object; false past the deepest allowed. The
    // container's own slot in its parent is charged before the level changes.
    bool enter(bool array)
    {
        const size_t slot = slotMemory();
        if (depth_ + 1 > kMaxNestingDepth || !charge(slot)) {
            return false;
        }
        ++depth_;
        inArray_[static_cast<size_t>(depth_)] = array;
        return true;
    }

    bool countFits(std::size_t count) const
    {
        return count == kUnknownCount || count <= length_ - std::min(*read_, length_);
    }

    bool chargeContainer(size_t bytes)
    {
        if (containersLeft_ == 0) {
            return false;
        }
        --containersLeft_;
        return charge(bytes);
    }

    bool charge(size_t bytes)
    {
        if (bytes > memoryLeft_) {
            return false;
        }
        memoryLeft_ -= bytes;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    const nlohmann::detail::input_format_t format_;
    const size_t length_;
    const size_t* const read_;
    size_t memoryLeft_;
    size_t containersLeft_;
    size_t membersLeft_;
    int depth_ = 0;
    std::bitset<kMaxNestingDepth + 1> inArray_;
};

// Takes a document apart without allocating: the library's destructor moves the children of a
// container into a vector of its own first, which fails (and ends the process) when memory has
// run out, and needs as much again for a document that was refused for its size. The last
// child is removed each time, once its own children are gone, so the walk only needs the path to
// it (the nesting is held to the limit while the document is built).
void releaseWithoutAllocating(json& document)
{
    std::array<json*, kMaxNestingDepth + 2> path{};
    size_t top = 0;
    path[0] = &document;
    while (true) {
        json& node = *path[top];
        json* last = nullptr;
        if (node.is_array() && !node.empty()) {
            last = &node.get_ref<json::array_t&>().back();
        } else if (node.is_object() && !node.empty()) {
            last = &std::prev(node.get_ref<json::object_t&>().end())->second;
        }
        if (last != nullptr && last->is_structured() && !last->empty() && top + 1 < path.size()) {
            path[++top] = last;
        } else if (last != nullptr && node.is_array()) {
            node.get_ref<json::array_t&>().pop_back();
        } else if (last != nullptr) {
            auto& members = node.get_ref<json::object_t&>();
            members.erase(std::prev(members.end()));
        } else if (top == 0) {
            break;
        } else {
            --top;
        }
    }
    document = nullptr;
}

// Decodes one encoded value from the parser's input, of at most `length` bytes of which `read`
// counts those read, within what its stored bytes allow; the discarded value on any error, a
// refused limit and memory running out included.
template <typename Iterator>
json parseBounded(Iterator first, Iterator last, nlohmann::detail::input_format_t format, size_t length,
                  const size_t* read, StoredCost stored)
{
    json result;
    bool parsed = false;
    try {
        BoundedSax sax(result, format, length, read, stored);
        parsed = json::sax_parse(std::move(first), std::move(last), &sax, format, true);
    } catch (...) {
        parsed = false;
    }
    if (!parsed) {
        releaseWithoutAllocating(result);
        return json(json::value_t::discarded);
    }
    return result;
}

template <typename Byte>
json parseLimited(const Byte* data, size_t length, nlohmann::detail::input_format_t format, StoredCost stored)
{
    size_t read = 0;
    return parseBounded(TrackingIterator<Byte>(data, &read), TrackingIterator<Byte>(data + length, &read),
                        format, length, &read, stored);
}

// What one step of a decoder gave: bytes written, and whether the payload ended or failed.
struct DecodedStep
{
    size_t bytes = 0;
    bool ended = false;
    bool failed = false;
};

// A Zstandard payload's steps. Frames whose window is larger than 2^kLargestStreamWindowLog bytes
// (this writer's level uses 2 MiB) fail with `windowTooLarge`, for the whole decoder.
constexpr int kLargestStreamWindowLog = 23;

class ZstdSteps
{
public:
    ZstdSteps(const uint8_t* payload, size_t length) : context_(ZSTD_createDCtx()), in_{payload, length, 0}
    {
        broken_ = context_ == nullptr || ZSTD_isError(ZSTD_DCtx_setParameter(
                                             context_.get(), ZSTD_d_windowLogMax, kLargestStreamWindowLog));
    }

    DecodedStep next(uint8_t* out, size_t room)
    {
        if (broken_) {
            return {0, false, true};
        }
        ZSTD_outBuffer buffer{out, room, 0};
        const size_t result = ZSTD_decompressStream(context_.get(), &buffer, &in_);
        if (ZSTD_isError(result)) {
            windowTooLarge = ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge;
            return {0, false, true};
        }
        const bool inputLeft = in_.pos < in_.size;
        // A frame that wants more input when there is none is cut short.
        return {buffer.pos, result == 0 && !inputLeft, result != 0 && buffer.pos == 0 && !inputLeft};
    }

    bool windowTooLarge = false;

private:
    struct ContextFree
    {
        void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
    };

    std::unique_ptr<ZSTD_DCtx, ContextFree> context_;
    ZSTD_inBuffer in_;
    bool broken_ = false;
};

// A zlib payload's steps (the older codecs).
class ZlibSteps
{
public:
    ZlibSteps(const uint8_t* payload, size_t length)
    {
        broken_ = length > UINT32_MAX || inflateInit(&stream_) != Z_OK;
        stream_.next_in = const_cast<Bytef*>(payload);
        stream_.avail_in = broken_ ? 0 : static_cast<uInt>(length);
    }
    ~ZlibSteps() { inflateEnd(&stream_); }
    ZlibSteps(const ZlibSteps&) = delete;
    ZlibSteps& operator=(const ZlibSteps&) = delete;

    DecodedStep next(uint8_t* out, size_t room)
    {
        if (broken_) {
            return {0, false, true};
        }
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream_, Z_NO_FLUSH);
        const size_t written = room - stream_.avail_out;
        const bool stuck = written == 0 && stream_.avail_in == 0;
        return {written, result == Z_STREAM_END,
                (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) ||
                    (result != Z_STREAM_END && stuck)};
    }

private:
    z_stream stream_{};
    bool broken_ = false;
};

// A payload decoded as the parser reads it, a block at a time, so that a document refused part
// way has cost only the part read: its decoded bytes are never held whole.
template <typename Steps>
class DecodedStream
{
public:
    DecodedStream(const uint8_t* payload, size_t length, size_t capacity)
        : steps(payload, length), capacity_(capacity), block_(kBlockSize)
    {}

    bool atEnd() { return next_ == filled_ && !refill(); }
    const uint8_t& current() const { return *next_; }
    void advance()
    {
        ++next_;
        ++read_;
    }
    const size_t* readCount() const { return &read_; }
    // The whole payload decoded, within the claimed size.
    bool finished() const { return !failed_ && ended_; }

    Steps steps;

private:
    static constexpr size_t kBlockSize = 128 * 1024;

    // Out of line: the parser's loop over each byte stays small.
    [[gnu::noinline]] bool refill()
    {
        while (!failed_ && !ended_) {
            const DecodedStep step = steps.next(block_.data(), block_.size());
            produced_ += step.bytes;
            failed_ = step.failed || produced_ > capacity_;
            ended_ = step.ended;
            if (step.bytes > 0 && !failed_) {
                next_ = block_.data();
                filled_ = next_ + step.bytes;
                return true;
            }
        }
        return false;
    }

    const size_t capacity_;
    std::vector<uint8_t> block_;
    const uint8_t* next_ = nullptr;
    const uint8_t* filled_ = nullptr;
    size_t read_ = 0;
    size_t produced_ = 0;
    bool failed_ = false;
    bool ended_ = false;
};

// The parser's input over a stream; the default one is the end.
template <typename Stream>
class StreamIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = uint8_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const uint8_t*;
    using reference = const uint8_t&;

    StreamIterator() = default;
    explicit StreamIterator(Stream* stream) : stream_(stream) {}
    reference operator*() const { return stream_->current(); }
    StreamIterator& operator++()
    {
        stream_->advance();
        return *this;
    }
    StreamIterator operator++(int)
    {
        StreamIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const StreamIterator& other) const { return atEnd() == other.atEnd(); }
    bool operator!=(const StreamIterator& other) const { return !(*this == other); }

private:
    bool atEnd() const { return stream_ == nullptr || stream_->atEnd(); }

    Stream* stream_ = nullptr;
};

// Decodes and parses a payload as one stream; the discarded value when either fails.
template <typename Steps>
json parseDecoded(DecodedStream<Steps>& stream, nlohmann::detail::input_format_t format, size_t documentSize,
                  StoredCost stored)
{
    using Iterator = StreamIterator<DecodedStream<Steps>>;
    json value =
        parseBounded(Iterator(&stream), Iterator(), format, documentSize, stream.readCount(), stored);
    if (!value.is_discarded() && !stream.finished()) {
        releaseWithoutAllocating(value);
        return json(json::value_t::discarded);
    }
    return value;
}

// Every nesting level of a value within the limit; walked without recursion, since copying,
// comparing and encoding recurse once per level.
bool nestingWithinLimit(const json& value)
{
    std::vector<std::pair<const json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) {
            continue;
        }
        if (depth > kMaxNestingDepth) {
            return false;
        }
        for (const json& child : *node) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

// Compact text; invalid UTF-8 (a Latin-1 name) becomes U+FFFD instead of an exception.
std::string compactText(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The decoded bytes: at most the claimed size, allocated without being touched, so that memory is
// only used as the decoder produces bytes.
struct DecodedBytes
{
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

bool decodeZstd(const uint8_t* payload, size_t length, DecodedBytes& out, size_t capacity)
{
    const size_t produced = ZSTD_decompress(out.bytes.get(), capacity, payload, length);
    if (ZSTD_isError(produced)) {
        return false;
    }
    out.size = produced;
    return true;
}

// A Zstandard payload whose window is too large to stream, decoded whole first.
bool decompressWhole(json& out, const uint8_t* payload, size_t payloadLength, size_t documentSize,
                     size_t storedLength)
{
    DecodedBytes decoded;
    decoded.bytes = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(documentSize, 1));
    if (!decodeZstd(payload, payloadLength, decoded, documentSize)) {
        return false;
    }
    json value = parseLimited(decoded.bytes.get(), decoded.size, nlohmann::detail::input_format_t::cbor,
                              compressedCost(storedLength));
    if (value.is_discarded()) {
        return false;
    }
    out = std::move(value);
    return true;
}

struct ContainerLayout
{
    uint64_t headerLength = 0;
    uint32_t documentSize = 0;
    uint32_t codec = 0;
};

bool hasMagic(const uint8_t* data, size_t length)
{
    return data != nullptr && length >= kHeaderTextOffset && std::memcmp(data, kMagic, kMagicSize) == 0;
}

// Reads the fixed fields; false when any of them lies outside the data or is out of range.
bool readLayout(const uint8_t* data, size_t length, ContainerLayout& layout)
{
    if (!hasMagic(data, length)) {
        return false;
    }
    layout.headerLength = getLE(data + kMagicSize, 8);
    if (length - kHeaderTextOffset < kSizeFieldsSize ||
        layout.headerLength > length - kHeaderTextOffset - kSizeFieldsSize) {
        return false;
    }
    const uint8_t* fields = data + kHeaderTextOffset + layout.headerLength;
    layout.documentSize = static_cast<uint32_t>(getLE(fields, 4));
    layout.codec = static_cast<uint32_t>(getLE(fields + 4, 4));
    return (layout.documentSize & 0x80000000u) == 0 && layout.codec <= kCodecZstdCbor;
}

struct FileCloser
{
    void operator()(FILE* file) const
    {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool readExactly(FILE* file, void* into, size_t count)
{
    return std::fread(into, 1, count, file) == count;
}

// The digest functions of libcrypto, opened at the first hash rather than with the module (a
// library of several megabytes for one digest); null when it cannot be opened.
struct DigestFunctions
{
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
};

const DigestFunctions* digestFunctions()
{
    static const DigestFunctions* const functions = []() -> const DigestFunctions* {
        void* library = platform::openLibrary(NORVA_LIBCRYPTO_SONAME);
        static DigestFunctions opened;
        if (library == nullptr || !platform::resolve(library, "EVP_Digest", opened.digest) ||
            !platform::resolve(library, "EVP_md5", opened.md5))
            return nullptr;
        return &opened;
    }();
    return functions;
}

}  // namespace

namespace VellJson {

std::vector<uint8_t> compress(const json& document, const json& header)
{
    if (document.is_null() || !nestingWithinLimit(document) || !nestingWithinLimit(header)) {
        return {};
    }
    std::vector<uint8_t> out(kMagic, kMagic + kMagicSize);
    out.resize(kHeaderTextOffset, 0);
    size_t placeholderAt = std::string::npos;
    if (!header.is_null()) {
        json copy = header;
        copy["hash"] = kHashPlaceholder;
        std::string text = compactText(copy);
        size_t found = text.find(std::string("\"hash\":\"") + kHashPlaceholder + "\"");
        if (found != std::string::npos) {
            placeholderAt = kHeaderTextOffset + found + 8;
        }
        putLE(out.data() + kMagicSize, text.size(), 8);
        out.insert(out.end(), text.begin(), text.end());
    }
    const size_t payloadOffset = out.size() + kSizeFieldsSize;
    std::vector<uint8_t> cbor = json::to_cbor(document);
    if (payloadOffset + 4096 + uint64_t(cbor.size()) > kMaxContainerSize || cbor.size() > kMaxDocumentSize) {
        return {};
    }
    out.resize(payloadOffset + ZSTD_compressBound(cbor.size()));
    putLE(out.data() + payloadOffset - 8, cbor.size(), 4);
    putLE(out.data() + payloadOffset - 4, kCodecZstdCbor, 4);
    size_t compressed = ZSTD_compress(out.data() + payloadOffset, out.size() - payloadOffset, cbor.data(),
                                      cbor.size(), kZstdLevel);
    if (ZSTD_isError(compressed) || compressed == 0) {
        return {};
    }
    out.resize(payloadOffset + compressed);
    // A document that compresses beyond what its reader allows would not read back.
    if (cbor.size() > costLimit(out.size())) {
        return {};
    }
    if (placeholderAt != std::string::npos) {
        std::string hash = hashPayload(out.data() + payloadOffset, compressed);
        std::memcpy(out.data() + placeholderAt, hash.data(), 32);
    }
    return out;
}

bool decompress(json& out, const uint8_t* data, size_t length)
{
    ContainerLayout layout;
    // A document that claims more decoded bytes than its stored bytes may cost is refused before
    // anything is decoded.
    if (length == 0 || !readLayout(data, length, layout) || layout.documentSize > kMaxDocumentSize ||
        layout.documentSize > costLimit(length)) {
        return false;
    }
    const size_t payloadOffset = kHeaderTextOffset + layout.headerLength + kSizeFieldsSize;
    const uint8_t* payload = data + payloadOffset;
    const size_t payloadLength = length - payloadOffset;
    try {
        if (layout.codec == kCodecZstdCbor) {
            DecodedStream<ZstdSteps> stream(payload, payloadLength, layout.documentSize);
            json value = parseDecoded(stream, nlohmann::detail::input_format_t::cbor, layout.documentSize,
                                      compressedCost(length));
            if (!value.is_discarded()) {
                out = std::move(value);
                return true;
            }
            if (!stream.steps.windowTooLarge) {
                return false;
            }
            return decompressWhole(out, payload, payloadLength, layout.documentSize, length);
        }
        DecodedStream<ZlibSteps> stream(payload, payloadLength, layout.documentSize);
        json value = parseDecoded(stream,
                                  layout.codec == kCodecZlibUbjson ? nlohmann::detail::input_format_t::ubjson
                                                                   : nlohmann::detail::input_format_t::cbor,
                                  layout.documentSize, compressedCost(length));
        if (value.is_discarded()) {
            return false;
        }
        out = std::move(value);
        return true;
    } catch (...) {
        return false;
    }
}

bool readHeader(json& out, const uint8_t* data, size_t length)
{
    if (length == 0 || !hasMagic(data, length)) {
        return false;
    }
    uint64_t headerLength = getLE(data + kMagicSize, 8);
    if (headerLength == 0) {
        out = nullptr;
        return true;
    }
    if (headerLength > length - kHeaderTextOffset) {
        out = nullptr;
        return false;
    }
    const uint8_t* text = data + kHeaderTextOffset;
    json value = parseLimited(text, static_cast<size_t>(headerLength), nlohmann::detail::input_format_t::json,
                              plainCost(static_cast<size_t>(headerLength)));
    if (value.is_discarded()) {
        out = nullptr;
        return false;
    }
    out = std::move(value);
    return true;
}

bool loadFile(json& out, const std::string& path, const std::optional<std::string>& expectedFileType)
{
    std::vector<uint8_t> bytes = readFileBytes(path, kMaxFileSize);
    if (!readHeader(out, bytes.data(), bytes.size())) {
        return false;
    }
    if (expectedFileType) {
        // A container without a header object has no type and so matches none.
        if (!out.is_object() || out.value("fileType", std::string()) != *expectedFileType) {
            return false;
        }
    }
    return decompress(out, bytes.data(), bytes.size());
}

void rewriteHeader(const std::string& path, const std::function<void(json&)>& edit)
{
    FilePtr in(fopenUtf8(path.c_str(), "rb"));
    if (!in) {
        return;
    }
    struct stat info
    {};
    if (fstat(fileno(in.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    uint8_t fixed[kHeaderTextOffset];
    if (!readExactly(in.get(), fixed, sizeof fixed) || std::memcmp(fixed, kMagic, kMagicSize) != 0) {
        return;
    }
    const uint64_t headerLength = getLE(fixed + kMagicSize, 8);
    if (headerLength == 0 || fileSize < kHeaderTextOffset + kSizeFieldsSize ||
        headerLength > fileSize - kHeaderTextOffset - kSizeFieldsSize) {
        return;
    }
    std::string text(static_cast<size_t>(headerLength), '\0');
    if (!readExactly(in.get(), text.data(), text.size())) {
        return;
    }
    json header = jsonFromText(text);
    uint8_t fields[kSizeFieldsSize];
    if (!header.is_object() || !readExactly(in.get(), fields, sizeof fields)) {
        return;
    }
    const uint64_t documentSize = getLE(fields, 4);
    if (documentSize < 1 || documentSize > kMaxContainerSize || getLE(fields + 4, 4) > kCodecZstdCbor) {
        return;
    }
    const json original = header;
    edit(header);
    if (header == original || !nestingWithinLimit(header)) {
        return;
    }
    const std::string newText = compactText(header);
    platform::ReplacingFile out(path);
    uint8_t lengthField[8];
    putLE(lengthField, newText.size(), 8);
    bool ok = out.write(kMagic, kMagicSize) && out.write(lengthField, 8) &&
              out.write(newText.data(), newText.size()) && out.write(fields, sizeof fields);
    uint8_t block[4096];
    while (ok) {
        size_t count = std::fread(block, 1, sizeof block, in.get());
        if (count == 0) {
            ok = !std::ferror(in.get());
            break;
        }
        ok = out.write(block, count);
    }
    if (!ok) {
        out.fail();
    }
    in.reset();
    // One rename replaces the file, so a failure at any point leaves the original intact.
    out.commit();
}

std::string hashPayload(const uint8_t* data, size_t length)
{
    if (uint64_t(length) >= (uint64_t(1) << 32)) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int digestLength = 0;
    static const uint8_t kEmpty = 0;
    const DigestFunctions* functions = digestFunctions();
    if (functions == nullptr || functions->digest(data != nullptr ? data : &kEmpty, length, digest,
                                                  &digestLength, functions->md5(), nullptr) != 1) {
        std::memset(digest, 0, sizeof digest);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    return text;
}

}  // namespace VellJson

json readJsonFile(const std::string& path)
{
    try {
        json value = jsonFromText(readFileToString(path));
        if (value.is_discarded()) {
            return nullptr;
        }
        return value;
    } catch (...) {
        return nullptr;
    }
}

json jsonFromCbor(const uint8_t* data, size_t length)
{
    if (data == nullptr) {
        return json(json::value_t::discarded);
    }
    return parseLimited(data, length, nlohmann::detail::input_format_t::cbor, plainCost(length));
}

json jsonFromText(std::string_view text)
{
    return parseLimited(text.data(), text.size(), nlohmann::detail::input_format_t::json,
                        plainCost(text.size()));
}
