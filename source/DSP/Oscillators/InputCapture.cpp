/*
 * Advances a capture sample by sample through waiting for a fall, waiting for a rise and
 * recording, plus a hand-over wait that a whole table may need. `arm` does nothing until `prepare`
 * has run. Samples collect in `buffer_`; for a whole table each full buffer is resampled into
 * `frames_`, and `write` passes on whichever of the two applies. State and position persist
 * between calls, so a frame can span several blocks.
 */
#include "source/DSP/Oscillators/InputCapture.h"

#include "source/Modules/Wavetable/WTOscState.h"

#include <utility>

void InputCapture::prepare()
{
    if (prepared())
        return;
    buffer_.assign(size_t(kMaxFrameSize), 0.0f);
    frames_.assign(size_t(kFrames) * WavetableFrames::kFrameSize, 0.0f);
    // Last, because `prepared()` asks the resampler: once it is true, both buffers have their
    // size.
    resampler_.prepare();
}

void InputCapture::arm(int32_t slot, bool wholeTable, int32_t frameSize, int32_t startFrame)
{
    if (!prepared() || !validFrameSize(frameSize))
        return;
    slot_ = slot;
    wholeTable_ = wholeTable;
    frameSize_ = frameSize;
    startFrame_ = wholeTable ? 0 : startFrame;
    currentFrame_ = startFrame_;
    // One past the last frame: a single capture at frame 5 ends when `currentFrame_` reaches 6.
    lastFrame_ = wholeTable ? kFrames : startFrame_ + 1;
    position_ = 0;
    // Zero counts as the high side, so a first sample of -0.2 is already the fall.
    previous_ = 0.0f;
    state_ = State::WaitingForFall;
    displayedFrame_.store(currentFrame_, std::memory_order_relaxed);
}

void InputCapture::stop()
{
    currentFrame_ = -1;
    lastFrame_ = startFrame_;
    finish();
}

void InputCapture::finish()
{
    state_ = State::Idle;
    position_ = 0;
    displayedFrame_.store(-1, std::memory_order_relaxed);
}

bool InputCapture::write(WTOscState& table)
{
    if (wholeTable_)
        return table.writeFrames(true, 0, kFrames, WavetableFrames::kFrameSize, frames_.data());
    return table.writeFrames(false, startFrame_, 1, frameSize_, buffer_.data());
}

void InputCapture::process(const float* left, int32_t n, WTOscState* table)
{
    if (state_ == State::Idle || left == nullptr)
        return;
    if (state_ == State::Writing) {
        // Only an earlier hand-over still waiting keeps the frames; any other refusal drops them.
        if (!table || write(*table) || !table->table().hasPendingCapture())
            finish();
        return;
    }
    float previous = previous_;
    for (int32_t s = 0; s < n; ++s) {
        const float x = left[s];
        if (state_ == State::WaitingForFall) {
            if (x <= 0.0f && previous >= 0.0f)
                state_ = State::WaitingForRise;
            previous = x;
            continue;
        }
        if (state_ == State::WaitingForRise) {
            const bool rises = x > 0.0f && previous <= 0.0f;
            previous = x;
            if (!rises)
                continue;
            state_ = State::Recording;
        }
        // `position_` stays put, so the same frame resumes once a table is given again.
        if (!table)
            continue;
        buffer_[size_t(position_)] = x;
        if (++position_ < frameSize_)
            continue;
        position_ = 0;
        if (wholeTable_)
            resampler_.resample(buffer_.data(), frameSize_,
                                frames_.data() + size_t(currentFrame_) * WavetableFrames::kFrameSize,
                                WavetableFrames::kFrameSize);
        if (++currentFrame_ < lastFrame_) {
            displayedFrame_.store(currentFrame_, std::memory_order_relaxed);
            continue;
        }
        // A refused single frame is dropped at once; only a whole table can wait.
        if (write(*table) || !wholeTable_ || !table->table().hasPendingCapture())
            finish();
        else
            state_ = State::Writing;
        return;
    }
    previous_ = previous;
}
