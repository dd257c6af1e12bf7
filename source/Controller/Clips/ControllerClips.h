// The controller's clips of the clip player's twelve slots and of the arpeggiator's twelve
// pattern slots, and the two banks that own them.
#pragma once

#include "source/Controller/Clips/ControllerClipBase.h"

#include "sdk/vst3/funknownimpl.h"

#include <array>
#include <string>

// A clip of the clip player: 128 rows, 13 slot parameters.
class ControllerMidiClip : public ControllerClipBase
{
public:
    static constexpr const char* kKindName = "MidiClip";
    // Slots 0..11 are the clip player's; the clip of slot 12 takes the processor's recordings.
    static constexpr int32_t kNumSlotClips = 12;
    static constexpr int32_t kRecordingSlot = 12;
    explicit ControllerMidiClip(int32_t slot) : ControllerClipBase(kKindName, 128.0, slot) {}

    const SlotParams& slotParams() const override;
    const char* targetModule() const override { return "ClipPlayer"; }
    // A slot clip first tells the processor to stop the slot at once, whatever plays it.
    void clearClip(bool resetView, bool send) override;
};

// An arp pattern: 50 rows, 41 slot parameters, "Pattern 1" etc. while unnamed.
class ControllerArpClip : public ControllerClipBase
{
public:
    static constexpr const char* kKindName = "ArpClip";
    static constexpr int32_t kParamShape = 0;
    static constexpr int32_t kShapePattern = 0;
    // The row whose steps strum the chord steps they cover; their value is the strum.
    static constexpr int32_t kStrumRow = -26;
    explicit ControllerArpClip(int32_t slot);

    const SlotParams& slotParams() const override;
    const char* targetModule() const override { return "Arp"; }
    double defaultGridYOffset() const override { return 22.0; }
    double defaultGridHeight() const override { return 11.0; }
    std::string displayName() const override;
    // The slot number for a clip that plays a shape (or has no name), else its name.
    std::string shortName() const override;
    // The slot's shape, rounded and held within 0 ("Pattern") .. 19; 1 ("Up") without a controller.
    int32_t getShape() const;
    // Slot parameter `index` (0..40) as the arpeggiator plays it: its normalised value shifted by
    // the arpeggiator's parameter `modifier` (with its live modulation; 0.5 shifts nothing),
    // clamped and mapped to its plain range. The parameter's default without a controller.
    double getEffectiveParamValue(int32_t index, int32_t modifier) const;
    // The integer value of a strum-row step (note index in the note list): applied, announced
    // (code 5) and sent to the processor's copy. False, with nothing changed, for another note, an
    // index outside the list or the value it already holds.
    bool setSpecialStepValue(int64_t noteIndex, int32_t value);
    // Reads this slot's member of an arp or arp bank file: content and view, and the slot
    // parameters the member names over the defaults; the processor's copy takes the clip and
    // those values (they come back from the processor). False when the member had no clip to read.
    bool loadFromJson(const nlohmann::json& document);
};

// Twelve slot clips with the bank's name, file and modified flag.
template <class Clip>
class ControllerClipBank : public vst3::FObject
{
public:
    static constexpr int32_t kNumSlots = 12;
    enum ChangeCode : int32_t
    {
        kModifiedChanged = 4,
        kFilePathChanged = 5,
    };

    ControllerClipBank()
    {
        for (int32_t i = 0; i < kNumSlots; ++i)
            clips_[size_t(i)] = vst3::IPtr<Clip>::adopt(new Clip(i));
    }

    // Null outside 0..11.
    Clip* clip(int32_t slot) const
    {
        return slot >= 0 && slot < kNumSlots ? clips_[size_t(slot)].get() : nullptr;
    }
    const std::string& name() const { return name_; }
    const std::string& filePath() const { return filePath_; }
    bool isModified() const { return modified_; }
    // The bank's file: the name follows its file name; code 5.
    void setFilePath(const std::string& path, bool modified);
    // The bank as a document names it: no file, not modified; code 5.
    void takeDocumentName(const std::string& name);

private:
    std::array<vst3::IPtr<Clip>, kNumSlots> clips_;
    std::string name_;
    std::string filePath_;
    bool modified_ = false;
};

using ControllerMidiClipBank = ControllerClipBank<ControllerMidiClip>;
using ControllerArpClipBank = ControllerClipBank<ControllerArpClip>;

extern template class ControllerClipBank<ControllerMidiClip>;
extern template class ControllerClipBank<ControllerArpClip>;
