// What every per-sample render of one block reads: built once per block by the process call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct RenderContext
{
    static constexpr int32_t kMaxRoutedSlots = 8;

    // Routing slots sent to one place, in slot order.
    struct SlotList
    {
        std::array<int8_t, kMaxRoutedSlots> slots{};
        int32_t count = 0;

        void add(int32_t slot)
        {
            if (count < kMaxRoutedSlots)
                slots[static_cast<size_t>(count++)] = static_cast<int8_t>(slot);
        }
    };

    int32_t subOversampling = 1;
    bool releasePending = false;
    uint32_t keytrackMask = 0;  // oscillator slots whose pitch follows the note
    uint32_t enabledMask = 0;   // enabled oscillator slots
    uint32_t filterMask = 0;    // enabled voice filters
    int32_t index = -1;
    const void* matrixData = nullptr;
    bool filter2IntoFilter1 = false;
    bool filtersInSeries = false;
    // Slots sent to "Main" and "Direct", through the first envelope and not.
    SlotList mainViaEnv;
    SlotList mainDirect;
    SlotList directViaEnv;
    SlotList directDirect;
    SlotList fxBus1Sends;
    SlotList fxBus2Sends;
    int32_t fxBus1Dest = 0;  // 0 "Main", 1 "Direct", 2 the other bus
    int32_t fxBus2Dest = 0;
    bool fxBus1Receives = false;
    bool fxBus2Receives = false;
    bool directOutputUsed = false;
    bool lfoPointMods = false;
    bool modulatesRetrigger = false;
    bool modulatesVoicePanel = false;
    bool rackNeedsKeyTrack = false;
    // Set during the block: the voice slots started, whether a glide runs, and the voices whose
    // pitch the render loop recomputes at its next sample.
    uint32_t startedSlots = 0;
    bool glideActive = false;
    uint32_t pitchUpdateMask = 0;
};

// The render context of the block in progress on this thread, or null outside one.
const RenderContext* currentRenderContext();
void setCurrentRenderContext(const RenderContext* context);
