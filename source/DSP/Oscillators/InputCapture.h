// Audio input recorded into a main oscillator's wavetable. The editor arms it (message thread,
// under the processor's lock); the process call walks each block's left input through it.
//
// Armed, it waits for a falling crossing (a sample <= 0 after one >= 0) and then a rising one (a
// sample > 0 after one <= 0); the rising sample is the first one recorded. A single-frame capture
// writes its one frame over the frame the table position showed when it was armed; a whole-table
// capture records 256 frames and replaces the table with them. Either ends itself after writing.
// The frames go through WTOscState::writeFrames: one frame gets its pyramid at once. A whole
// table's frames are each resampled to the table's frame size as they complete, so that no block
// resamples the whole table, and are handed to the message thread's next poll together. A whole
// table that finds an earlier hand-over still waiting is written again at each following block
// until it is taken.
#pragma once

#include "source/Modules/Wavetable/FrameResampler.h"

#include <atomic>
#include <cstdint>
#include <vector>

class WTOscState;

class InputCapture
{
public:
    static constexpr int32_t kFrames = 256;
    static constexpr int32_t kMinFrameSize = 8;
    static constexpr int32_t kMaxFrameSize = 16384;
    // The frame size used when the editor gives none.
    static constexpr int32_t kDefaultFrameSize = 2048;

    // Message thread, before the first arm(): makes the recording buffers (once; about 2 MB).
    void prepare();
    bool prepared() const { return resampler_.prepared(); }
    static bool validFrameSize(int32_t size) { return size >= kMinFrameSize && size <= kMaxFrameSize; }

    // Under the lock, once prepared: arms a capture into main slot `slot`, of frames of frameSize
    // samples, over frame `startFrame` alone or, for a whole table, over all 256 frames from 0.
    void arm(int32_t slot, bool wholeTable, int32_t frameSize, int32_t startFrame);
    // Under the lock: ends a capture without writing anything.
    void stop();

    bool active() const { return state_ != State::Idle; }
    bool recording() const { return state_ == State::Recording; }
    int32_t slot() const { return slot_; }
    int32_t frameSize() const { return frameSize_; }
    // The frame being recorded, for the editor; -1 when none.
    int32_t displayedFrame() const { return displayedFrame_.load(std::memory_order_relaxed); }

    // Audio thread: walks n samples of the left input; `table` is the target slot's wavetable
    // state (null when the slot plays no wavetable: the samples are skipped). No allocation.
    void process(const float* left, int32_t n, WTOscState* table);

private:
    enum class State
    {
        Idle,
        WaitingForFall,
        WaitingForRise,
        Recording,
        Writing  // a whole table recorded, waiting for its hand-over
    };

    bool write(WTOscState& table);
    void finish();

    std::vector<float> buffer_;  // the frame being recorded
    std::vector<float> frames_;  // a whole table's frames at the table's frame size
    FrameResampler resampler_;
    State state_ = State::Idle;
    int32_t slot_ = -1;
    bool wholeTable_ = false;
    int32_t frameSize_ = kDefaultFrameSize;
    int32_t startFrame_ = 0;
    int32_t currentFrame_ = -1;
    int32_t lastFrame_ = 0;
    int32_t position_ = 0;
    float previous_ = 0.0f;
    std::atomic<int32_t> displayedFrame_{-1};
};
