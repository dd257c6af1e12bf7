// The tuning of the processor: 12-tone equal temperament, a tuning file, or the microtuning
// client; loading, clearing and resetting it, and the name and map size the editor shows.
#include "source/DSP/NorvaDSP.h"

#include "platform/MtsEsp.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Parameters/Definitions/GlobalParams.h"

#include "sdk/vst3/stringconvert.h"

#include <cstring>
#include <memory>

using namespace vst3;

namespace {

// Keeps the note tuning of the processor and what is shown of it. A new table comes from a file,
// from saved bytes or from the default, and each change of tuning_ is followed by
// applyTuningTable(), so that noteFrequencies_ stays in step. Non-empty tuningData_ marks a file
// tuning and keeps the microtuning client's name off the display. loadTuning() and the clear
// message take the message lock around their change; clearTuning(), resetTuning() and
// restoreTuning() take none themselves.
constexpr size_t kTuningNameBytes = 47;
constexpr const char* kNoTuning = "(none)";
constexpr const char* kEqualTemperamentName = "12-TET";

}  // namespace

void NorvaDSP::applyTuningTable()
{
    for (int32_t note = 0; note < 128; ++note)
        noteFrequencies_[static_cast<size_t>(note)] = tuning_.frequency(note);
}

// The fields are handled independently and in this order, so a message with both a path and a
// clear ends on the default tuning.
void NorvaDSP::onTuning(const VstMessage& message, MessageOutcome&)
{
    std::string path;
    if (message.getString(msg::kFilePath, path) && !path.empty())
        loadTuning(path);
    int64_t clear = 0;
    if (message.getInt(msg::kClearTuning, clear)) {
        processMessagesLocked();
        clearTuning();
        releaseMessageLock();
    }
    int64_t lock = 0;
    if (message.getInt(msg::kLockTuning, lock))
        setTuningLocked(lock != 0);
}

bool NorvaDSP::loadTuning(const std::string& path)
{
    // Read and parsed before the engine is held: only the swap waits for the audio thread.
    auto scratch = std::make_unique<TuningTable>();
    std::string bytes;
    // A file that fails to load leaves the current tuning, its bytes and its name untouched, since
    // only the scratch table was written.
    if (!openTunFile(*scratch, path, bytes)) {
        postAlert("Unable to Load Tuning File", "%s", scratch->errorText.data());
        return false;
    }
    std::string name = getFileName(path, true);
    name.resize(utf8CutLength(name, kTuningNameBytes));
    processMessagesLocked();
    tuning_ = *scratch;
    applyTuningTable();
    tuningData_ = std::move(bytes);
    tuningName_ = std::move(name);
    releaseMessageLock();
    return true;
}

void NorvaDSP::clearTuning()
{
    tuningData_.clear();
    defaultTuningTable(tuning_);
    applyTuningTable();
    tuningName_ = kNoTuning;
}

void NorvaDSP::resetTuning()
{
    // Without file bytes there is nothing to reset, and a locked tuning outlives the reset.
    if (tuningData_.empty() || tuningLocked_)
        return;
    tuningData_.clear();
    setParamNormalized(kParamGlobalTuning, param(kParamGlobalTuning).spec.defaultNormalized, 0);
    defaultTuningTable(tuning_);
    applyTuningTable();
    tuningName_ = kNoTuning;
}

bool NorvaDSP::restoreTuning(std::string_view bytes, const std::string& name)
{
    auto scratch = std::make_unique<TuningTable>();
    // Unlike loadTuning(), a failed parse here drops the earlier tuning and falls back to the
    // default one.
    if (!parseTunFile(*scratch, bytes)) {
        clearTuning();
        return false;
    }
    tuning_ = *scratch;
    applyTuningTable();
    tuningData_.assign(bytes);
    tuningName_ = name.substr(0, utf8CutLength(name, kTuningNameBytes));
    return true;
}

void NorvaDSP::updateTuningDisplay()
{
    int32_t mapSize = 12;
    if (tuningData_.empty() && param(kParamEnableMTSESP).plain >= 0.5) {
        const char* scale = mtsClient_->scaleName();
        // The prefix stays null when there is no master and the scale is named "12-TET"; the
        // stored tuning name is then shown with a map size of 12.
        const char* prefix = mtsClient_->hasMaster()                          ? "MTS-ESP: "
                             : std::strcmp(scale, kEqualTemperamentName) != 0 ? "MTS SysEx: "
                                                                              : nullptr;
        if (prefix) {
            copyToField(std::string(prefix) + scale, shared_.tuningName, sizeof shared_.tuningName);
            // A negative map size from the client counts as 12.
            mapSize = mtsClient_->mapSize() < 0 ? 12 : mtsClient_->mapSize();
            if (mapSize != tuningMapSize_) {
                tuningMapSize_ = mapSize;
                OutgoingMessage(this, "TuningMapSizeChanged").send();
            }
            return;
        }
    }
    copyToField(tuningName_, shared_.tuningName, sizeof shared_.tuningName);
    if (mapSize != tuningMapSize_) {
        tuningMapSize_ = mapSize;
        OutgoingMessage(this, "TuningMapSizeChanged").send();
    }
}

void NorvaDSP::applyTuningSysEx()
{
    // Empty entries are skipped, and the list is emptied afterwards so that no event is parsed
    // twice.
    for (size_t i = 0; i < tuningSysEx_.size(); ++i)
        if (const PoolEvent* node = tuningSysEx_[i].get())
            mtsClient_->parseMidiData(node->event.data.bytes, node->event.data.size);
    tuningSysEx_.clear();
}
