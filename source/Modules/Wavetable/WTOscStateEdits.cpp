// The wavetable state's edits: the editor's actions, spectra from another slot, paste, the warp
// render and the undo snapshots.
#include "source/DSP/Oscillators/WTUnisonVoice.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableEdits.h"
#include "source/Modules/Wavetable/WavetableInterpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kFrameSize = WavetableFrames::kFrameSize;

// A warp menu's mode: plain + 0.5 truncated, within 0..69.
int32_t menuMode(const ModuleParam& menu)
{
    const double plain = menu.plain + 0.5;
    // The negated test also sends NaN to mode 0, since converting NaN to an integer is undefined.
    // A plain value of 3.0 becomes 3.5 and truncates to 3, while -0.6 becomes -0.1 and is caught
    // here.
    if (!(plain >= 0.0))
        return 0;
    return std::min(int32_t(plain), int32_t(warp::kNumWarpModes - 1));
}

// Decides which modes renderWarpToTable may bake. kNoWarp leaves nothing to render, and modes of
// the kCrossMod category are turned down.
bool readsOnlyTable(int32_t mode)
{
    return mode != warp::kNoWarp && wtflags::category(mode) != wtflags::kCrossMod;
}

}  // namespace

// Action 300 swaps in the default table and returns before the modified mark is set here. Other
// ids go to applyWavetableEdit, and a false from it means that neither the mark nor the published
// names are touched.
bool WTOscState::performEditAction(int32_t action, double value, const uint8_t* selection)
{
    if (action == 300) {
        loadDefaultTable();
        return true;
    }
    if (!applyWavetableEdit(*table_, action, value, selection, currentFrame(), random_))
        return false;
    setTableModified(true);
    publishNames();
    return true;
}

bool WTOscState::transferSpectrum(const WTOscState& other, bool phases)
{
    // The leading :: picks the free function that works on tables; the plain name would find this
    // member instead.
    if (!::transferSpectrum(*table_, *other.table_, phases))
        return false;
    setTableModified(true);
    return true;
}

bool WTOscState::subtractSpectrum(const WTOscState& other)
{
    if (!::subtractSpectrum(*table_, *other.table_))
        return false;
    setTableModified(true);
    return true;
}

// A block of `frames` takes precedence over `single`: the block is inserted after the current
// frame, whereas a single cycle overwrites the current frame. Both work on a copy, so a refusal
// leaves the live table alone.
bool WTOscState::captureAudio(const float* single, const float* frames, int count)
{
    const int n = frameCount();
    const int current = currentFrame();
    std::vector<float> out(table_->data(), table_->data() + size_t(n) * kFrameSize);
    if (frames && count > 0) {
        // The block is cut to the room left. With 254 frames of at most 256 and a count of 5, the
        // first two go in; a full table refuses the capture.
        const int fit = std::min(count, WavetableFrames::kMaxFrames - n);
        if (fit <= 0)
            return false;
        out.insert(out.begin() + ptrdiff_t(current + 1) * kFrameSize, frames,
                   frames + size_t(fit) * kFrameSize);
    } else if (single) {
        std::copy(single, single + kFrameSize, out.begin() + ptrdiff_t(current) * kFrameSize);
    } else {
        return false;
    }
    if (!table_->assignFrames(out.data(), int(out.size() / kFrameSize)))
        return false;
    setTableModified(true);
    publishNames();
    return true;
}

bool WTOscState::renderWarpToTable()
{
    const int32_t m1 = menuMode(param(kParamWarpMenu));
    const int32_t m2 = menuMode(param(kParamWarpMenu2));
    if (!readsOnlyTable(m1) && !readsOnlyTable(m2))
        return false;
    // A mode that can't be baked is rendered as no warp, so the other warp can still be baked
    // without it.
    const int32_t r1 = readsOnlyTable(m1) ? m1 : warp::kNoWarp;
    const int32_t r2 = readsOnlyTable(m2) ? m2 : warp::kNoWarp;
    // Each category sets one bit; the second warp's bits are shifted up by kWarp2 so that both
    // warps share the word.
    const uint32_t flags = (1u << wtflags::category(r1)) | (1u << (wtflags::category(r2) + wtflags::kWarp2)) |
                           wtflags::kDirectRead;
    const auto a1 = float(param(kParamWarp).normalized);
    const auto a2 = float(param(kParamWarp2).normalized);
    const int n = frameCount();
    // The result is collected apart from the table because the voice still reads the table's
    // pyramids while later frames are rendered.
    std::vector<float> out(size_t(n) * kFrameSize);
    WTUnisonVoice voice;
    for (int f = 0; f < n; ++f) {
        // A new voice for each frame keeps the state settled on one frame from colouring the next.
        voice = WTUnisonVoice();
        // One sample advances the phase by 1 / kFrameSize, so each loop of kFrameSize samples
        // below covers exactly one cycle.
        voice.baseStep = 1.0 / kFrameSize;
        voice.second1 = float(param(kParamWarpVar).normalized);
        voice.second2 = float(param(kParamWarpVar2).normalized);
        voice.setWarpModes(flags, r1, a1, true, r2, a2, true);
        voice.readers[0].attach(&table_->pyramid(f));
        voice.readers[1].attach(&table_->pyramid(f));
        // One cycle to settle what keeps state (filters, the self-modulation), then the frame.
        for (int i = 0; i < kFrameSize; ++i)
            voice.renderSample<false>(flags, 1.0f, 0.0, 0.0, remapTable());
        float* frame = out.data() + size_t(f) * kFrameSize;
        for (int i = 0; i < kFrameSize; ++i)
            frame[i] = voice.renderSample<false>(flags, 1.0f, 0.0, 0.0, remapTable());
    }
    table_->assignFrames(out.data(), n);
    // The warp is now part of the samples; with the menus left on, it would be applied again on
    // top of the rendered frames.
    setParamNormalized(kParamWarpMenu, 0.0, 1);
    setParamNormalized(kParamWarpMenu2, 0.0, 1);
    setTableModified(true);
    publishNames();
    return true;
}

bool WTOscState::bakeInterpolation(int32_t mode)
{
    if (!::bakeInterpolation(*table_, mode))
        return false;
    publishNames();
    return true;
}

WTTableSnapshot WTOscState::snapshot(int frameIndex) const
{
    WTTableSnapshot record;
    record.frameCount = frameCount();
    // An index past the end takes the last frame: 9 in a table of 4 frames becomes 3. A negative
    // index stays -1 and asks for all frames.
    record.frameIndex = frameIndex >= 0 ? std::min(frameIndex, record.frameCount - 1) : -1;
    record.interpolationMode = table_->interpolationMode();
    record.marks = table_->interpolatedMarks();
    record.name = name_;
    record.path = path_;
    record.modified = modified_;
    if (record.frameIndex < 0)
        record.frames.assign(table_->data(), table_->data() + size_t(record.frameCount) * kFrameSize);
    else
        record.frames.assign(table_->frame(record.frameIndex), table_->frame(record.frameIndex) + kFrameSize);
    return record;
}

void WTOscState::exchangeSnapshot(WTTableSnapshot& record)
{
    // The live state has to be taken before anything is written, as it becomes the record at the
    // end. Calling this again with the same record therefore swaps the two states back.
    WTTableSnapshot live = snapshot(record.frameIndex < 0 ? -1 : record.frameIndex);
    // snapshot() doesn't fill in the slot and the kind, and the history's slot rules need both
    // after the exchange.
    live.slot = record.slot;
    live.kind = record.kind;
    const int count = std::clamp(record.frameCount, 1, WavetableFrames::kMaxFrames);
    if (record.frameIndex < 0) {
        table_->assignFrames(record.frames.data(), count);
    } else {
        // Frames past the count keep their samples, so the whole of a former count comes back.
        std::vector<float> frames(table_->data(), table_->data() + size_t(count) * kFrameSize);
        // After a restore to fewer frames the held frame may lie past the end of the buffer, where
        // copying it would write out of bounds.
        if (record.frameIndex < count)
            std::copy(record.frames.begin(), record.frames.end(),
                      frames.begin() + ptrdiff_t(record.frameIndex) * kFrameSize);
        table_->assignFrames(frames.data(), count);
    }
    table_->setInterpolationMode(record.interpolationMode);
    table_->setInterpolatedMarks(record.marks);
    name_ = record.name;
    path_ = record.path;
    modified_ = record.modified;
    selectFromPath_ = !path_.empty();
    publishNames();
    menuUpdate_.store(true);
    record = std::move(live);
}
