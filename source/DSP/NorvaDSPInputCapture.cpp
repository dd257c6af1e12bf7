// Audio input captured into a wavetable: the editor's "InputCapture" arms or stops the capture,
// the process call of the effect variant feeds it each block's left input.
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/MessageDispatch.h"
#include "source/DSP/NorvaDSP.h"

#include <algorithm>
#include <cmath>

void NorvaDSP::onInputCapture(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t mode = 0, splitLength = 0;
    if (!message.getInt32(msg::kMode, mode) || !message.getInt32(msg::kSplitLen, splitLength)) {
        outcome.ignored = true;
        return;
    }
    if (mode == -1) {
        processMessagesLocked();
        inputCapture_.stop();
        releaseMessageLock();
        return;
    }
    const int32_t slot = mode / 2;
    const bool wholeTable = mode % 2 != 0;
    // Without a length from the editor the frames are recorded at the table's own frame size.
    const int32_t frameSize = splitLength == 0 ? InputCapture::kDefaultFrameSize : splitLength;
    WTOscState* wt = mode >= 0 && slot < OscState::kNumMainSlots ? oscillator(slot).wavetable() : nullptr;
    if (wt == nullptr || !InputCapture::validFrameSize(frameSize)) {
        outcome.ignored = true;
        return;
    }
    // The recording buffers are made here, outside the lock, at the first capture.
    inputCapture_.prepare();
    processMessagesLocked();
    wt->table().prepareCapture();
    const int32_t last = std::max(wt->frameCount() - 1, 0);
    const auto start = int32_t(std::lround(double(last) * wt->param(WTOscState::kParamTablePos).normalized));
    inputCapture_.arm(slot, wholeTable, frameSize, std::clamp(start, 0, last));
    if (splitLength == 0)
        wt->setGuessedFrameSize(frameSize);
    releaseMessageLock();
}

void NorvaDSP::captureInput(int32_t n)
{
    if (!inputCapture_.active())
        return;
    const int32_t slot = inputCapture_.slot();
    WTOscState* table = slot >= 0 && slot < OscState::kNumMainSlots ? oscillator(slot).wavetable() : nullptr;
    inputCapture_.process(inputBuffers_.get(), n, table);
}
