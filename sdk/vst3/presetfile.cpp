/*
 * Writes and reads preset files made of a header, the chunks and a closing list that tells where
 * each chunk lies. To save, call writeHeader, then the store methods, then writeChunkList, which
 * puts the list's position into the header. To load, call readChunkList first; it checks the
 * structure and fills entries_, through which the restore methods find their chunk. Saving and
 * loading share the stream and its position, so nothing else should move it between the store
 * calls.
 */
#include "sdk/vst3/presetfile.h"

#include "sdk/vst3/memorystream.h"

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace vst3 {

namespace {

// Indexed by the value of ChunkType, so the order must follow the enumerators. The ids have no
// terminator and are compared and copied as exactly four bytes.
constexpr char kChunkIds[4][4] = {
    {'C', 'o', 'm', 'p'}, {'C', 'o', 'n', 't'}, {'P', 'r', 'o', 'g'}, {'I', 'n', 'f', 'o'}};
constexpr char kHeaderId[4] = {'V', 'S', 'T', '3'};
constexpr char kListId[4] = {'L', 'i', 's', 't'};
// Id, offset and size of one chunk: 20 bytes.
constexpr int64 kListEntrySize = 4 + 8 + 8;

const char* chunkId(PresetFile::ChunkType type)
{
    return kChunkIds[static_cast<int>(type)];
}

// Writes byte by byte, lowest first, so the file does not depend on the machine's byte order: the
// int32 258 becomes 2, 1, 0, 0.
template <class T>
void putLittleEndian(uint8* out, T value)
{
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<uint8>(bits >> (8 * i));
}

// Each byte is widened before the shift, because shifting a plain int by up to 56 bits would be
// undefined.
template <class T>
T getLittleEndian(const uint8* in)
{
    std::make_unsigned_t<T> bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<std::make_unsigned_t<T>>(in[i]) << (8 * i);
    return static_cast<T>(bits);
}

}  // namespace

// Returns the first entry of the type; a further chunk of the same type is not reached. The
// pointer is valid until entries_ changes.
const PresetFile::Entry* PresetFile::find(ChunkType type) const
{
    for (const Entry& entry : entries_)
        if (std::memcmp(entry.id, chunkId(type), 4) == 0)
            return &entry;
    return nullptr;
}

// A short read counts as a failure, even if the stream reports success.
bool PresetFile::readExact(void* buffer, int32 size)
{
    int32 done = 0;
    return stream_ && stream_->read(buffer, size, &done) == kResultOk && done == size;
}

bool PresetFile::writeExact(const void* buffer, int32 size)
{
    int32 done = 0;
    return stream_ && stream_->write(const_cast<void*>(buffer), size, &done) == kResultOk && done == size;
}

bool PresetFile::tell(int64& position)
{
    return stream_ && stream_->tell(&position) == kResultOk;
}

// Also compares the position reached, which catches a stream that stops at its end instead of
// failing.
bool PresetFile::seekTo(int64 position)
{
    int64 reached = -1;
    return stream_ && stream_->seek(position, IBStream::kIBSeekSet, &reached) == kResultOk &&
           reached == position;
}

// Starts a new preset at position 0 and forgets the chunks noted before. The class id is stored as
// 32 characters from byte 8, without a terminator.
bool PresetFile::writeHeader(const Uid& classId)
{
    classId_ = classId;
    entries_.clear();
    uint8 header[kHeaderSize] = {};
    std::memcpy(header, kHeaderId, 4);
    putLittleEndian<int32>(header + 4, kFormatVersion);
    const std::string digits = FUID(classId).toString();
    std::memcpy(header + 8, digits.data(), 32);
    putLittleEndian<int64>(header + 40, 0);  // the list's offset, set by writeChunkList
    return seekTo(0) && writeExact(header, kHeaderSize);
}

// Measures the chunk by the stream position before and after `store`: from 48 to 148 is a size of
// 100. An entry is added after success alone, so the bytes of a failed chunk may remain in the
// stream but do not appear in the list.
template <class Store>
bool PresetFile::storeChunk(ChunkType type, Store&& store)
{
    Entry entry{};
    std::memcpy(entry.id, chunkId(type), 4);
    int64 end = 0;
    if (!tell(entry.offset) || !store() || !tell(end) || end < entry.offset)
        return false;
    entry.size = end - entry.offset;
    entries_.push_back(entry);
    return true;
}

bool PresetFile::storeComponentState(IComponent* component)
{
    return component &&
           storeChunk(ChunkType::ComponentState, [&] { return component->getState(stream_) == kResultOk; });
}

bool PresetFile::storeControllerState(IEditController* controller)
{
    return controller && storeChunk(ChunkType::ControllerState, [&] {
               // A controller without a state of its own is no error; whatever it wrote, possibly
               // nothing, is listed as its chunk.
               const tresult result = controller->getState(stream_);
               return result == kResultOk || result == kNotImplemented;
           });
}

bool PresetFile::storeProgramData(IUnitData* unitData, UnitID unitId)
{
    return unitData && storeChunk(ChunkType::ProgramData, [&] {
               // The id goes in front of the data and counts towards the chunk's size.
               // programDataId reads it back, and restoring skips these four bytes.
               uint8 id[4];
               putLittleEndian<int32>(id, unitId);
               return writeExact(id, 4) && unitData->getUnitData(unitId, stream_) == kResultOk;
           });
}

bool PresetFile::storeProgramData(IProgramListData* listData, ProgramListID listId, int32 programIndex)
{
    return listData && storeChunk(ChunkType::ProgramData, [&] {
               uint8 id[4];
               putLittleEndian<int32>(id, listId);
               return writeExact(id, 4) &&
                      listData->getProgramData(listId, programIndex, stream_) == kResultOk;
           });
}

// The list goes to the current position, right after the last chunk. Its offset is known only now,
// so the header is patched at byte 40 and the stream then returns to the end of the list. Two
// chunks make a list of 8 + 2 * 20 = 48 bytes.
bool PresetFile::writeChunkList()
{
    int64 listOffset = 0;
    if (!tell(listOffset))
        return false;
    std::vector<uint8> list(8 + kListEntrySize * entries_.size());
    std::memcpy(list.data(), kListId, 4);
    putLittleEndian<int32>(list.data() + 4, static_cast<int32>(entries_.size()));
    uint8* out = list.data() + 8;
    for (const Entry& entry : entries_) {
        std::memcpy(out, entry.id, 4);
        putLittleEndian<int64>(out + 4, entry.offset);
        putLittleEndian<int64>(out + 12, entry.size);
        out += kListEntrySize;
    }
    uint8 offset[8];
    putLittleEndian<int64>(offset, listOffset);
    return writeExact(list.data(), static_cast<int32>(list.size())) && seekTo(40) && writeExact(offset, 8) &&
           seekTo(listOffset + static_cast<int64>(list.size()));
}

// entries_ is emptied at the start and filled once everything has passed, so a failure leaves no
// chunks to restore.
bool PresetFile::readChunkList()
{
    entries_.clear();
    int64 length = 0;
    if (!stream_ || stream_->seek(0, IBStream::kIBSeekEnd, &length) != kResultOk || length < kHeaderSize)
        return false;
    uint8 header[kHeaderSize];
    if (!seekTo(0) || !readExact(header, kHeaderSize) || std::memcmp(header, kHeaderId, 4) != 0 ||
        getLittleEndian<int32>(header + 4) < kFormatVersion)
        return false;
    FUID id;
    if (!id.fromString(std::string(reinterpret_cast<const char*>(header) + 8, 32)))
        return false;
    const int64 listOffset = getLittleEndian<int64>(header + 40);
    // The list must begin behind the header and leave room for its own 8-byte head.
    if (listOffset < kHeaderSize || listOffset > length - 8)
        return false;
    uint8 listHeader[8];
    if (!seekTo(listOffset) || !readExact(listHeader, 8) || std::memcmp(listHeader, kListId, 4) != 0)
        return false;
    const int32 count = getLittleEndian<int32>(listHeader + 4);
    // Bounds the count by the bytes that remain before memory is allocated for it: with 60 bytes
    // left, at most 3 entries are accepted.
    if (count < 0 || count > (length - listOffset - 8) / kListEntrySize)
        return false;
    std::vector<Entry> entries(static_cast<size_t>(count));
    for (Entry& entry : entries) {
        uint8 raw[kListEntrySize];
        if (!readExact(raw, kListEntrySize))
            return false;
        std::memcpy(entry.id, raw, 4);
        entry.offset = getLittleEndian<int64>(raw + 4);
        entry.size = getLittleEndian<int64>(raw + 12);
        // A chunk must lie between the header and the list. The offset is checked against
        // listOffset first, and the size is compared with the difference, since offset + size
        // could overflow. The int32 limit is there because the stream reads with 32-bit sizes.
        if (entry.offset < kHeaderSize || entry.size < 0 || entry.offset > listOffset ||
            entry.size > listOffset - entry.offset || entry.size > std::numeric_limits<int32>::max())
            return false;
    }
    classId_ = id.uid();
    entries_ = std::move(entries);
    return true;
}

bool PresetFile::readChunk(ChunkType type, std::vector<uint8>& bytes)
{
    const Entry* entry = find(type);
    if (!entry)
        return false;
    bytes.resize(static_cast<size_t>(entry->size));
    // An empty chunk skips the read, as the data pointer of an empty vector may be null.
    return seekTo(entry->offset) &&
           (bytes.empty() || readExact(bytes.data(), static_cast<int32>(bytes.size())));
}

IPtr<IBStream> PresetFile::chunkStream(ChunkType type, size_t skip)
{
    std::vector<uint8> bytes;
    // Without the comparison with `skip`, the subtraction below would wrap around for a chunk that
    // is too short.
    if (!readChunk(type, bytes) || bytes.size() < skip)
        return {};
    return IPtr<IBStream>::adopt(new MemoryStream(bytes.data() + skip, bytes.size() - skip));
}

tresult PresetFile::restoreComponentState(IComponent* component)
{
    IPtr<IBStream> chunk = component ? chunkStream(ChunkType::ComponentState) : IPtr<IBStream>();
    return chunk ? component->setState(chunk.get()) : kResultFalse;
}

// Gives the controller the component's chunk, not its own, so that it can match the component's
// state. restoreControllerState handles the controller's chunk.
tresult PresetFile::restoreComponentState(IEditController* controller)
{
    IPtr<IBStream> chunk = controller ? chunkStream(ChunkType::ComponentState) : IPtr<IBStream>();
    return chunk ? controller->setComponentState(chunk.get()) : kResultFalse;
}

tresult PresetFile::restoreControllerState(IEditController* controller)
{
    IPtr<IBStream> chunk = controller ? chunkStream(ChunkType::ControllerState) : IPtr<IBStream>();
    return chunk ? controller->setState(chunk.get()) : kResultFalse;
}

bool PresetFile::programDataId(int32& id)
{
    const Entry* entry = find(ChunkType::ProgramData);
    uint8 raw[4];
    // A chunk under 4 bytes has no complete id, and reading on would take bytes that belong to
    // what follows it.
    if (!entry || entry->size < 4 || !seekTo(entry->offset) || !readExact(raw, 4))
        return false;
    id = getLittleEndian<int32>(raw);
    return true;
}

tresult PresetFile::restoreProgramData(IUnitData* unitData)
{
    int32 unitId = 0;
    // The id is read first, then the data behind it. A null `unitData` or a missing id ends in
    // kResultFalse without a call to the plug-in.
    IPtr<IBStream> chunk =
        unitData && programDataId(unitId) ? chunkStream(ChunkType::ProgramData, 4) : IPtr<IBStream>();
    return chunk ? unitData->setUnitData(unitId, chunk.get()) : kResultFalse;
}

// The list id comes from the file, but the program index is the caller's, since storing does not
// write it. A program can thus be loaded into a different slot than it was saved from.
tresult PresetFile::restoreProgramData(IProgramListData* listData, int32 programIndex)
{
    int32 listId = 0;
    IPtr<IBStream> chunk =
        listData && programDataId(listId) ? chunkStream(ChunkType::ProgramData, 4) : IPtr<IBStream>();
    return chunk ? listData->setProgramData(listId, programIndex, chunk.get()) : kResultFalse;
}

}  // namespace vst3
