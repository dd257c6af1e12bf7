// The last MIDI processor: transposes note-ons and snaps them to a key and scale, sends each
// note-off with the pitch its note-on left with, and can learn which notes are played.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/MidiProcessors/MidiProcessor.h"
#include "source/DSP/Realtime/PointerSwapArray.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vst3 {
class ComponentBase;
class ParameterContainer;
}  // namespace vst3

class PitchQuantizer : public VellModule, public MidiProcessor
{
public:
    enum Param : int32_t
    {
        kParamKey = 0,
        kParamScale = 1,
    };
    // Pitch class codes: 0 or less keep, 1 drop, 2 move down, 3 or more move up.
    static constexpr int32_t kDrop = 1;
    static constexpr int32_t kDown = 2;
    static constexpr int32_t kUp = 3;
    static constexpr size_t kRecordCapacity = 65536;

    // A note-on that left with a pitch: its channel, its pitch before transposition, the pitch
    // it left with and its note id.
    struct QuantizedNote
    {
        int16_t channel;
        int16_t incomingPitch;
        int16_t outputPitch;
        int32_t noteId;
    };

    PitchQuantizer(TransportState* transport, EventPool* pool);

    // The controller's "Key" and "Scale" list parameters (the scale names from the scale table).
    static void createParams(int32_t instance, vst3::ParameterContainer* hostParams,
                             vst3::ParameterContainer* privateParams);

    // Key or Scale changes take the key and the codes of the scale-table entry.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;
    // Parameters to defaults; unless locked and not forced, no snapping; learning off and the
    // learned notes cleared.
    void resetToDefaults(uint8_t writer) override;
    // The parameters, then "scale" (the selected entry's 12 codes) and "scaleName".
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // A stored "scale" wins over the table (unless locked); learning ends.
    bool fromJson(const nlohmann::json& parent) override;
    // Key below 0: every code 0 (nothing snapped); else code i for pitch class key + i.
    void setScale(int32_t key, const std::array<int32_t, 12>& codes);

    void beginBlock(IEventReceiver* output) override;
    void resetState() override;
    bool processEvents(vst3::Event& event) override;

    // Message thread: learning on, or off with the learned notes sent to `sender`'s peer as
    // "PitchQuantizer" "LearnNotes" when `assign` is set and a note was learned.
    void setLearning(bool learning, bool assign, vst3::ComponentBase* sender);

    // The pitch a note-on of `pitch` leaves with after transposition, or -1 when dropped.
    int32_t quantize(int32_t pitch) const;
    const std::vector<QuantizedNote>& quantizedNotes() const { return quantizedNotes_; }
    // Note-ons dropped because the record list was full.
    uint64_t droppedNoteOns() const { return droppedNoteOns_; }

    std::array<int32_t, 12> pitchClassCodes{};
    int32_t transpose = 0;
    std::atomic<bool> learning{false};
    std::atomic<bool> clearLearnRequest{false};
    PointerSwapArray<bool, 128> learnNotes;

private:
    int32_t code(int32_t note) const { return pitchClassCodes[static_cast<size_t>(note % 12)]; }
    void emptyLearnedNotes();
    bool noteOff(vst3::Event& event);

    std::vector<QuantizedNote> quantizedNotes_;
    uint64_t droppedNoteOns_ = 0;
};
