// Messages that set engine-wide values at once: MPE, the pitch quantizer's learning, which meters
// the engine computes, and the output clip indicator.
#include "source/DSP/NorvaDSP.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"

namespace {

// Checks the attributes of each message and passes the accepted values straight to the engine's
// setters, without a queue. Missing or out-of-range values leave the current setting as it is.
constexpr int32_t kMaxMPEBendRange = 96;
constexpr int32_t kNumMPEConfigs = 4;

}  // namespace

void NorvaDSP::onMPE(const VstMessage& message, MessageOutcome&)
{
    // Reused for three independent attributes, so a message may carry any subset of them.
    int32_t value = 0;
    if (message.getInt32(msg::kMPEEnabled, value))
        setMPEEnabled(value != 0);
    if (message.getInt32(msg::kMPEBendRange, value) && value >= 0 && value <= kMaxMPEBendRange)
        setMPEPitchBendRange(value);
    // Choosing the active configuration again switches it off.
    if (message.getInt32(msg::kMPEConfig, value) && value >= 0 && value < kNumMPEConfigs)
        mpeConfig_.store(value == mpeConfig_.load() ? 0 : value);
}

void NorvaDSP::onPitchQuantizer(const VstMessage& message, MessageOutcome& outcome)
{
    int64_t learning = 0;
    int64_t assign = 0;
    // Both attributes are required; one alone changes nothing.
    if (!message.getInt(msg::kLearning, learning) || !message.getInt(msg::kAssign, assign)) {
        outcome.ignored = true;
        return;
    }
    pitchQuantizer_->setLearning(static_cast<int32_t>(learning) != 0, static_cast<int32_t>(assign) != 0,
                                 this);
}

void NorvaDSP::onMeteringFlags(const VstMessage& message, MessageOutcome& outcome)
{
    int64_t flags = 0;
    if (message.getInt(msg::kValue, flags))
        setMeterFlags(static_cast<uint8_t>(flags));
    else
        outcome.ignored = true;
}

void NorvaDSP::onMasterOpClip(const VstMessage&, MessageOutcome&)
{
    clearClipIndicator();
}

void NorvaDSP::onResetCompClip(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t id = -1;
    // The id packs the rack in its hundreds and the module in the remainder: 103 is rack 1, module
    // 3. The sign needs its own test, because -5 / 100 is 0 and would pass as rack 0.
    if (!message.getInt32(msg::kModuleID, id) || id < 0 || id / 100 >= kNumRacks) {
        outcome.ignored = true;
        return;
    }
    racks_[static_cast<size_t>(id / 100)]->resetCompressorState(id % 100);
}
