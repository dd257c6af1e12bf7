// The record upgrade: each first-generation release moved, added or rescaled parameters; a record
// goes through every step newer than its version, in release order.
#include "source/Controller/Legacy/LegacyMidiMap.h"
#include "source/Controller/Legacy/LegacyParamTable.h"
#include "source/Controller/Legacy/LegacyPatchRecord.h"

#include <algorithm>
#include <vector>

namespace legacypatch {

namespace {

// The first generation divided by multiplying with the nearest single-precision reciprocal.
float divided(float x, float divisor)
{
    return x * (1.0f / divisor);
}

// Moves values [source, source + count) of a float array at `base` to [target, ...), overlapping
// ranges included.
void moveFloats(LegacyRecord& record, size_t base, int32_t target, int32_t source, int32_t count)
{
    // All values are read before the first is written. Copying in place from 268 to 273 would
    // overwrite 273 before it had been read as the source for 278.
    std::vector<float> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = record.readFloat(base + 4 * size_t(source + i));
    for (int32_t i = 0; i < count; ++i)
        record.writeFloat(base + 4 * size_t(target + i), values[static_cast<size_t>(i)]);
}

// Both `first` and `last` are target rows, inclusive, and `source` is the first row read. With 71,
// 316 and 69, rows 69 to 314 land on 71 to 316, and the old contents of 69 and 70 remain.
void moveA(Patch& patch, int32_t first, int32_t last, int32_t source)
{
    moveFloats(patch.record, kParamsA, first, source, last - first + 1);
}

void moveB(Patch& patch, int32_t first, int32_t last, int32_t source)
{
    moveFloats(patch.record, kParamsB, first, source, last - first + 1);
}

// Sets the destinations of slots [first, last] from `from` upwards to none.
void dropDestinationsFrom(Patch& patch, int32_t first, int32_t last, int32_t from)
{
    for (int32_t slot = first; slot <= last; ++slot) {
        // The slot's destination row is a 16-bit number 26 bytes into the slot.
        const size_t at = modSlotOffset(slot) + 26;
        if (patch.record.readInt16(at) >= from)
            patch.record.writeInt16(at, int16_t(kLegacyNoDestination));
    }
}

void setDefaults(Patch& patch, int32_t first, int32_t last)
{
    // The defaults depend on whether the importing side is the effect, not on which kind of
    // program saved the file.
    for (int32_t row = first; row <= last; ++row)
        patch.setB(row, static_cast<float>(legacyParamDefault(patch.context.isFX, row)));
}

}  // namespace

float requantize(float x, float stored, float current)
{
    // The step number is kept and only the grid changes: 1.0 on 88 steps is step 88, which becomes
    // 88 / 95, about 0.926.
    return divided(static_cast<float>(legacyWholePart(x * stored + 0.5f)), current);
}

void initLegacyModSlot(LegacyRecord& record, int32_t slot, int32_t index)
{
    const size_t at = modSlotOffset(slot);
    // Clearing first makes every byte of the slot that is not set below zero, whatever the record
    // held there.
    record.clear(at, kModSlotSize);
    record.writeFloat(at, 0.5f);
    record.writeFloat(at + 8, 1.0f);
    record.writeInt16(at + 24, 173);
    record.writeInt16(at + 26, int16_t(kLegacyNoDestination));
    record.writeByte(at + 32, 128);
    record.writeByte(at + 33, 128);
    record.writeByte(at + 34, static_cast<uint8_t>(index));
    record.writeByte(at + 35, 255);
}

void upgradeRecord(Patch& patch)
{
    const float v = patch.version;
    LegacyRecord& record = patch.record;
    if (v < 0.01f)
        moveA(patch, 71, 316, 69);
    if (v < 0.0699f) {
        const auto type = legacyWholePart(patch.a(44) * 95.0f + 0.5f);
        if (type >= 39 && type <= 70)
            patch.setA(49, 1.0f);
    }
    if (v < 0.06f)
        for (int32_t row : {168, 169}) {
            // A new choice was inserted at step 2, so steps 0 and 1 keep their number and later
            // ones move up by one. A stored 2 / 21 is step 2 and becomes 3 / 22; the last step,
            // 21, becomes 22.
            int32_t k = legacyWholePart(patch.a(row) * 21.0f + 0.5f);
            if (k > 1)
                ++k;
            patch.setA(row, divided(static_cast<float>(k), 22.0f));
        }
    if (v < 0.078f)
        moveA(patch, 316, 333, 317);
    // 0.5 becomes 0.6, and anything from about 0.834 upwards is held at 1.
    if (v < 0.089f)
        patch.setA(46, std::min(patch.a(46) * 1.2f, 1.0f));
    if (v < 0.109f)
        for (int32_t slot = 0; slot < 16; ++slot)
            if (record.readInt16(modSlotOffset(slot) + 26) == 227)
                record.writeInt16(modSlotOffset(slot) + 26, 228);
    if (v < 0.12999f) {
        // Only the first 16 slots need this, because the other 16 are initialised below with no
        // destination.
        dropDestinationsFrom(patch, 0, 15, 228);
        for (int32_t row = 261; row <= 279; ++row)
            patch.setB(row, patch.a(row - 32));
        for (int32_t slot = 16; slot < kSlots; ++slot)
            initLegacyModSlot(record, slot, slot);
    }
    // The moves from here to 0.163 build on each other, each opening a gap for new rows, so their
    // order must stay although the versions are not sorted. In a record older than 0.148, row 261
    // goes to 269, 274, 290, 300, 316 and finally 317.
    if (v < 0.148f) {
        dropDestinationsFrom(patch, 0, kSlots - 1, 228);
        moveB(patch, 268, 355, 260);
    }
    if (v < 0.151f) {
        dropDestinationsFrom(patch, 0, kSlots - 1, 268);
        moveB(patch, 273, 355, 268);
    }
    // The single-precision 0.159 widens to slightly less than the double 0.159, so a record of
    // exactly that version takes this step. A comparison with 0.159f would skip it.
    if (patch.below(0.159))
        moveB(patch, 289, 355, 273);
    if (patch.below(0.16))
        moveB(patch, 299, 355, 289);
    if (patch.below(0.158))
        moveB(patch, 315, 355, 299);
    if (v < 0.163f)
        moveB(patch, 316, 355, 315);
    if (v < 0.13199f)
        patch.out["tuningName"] = "none";
    // All moves are done, so row numbers from here on are those of the newest layout.
    if (v < 0.13299f) {
        patch.setB(280, 0.0f);
        patch.setB(281, 0.0f);
        patch.setB(318, 0.5f);
    }
    if (v < 0.135f)
        patch.setB(318, 0.5f);
    if (v < 0.138f) {
        patch.setB(338, 0.0f);
        patch.setB(339, 0.0f);
    }
    if (v < 0.139f && patch.b(322) < 0.5f && patch.b(323) >= 0.5f)
        patch.setB(323, 0.0f);
    // These eight rows were opened by the 0.148 move. Filling them any earlier would overwrite
    // values that the move still has to read.
    if (v < 0.148f)
        for (int32_t row = 260; row <= 267; ++row)
            patch.setB(row, row <= 263 ? 0.5f : 0.0f);
    if (v < 0.151f)
        setDefaults(patch, 268, 272);
    if (v < 0.154f) {
        // Oscillators whose initial phase was at its end had random phase fully on as well.
        if (patch.a(13) == 1.0f && patch.a(12) == 1.0f)
            patch.setA(12, 0.0f);
        if (patch.a(26) == 1.0f && patch.a(25) == 1.0f)
            patch.setA(25, 0.0f);
    }
    // The number of steps depends on the release that stored the value. The new grid of 95 is the
    // one the converter later rounds rows 44 and 142 to.
    if (v < 0.155f) {
        const float stored = v < 0.142f ? 88.0f : 89.0f;
        patch.setA(44, requantize(patch.a(44), stored, 95.0f));
        patch.setA(142, requantize(patch.a(142), stored, 95.0f));
    }
    if (v > 0.155f) {
        const char* keys[] = {"mpeEnabled", "mpeConfig", "mpeGlobalPitchBendRange", "mpePitchBendRange"};
        for (size_t i = 0; i < 4; ++i)
            patch.out[keys[i]] = static_cast<int8_t>(record.readByte(kMpe + i));
    }
    if (v < 0.157f)
        patch.setA(99, requantize(patch.a(99), v < 0.156f ? 12.0f : 13.0f, 15.0f));
    // The bound must match that of the move from 273 to 289, which freed the rows filled here. The
    // upper bank is read only from 0.148 on.
    if (patch.below(0.159)) {
        // Rise and delay moved from the curve banks to LFO parameters.
        constexpr size_t kBankDelay = 6352;
        constexpr size_t kBankRise = 6368;
        for (int32_t c = 0; c < 4; ++c) {
            patch.setB(273 + c, record.readFloat(kLfoBankLow + kBankRise + 4 * size_t(c)));
            patch.setB(281 + c, record.readFloat(kLfoBankLow + kBankDelay + 4 * size_t(c)));
            if (v >= 0.148f) {
                patch.setB(277 + c, record.readFloat(kLfoBankHigh + kBankRise + 4 * size_t(c)));
                patch.setB(285 + c, record.readFloat(kLfoBankHigh + kBankDelay + 4 * size_t(c)));
            }
        }
    }
    // This and the next step fill the gaps left by the moves with the same bounds; change each
    // pair together.
    if (patch.below(0.16))
        setDefaults(patch, 289, 298);
    if (patch.below(0.158))
        setDefaults(patch, 299, 314);
    // This has no version test, so even the newest record is scaled, 1.0 to about 0.9991.
    // Upgrading the same record twice would scale it twice.
    patch.setA(138, patch.a(138) * 0.999099851f);
}

}  // namespace legacypatch
