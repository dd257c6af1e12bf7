/*
 * Packs a type, an instance and an index into one numeric parameter id and takes such ids apart
 * again. A module id is type * 1000000 + instance * 1000 + index, raised by kPrivateParamOffset
 * for private indices; oscillator blocks use the same layout above their own bases. Building an id
 * searches two constant tables by name, while decoding reads one row of a table computed from them
 * at compile time, so both directions rest on the same data. Effect rack, UI template and MIDI
 * controller ids are plain arithmetic, with a make and a split function for each kind.
 */
#include "source/Parameters/ParamIds.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct IndexRange
{
    int32_t first = -1;  // -1: the type has no such indices
    int32_t last = -1;
    // Both ends are included. Without the first >= 0 test the default range would accept -1.
    bool contains(int32_t k) const { return first >= 0 && k >= first && k <= last; }
};

// Both ends are included; in the default, first is above last, so no id can match.
struct IdSpan
{
    ParamID first = 1;  // first > last: no span
    ParamID last = 0;
    bool contains(ParamID id) const { return id >= first && id <= last; }
};

// One row per module type. The indices decide which ids can be built, the spans which ids are
// recognised. The two need not agree: LFOPointModBus has no automatable index but does have an
// automatable span, where decoding gives the type with index -1.
struct ModuleType
{
    const char* name;
    int32_t type;
    int32_t instances;
    IndexRange automatable;
    IndexRange privateIndices;
    IdSpan automatableSpan;
    IdSpan privateSpan;
};

constexpr IdSpan kNone{};

// In the order in which ids are matched to types.
constexpr ModuleType kModuleTypes[] = {
    {"Global", 0, 1, {0, 20}, {21, 33}, {0, 20}, {100000000, 100000033}},
    {"VoiceFilter", 2, 2, {0, 10}, {11, 12}, {2000000, 2001010}, {102000000, 102001012}},
    {"Env", 3, 4, {0, 9}, {10, 12}, {3000000, 3003009}, {103000000, 103003012}},
    {"LFO", 4, 10, {0, 4}, {5, 20}, {4000000, 4009004}, {104000000, 104009020}},
    {"ModSlot", 6, 64, {0, 1}, {2, 13}, {6000000, 6063001}, {106000000, 106063013}},
    {"Macro", 7, 8, {0, 0}, {}, {7000000, 7007000}, {107000000, 107007000}},
    {"LFOPointModBus", 8, 16, {}, {0, 0}, {8000000, 8014999}, {108000000, 108015000}},
    {"RoutingSlot", 9, 7, {0, 2}, {3, 4}, {9000000, 9006002}, {109000000, 109006004}},
    {"ClipPlayer", 10, 1, {0, 3}, {4, 9}, {10000000, 10000003}, {110000000, 110000009}},
    {"MidiClip", 11, 12, {}, {0, 12}, {11000000, 11010999}, {111000000, 111011012}},
    {"Arp", 12, 1, {0, 14}, {15, 22}, {12000000, 12000014}, {112000000, 112000022}},
    {"ArpClip", 13, 12, {}, {0, 40}, {13000000, 13010999}, {113000000, 113011040}},
    {"PitchQuantizer", 14, 1, {0, 1}, {}, {14000000, 14000001}, {114000000, 114000001}},
    {"VoicePanel", 15, 1, {0, 3}, {4, 61}, {15000000, 15000003}, {115000000, 115000061}},
    {"RetriggerState", 16, 1, {}, {0, 19}, kNone, {116000000, 116000019}},
    {"Oscillator", 1, 5, {0, 32}, {33, 59}, {1000000, 1004054}, {101000000, 101004059}},
};

// The ids of one kind of oscillator. Slots keep their number across the blocks, so NoiseOsc begins
// at slot 3 and its first id is 205003000, not its base.
struct OscBlock
{
    const char* name;
    ParamID base;
    int32_t firstSlot;
    int32_t lastSlot;
    int32_t lastIndex;
};

constexpr OscBlock kOscBlocks[] = {
    {"WTOsc", 200000000, 0, 2, 13},       {"MultiSampleOsc", 201000000, 0, 2, 17},
    {"SampleOsc", 202000000, 0, 2, 5},    {"GranularOsc", 203000000, 0, 2, 33},
    {"SpectralOsc", 204000000, 0, 2, 14}, {"NoiseOsc", 205000000, 3, 3, 5},
    {"SubOsc", 206000000, 4, 4, 3},
};

// Compares characters, so name must not be null; an unknown name gives null.
const ModuleType* findType(const char* name)
{
    for (const ModuleType& t : kModuleTypes)
        if (std::strcmp(t.name, name) == 0)
            return &t;
    return nullptr;
}

const OscBlock* findBlock(const char* name)
{
    for (const OscBlock& b : kOscBlocks)
        if (std::strcmp(b.name, name) == 0)
            return &b;
    return nullptr;
}

// Gives the slot, or -1 for an id outside the block. Below slot 4 the index is not held to
// lastIndex: 200000500 still counts as slot 0 of WTOsc, whose indices end at 13.
int32_t blockSlot(const OscBlock& block, ParamID id)
{
    const ParamID d = id - block.base;  // unsigned: ids below the base wrap far above the bound
    if (d > 4000u + static_cast<ParamID>(block.lastIndex))
        return -1;
    const auto slot = static_cast<int32_t>(d / 1000u);
    return slot >= block.firstSlot && slot <= block.lastSlot ? slot : -1;
}

// The name must be one of kOscBlocks, because the result of the search is dereferenced without a
// test.
const OscBlock& blockNamed(const char* name)
{
    return *findBlock(name);
}

// Every module id lies in the million of its type (automatable span) or of 100 + its type
// (private span), and every oscillator-type block id in the million of its block: one table
// entry per million holds what decoding an id there needs. Built once, at compile time.
constexpr ParamID kMillion = 1000000u;
constexpr ParamID kModuleMillions = 117;  // 0 .. 16 and 100 .. 116
// Block i takes million 200 + i and row 117 + i of the decode table.
constexpr ParamID kBlockMillionBase = 200;

struct DecodeEntry
{
    const char* name = nullptr;
    ParamID origin = 0;           // the id of instance 0, index 0
    IdSpan span;                  // the ids of this entry
    IndexRange indices;           // the valid indices
    bool indexGatesType = false;  // an id past the indices has no type (the oscillator's rule)
};

// Rows up to 116 are indexed by million and the blocks follow. Unused rows, such as 17 to 99, keep
// the empty default span and match no id.
struct DecodeTable
{
    DecodeEntry entries[kModuleMillions + std::size(kOscBlocks)];
};

constexpr DecodeTable kDecodeTable = [] {
    DecodeTable table{};
    for (const ModuleType& t : kModuleTypes) {
        // Type 1 is "Oscillator". Its id 1000040 lies in the automatable span, but 40 is not an
        // automatable index, so decoding gives no type at all instead of the type with index -1.
        const bool gates = t.type == 1;
        // Empty spans must be skipped: kNone begins at 1, which divides down to row 0 and would
        // overwrite the entry of "Global".
        if (t.automatableSpan.first <= t.automatableSpan.last)
            table.entries[t.automatableSpan.first / kMillion] = {t.name, t.automatableSpan.first,
                                                                 t.automatableSpan, t.automatable, gates};
        if (t.privateSpan.first <= t.privateSpan.last)
            table.entries[t.privateSpan.first / kMillion] = {t.name, t.privateSpan.first, t.privateSpan,
                                                             t.privateIndices, gates};
    }
    for (size_t i = 0; i < std::size(kOscBlocks); ++i) {
        const OscBlock& b = kOscBlocks[i];
        // The same limit as in blockSlot: the end of the last slot's thousand or 4000 + lastIndex,
        // whichever is lower. WTOsc ends at 200002999, SubOsc at 206004003.
        const ParamID last =
            std::min(b.base + ParamID(b.lastSlot) * 1000u + 999u, b.base + 4000u + ParamID(b.lastIndex));
        // The origin is the base, not the first slot's id, so dividing by 1000 gives the slot
        // number: 205003002 is instance 3, index 2. Indices up to 999 count as valid here, even
        // past lastIndex.
        table.entries[kModuleMillions + i] = {
            b.name, b.base, {b.base + ParamID(b.firstSlot) * 1000u, last}, {0, 999}, false};
    }
    return table;
}();

// Each span stays within its million, so the table cannot send an id to the wrong type.
constexpr bool spansKeepToTheirMillion()
{
    for (const ModuleType& t : kModuleTypes)
        for (IdSpan span : {t.automatableSpan, t.privateSpan})
            if (span.first <= span.last &&
                (span.first / kMillion != span.last / kMillion || span.first / kMillion >= kModuleMillions))
                return false;
    // Blocks must fill consecutive millions in table order, since their row is computed from their
    // position; a block added out of order stops the build.
    for (size_t i = 0; i < std::size(kOscBlocks); ++i)
        if (kOscBlocks[i].base != (kBlockMillionBase + i) * kMillion ||
            4000u + ParamID(kOscBlocks[i].lastIndex) >= kMillion)
            return false;
    return true;
}
static_assert(spansKeepToTheirMillion());

}  // namespace

ParamID makeParamID(const char* typeName, int32_t instance, int32_t index)
{
    // Negative numbers must be refused before the casts to unsigned below, which would turn them
    // into huge values.
    if (!typeName || instance < 0 || index < 0)
        return kNoParamID;
    if (const ModuleType* t = findType(typeName)) {
        if (instance >= t->instances)
            return kNoParamID;
        const ParamID local = static_cast<ParamID>(t->type) * 1000000u +
                              static_cast<ParamID>(instance) * 1000u + static_cast<ParamID>(index);
        // The index alone chooses the span: "Env", 2, 5 gives 3002005, while "Env", 2, 11 gives
        // 3002011 plus kPrivateParamOffset.
        if (t->automatable.contains(index))
            return local;
        if (t->privateIndices.contains(index))
            return kPrivateParamOffset + local;
        return kNoParamID;
    }
    if (const OscBlock* b = findBlock(typeName)) {
        // The instance is the slot number here, so SubOsc accepts only 4.
        if (instance < b->firstSlot || instance > b->lastSlot || index > b->lastIndex)
            return kNoParamID;
        return b->base + static_cast<ParamID>(instance) * 1000u + static_cast<ParamID>(index);
    }
    return kNoParamID;
}

// Finds the row by million, checks the span, then splits the distance from the origin. 103002011
// is 2011 above its origin: "Env", instance 2, index 11. 103002005 still gives "Env" and instance
// 2, but index -1, because 5 is not a private index.
ParamIdParts decodeParamID(ParamID id)
{
    ParamIdParts parts;
    ParamID row = id / kMillion;
    if (row >= kModuleMillions) {
        // Million 201 becomes row 118; million 150 becomes 67, which falls among the module rows
        // and is refused.
        row = row - kBlockMillionBase + kModuleMillions;  // unsigned: below the blocks wraps high
        if (row < kModuleMillions || row >= std::size(kDecodeTable.entries))
            return parts;
    }
    const DecodeEntry& e = kDecodeTable.entries[row];
    if (!e.span.contains(id))
        return parts;
    const ParamID d = id - e.origin;
    parts.instance = static_cast<int32_t>(d / 1000u);
    const auto k = static_cast<int32_t>(d % 1000u);
    const bool valid = e.indices.contains(k);
    parts.index = valid ? k : -1;
    parts.type = valid || !e.indexGatesType ? e.name : nullptr;
    return parts;
}

// Decodes the whole id, so a caller needing several parts can call decodeParamID once instead.
const char* moduleTypeFromParamID(ParamID id)
{
    return decodeParamID(id).type;
}

// The instance is filled in even where the index is invalid and moduleParamIndexFromID gives -1.
int32_t moduleInstanceFromParamID(ParamID id)
{
    return decodeParamID(id).instance;
}

int32_t moduleParamIndexFromID(ParamID id)
{
    return decodeParamID(id).index;
}

// There is a single "Global" instance, so anything but instance 0 gives kNoParamID.
ParamID makeGlobalParamID(int32_t instance, int32_t index)
{
    return makeParamID("Global", instance, index);
}

ParamID makeVoiceFilterParamID(int32_t instance, int32_t index)
{
    return makeParamID("VoiceFilter", instance, index);
}

ParamID makeMacroParamID(int32_t instance, int32_t index)
{
    return makeParamID("Macro", instance, index);
}

// All indices of this type, 0 to 12, are private, so a valid id carries kPrivateParamOffset.
ParamID makeMidiClipParamID(int32_t instance, int32_t index)
{
    return makeParamID("MidiClip", instance, index);
}

ParamID makeArpClipParamID(int32_t instance, int32_t index)
{
    return makeParamID("ArpClip", instance, index);
}

// Each span accepts only its own indices: 1003032 gives 32 and 101003040 gives 40, but 101003010
// gives -1 because 10 belongs to the automatable span.
int32_t oscillatorParamIndexFromID(ParamID id)
{
    if (id >= 1000000u && id <= 1004032u) {
        const auto k = static_cast<int32_t>((id - 1000000u) % 1000u);
        return k <= 32 ? k : -1;
    }
    if (id >= 101000000u && id <= 101004059u) {
        const auto k = static_cast<int32_t>((id - 101000000u) % 1000u);
        return k >= 33 && k <= 59 ? k : -1;
    }
    return -1;
}

// Tests this one block only, so an id of another oscillator block gives -1, as in the functions
// that follow.
int32_t wtOscSlotFromParamID(ParamID id)
{
    return blockSlot(blockNamed("WTOsc"), id);
}
int32_t multiSampleOscSlotFromParamID(ParamID id)
{
    return blockSlot(blockNamed("MultiSampleOsc"), id);
}
int32_t sampleOscSlotFromParamID(ParamID id)
{
    return blockSlot(blockNamed("SampleOsc"), id);
}
int32_t granularOscSlotFromParamID(ParamID id)
{
    return blockSlot(blockNamed("GranularOsc"), id);
}
int32_t spectralOscSlotFromParamID(ParamID id)
{
    return blockSlot(blockNamed("SpectralOsc"), id);
}
// Gives 3 or -1, as the block has no other slot.
int32_t noiseOscSlotFromParamID(ParamID id)
{
    return blockSlot(blockNamed("NoiseOsc"), id);
}
// Gives 4 or -1. The block's bound falls inside slot 4, so 206004004, one past the last index, is
// refused.
int32_t subOscSlotFromParamID(ParamID id)
{
    return blockSlot(blockNamed("SubOsc"), id);
}

ParamID makeFXRackEffectParamID(int32_t rack, int32_t slot, int32_t index)
{
    if (rack < 0 || rack > 2 || slot < 0 || slot > 99 || index < 0 || index > 999)
        return kNoParamID;
    // Rack 1, slot 23, index 45 lies 123045 above the base. The limits keep each part within its
    // own digits, so two different triples cannot share an id.
    return kFXRackEffectParamBase + static_cast<ParamID>(rack * 100 + slot) * 1000u +
           static_cast<ParamID>(index);
}

bool splitFXRackEffectParamID(ParamID id, int32_t& rack, int32_t& slot, int32_t& index)
{
    // Three racks of 100 slots with 1000 indices fill this range without gaps, so no further test
    // is needed. On false the outputs are left untouched.
    if (id < kFXRackEffectParamBase || id >= kFXRackEffectParamBase + 300u * 1000u)
        return false;
    const ParamID d = id - kFXRackEffectParamBase;
    rack = static_cast<int32_t>(d / 100000u);
    slot = static_cast<int32_t>((d / 1000u) % 100u);
    index = static_cast<int32_t>(d % 1000u);
    return true;
}

ParamID makeFXRackProxyParamID(int32_t rack, int32_t n)
{
    if (rack < 0 || rack > 2 || n < 0 || n > 15)
        return kNoParamID;
    return kFXRackProxyParamBase + static_cast<ParamID>(rack) * 1000u + static_cast<ParamID>(n);
}

bool splitFXRackProxyParamID(ParamID id, int32_t& rack, int32_t& n)
{
    // Only the first 16 ids of each rack's thousand exist: 1015 above the base is rack 1, n 15,
    // while 1016 is refused.
    if (id < kFXRackProxyParamBase || id >= kFXRackProxyParamBase + 3000u ||
        (id - kFXRackProxyParamBase) % 1000u > 15u)
        return false;
    rack = static_cast<int32_t>((id - kFXRackProxyParamBase) / 1000u);
    n = static_cast<int32_t>((id - kFXRackProxyParamBase) % 1000u);
    return true;
}

ParamID makeUITemplateParamID(int32_t templateNumber, int32_t offset)
{
    if (templateNumber < 0 || templateNumber > 70 || offset < 0 || offset > 999999)
        return kNoParamID;
    return kUITemplateParamBase + static_cast<ParamID>(templateNumber) * 1000000u +
           static_cast<ParamID>(offset);
}

bool splitUITemplateParamID(ParamID id, int32_t& templateNumber, int32_t& offset)
{
    // The 71 is one more than the highest number makeUITemplateParamID accepts; the two must
    // change together.
    if (id < kUITemplateParamBase || id >= kUITemplateParamBase + 71u * 1000000u)
        return false;
    templateNumber = static_cast<int32_t>((id - kUITemplateParamBase) / 1000000u);
    offset = static_cast<int32_t>((id - kUITemplateParamBase) % 1000000u);
    return true;
}

ParamID makeMidiControllerParamID(int32_t channel, int32_t controller)
{
    // kMidiPitchBendController is itself a valid controller, the highest one.
    if (channel < 0 || channel > 15 || controller < 0 || controller > kMidiPitchBendController)
        return kNoParamID;
    return kMidiControllerParamBase + static_cast<ParamID>(channel) * 1000000u +
           static_cast<ParamID>(controller);
}

bool splitMidiControllerParamID(ParamID id, int32_t& channel, int32_t& controller)
{
    if (id < kMidiControllerParamBase || id >= kMidiControllerParamBase + 16u * 1000000u)
        return false;
    const ParamID d = id - kMidiControllerParamBase;
    // Most of a channel's million ids are unused; they are refused here, before either output is
    // written.
    if (d % 1000000u > static_cast<ParamID>(kMidiPitchBendController))
        return false;
    channel = static_cast<int32_t>(d / 1000000u);
    controller = static_cast<int32_t>(d % 1000000u);
    return true;
}
