// The ".vstpreset" image: a header with the class id, chunks of component state, controller state
// and program data, and a list naming each chunk's place. Written and read on any IBStream.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ibstream.h"
#include "sdk/vst3/ivstcomponent.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/ivstunitdata.h"
#include "sdk/vst3/ivstunits.h"

#include <vector>

namespace vst3 {

class PresetFile
{
public:
    enum class ChunkType
    {
        ComponentState,   // "Comp"
        ControllerState,  // "Cont"
        ProgramData,      // "Prog"
        MetaInfo,         // "Info"
    };

    struct Entry
    {
        char id[4];
        int64 offset;
        int64 size;
    };

    // "VST3", version, 32 class id digits, list offset.
    static constexpr int64 kHeaderSize = 48;
    static constexpr int32 kFormatVersion = 1;

    // The stream is borrowed: it must outlive the object.
    explicit PresetFile(IBStream* stream) : stream_(stream) {}

    const Uid& classId() const { return classId_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(ChunkType type) const;

    // Writing, in this order: the header at the stream's start, the chunks, the list.
    bool writeHeader(const Uid& classId);
    bool storeComponentState(IComponent* component);
    // A controller without a state of its own (kNotImplemented) stores an empty chunk.
    bool storeControllerState(IEditController* controller);
    // A program-data chunk starts with the unit or program list id it belongs to.
    bool storeProgramData(IUnitData* unitData, UnitID unitId);
    bool storeProgramData(IProgramListData* listData, ProgramListID listId, int32 programIndex);
    bool writeChunkList();

    // Reads and checks the header and the list: every chunk must lie between the header and the
    // list's end, inside the stream. False leaves the object without entries.
    bool readChunkList();
    // Each restore hands the plug-in a stream of the chunk's bytes alone; kResultFalse when the
    // image has no such chunk.
    tresult restoreComponentState(IComponent* component);
    tresult restoreComponentState(IEditController* controller);
    tresult restoreControllerState(IEditController* controller);
    // The unit or program list id a program-data chunk names; false without one.
    bool programDataId(int32& id);
    tresult restoreProgramData(IUnitData* unitData);
    tresult restoreProgramData(IProgramListData* listData, int32 programIndex);

private:
    template <class Store>
    bool storeChunk(ChunkType type, Store&& store);
    bool readChunk(ChunkType type, std::vector<uint8>& bytes);
    // A stream of the chunk's bytes after the first `skip`; null when the chunk is missing.
    IPtr<IBStream> chunkStream(ChunkType type, size_t skip = 0);
    bool readExact(void* buffer, int32 size);
    bool writeExact(const void* buffer, int32 size);
    bool tell(int64& position);
    bool seekTo(int64 position);

    IBStream* stream_;
    Uid classId_;
    std::vector<Entry> entries_;
};

}  // namespace vst3
