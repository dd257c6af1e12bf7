// The controller's clips of the clip player's twelve slots and of the arpeggiator's twelve
// pattern slots, and the two banks that own them.
#pragma once

#include "source/Controller/Clips/ControllerClipBase.h"

#include "sdk/vst3/funknownimpl.h"
#include "source/Controller/Clips/ClipboardMidiClip.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ControllerMidiClipBank;
class INorvaController;
class MidiFile;
class RecordEvent;
class UndoManager;
class VstMessage;

// A clip of the clip player: 128 rows, 13 slot parameters.
class ControllerMidiClip : public ControllerClipBase
{
public:
    // A clip of no slot that takes the content of a clip read from a MIDI track: of notes with the
    // same key, channel and start only the longest stays, and no note runs into the next of its key.
    explicit ControllerMidiClip(MidiClip& track);
    static constexpr const char* kKindName = "MidiClip";
    using ClipboardCopy = ClipboardMidiClip;
    // Slots 0..11 are the clip player's; the clip of slot 12 takes the processor's recordings.
    static constexpr int32_t kNumSlotClips = 12;
    static constexpr int32_t kRecordingSlot = 12;
    explicit ControllerMidiClip(int32_t slot) : ControllerClipBase(kKindName, 128.0, slot) {}

    const SlotParams& slotParams() const override;
    const char* targetModule() const override { return "ClipPlayer"; }
    // A slot clip first tells the processor to stop the slot at once, whatever plays it.
    void clearClip(bool resetView, bool send) override;
    // The largest Standard MIDI file read.
    static constexpr size_t kMaxMidiFileBytes = size_t(16) << 20;
    // The most notes and events in all (notes count twice) that an import takes: a clip of that
    // many notes loads within a second and can be saved with the sound.
    static constexpr size_t kMaxMidiNotes = 50000;
    static constexpr size_t kMaxMidiEvents = 400000;

    // A Standard MIDI file, every track merged into one clip whose region ends on a whole beat.
    // False, with nothing changed or sent, for data that is not such a file, has no track, is
    // larger than kMaxMidiFileBytes or holds more than the notes or events above; for the last,
    // `refusal` (when given) receives a sentence that says so.
    bool loadMidiData(std::span<const uint8_t> bytes, std::string* refusal = nullptr);
    // As loadMidiData from a file; the clip takes the file's name and path.
    bool loadMidiFile(const std::string& path, std::string* refusal = nullptr);

    // --- recording ------------------------------------------------------------------------------
    // "ClipPlayer" reports: play states, a copy that wants the clip again, recorded events and
    // the end of a lane recorded from a parameter.
    void onMessage(const VstMessage& message) override;
    // One recorded key, expression, controller or lane value, a wrap of the recorded pass, a grown
    // region or the end of the recording, turned into edits of this clip. A record that does not
    // fit (kind, slot, lane, time or value) changes nothing.
    void applyRecordEvent(const RecordEvent& record);
    void recordExpressionPoint(const NoteRef& note, int32_t expression, double time, double value);
    // A macro lane recorded in this pass keeps the points that carry its shape, all selected.
    void finishLaneRecording(int32_t lane);

    // The bank whose clip's lanes a recording into an empty lane starts from (the recording clip's).
    ControllerMidiClipBank* owner = nullptr;
    // Per lane, the point the current pass last wrote; -1 when none.
    std::array<int32_t, kNumAutomationDests> laneRecordCursor = makeCursors();
    // The lane the processor records from a parameter; 141 when none.
    int32_t recordingParamDest = kNumAutomationDests;

private:
    static std::array<int32_t, kNumAutomationDests> makeCursors()
    {
        std::array<int32_t, kNumAutomationDests> cursors{};
        cursors.fill(-1);
        return cursors;
    }
    // The recording's grid step in beats and whether the grid division reads 0.
    double recordGridStep(bool& noDivision) const;
    void recordKey(const RecordEvent& record);
    void recordLaneValue(int32_t lane, int32_t slot, double time, double value, bool fromController);
    void wrapRecordedPass();
    // The clip page's selected clip is this slot.
    bool isEditedClip() const override;
    // With exactly one note selected and no span of time, its name comes first ("C3 1.1.1 - ...").
    std::string getTimeSelectionText() override;
    // The piano roll shows the macro lanes of this clip (not while one macro is focused, when
    // asked for editing).
    bool isMacroAutomationShown(bool forEditing) const override;
    PageParams pageParams() const override;

public:
    // The vertical view (first row, row count) the piano roll keeps while it shows the lanes;
    // (-1, -1) when nothing is kept.
    std::array<double, 2> savedRowView{-1.0, -1.0};
};

// An arp pattern: 50 rows, 41 slot parameters, "Pattern 1" etc. while unnamed.
class ControllerArpClip : public ControllerClipBase
{
public:
    static constexpr const char* kKindName = "ArpClip";
    using ClipboardCopy = ClipboardArpClip;
    static constexpr int32_t kParamShape = 0;
    static constexpr int32_t kShapePattern = 0;
    // The row whose steps strum the chord steps they cover; their value is the strum.
    static constexpr int32_t kStrumRow = -26;
    // The row whose steps set the velocity of the steps they cover.
    static constexpr int32_t kVelocityRow = -25;
    explicit ControllerArpClip(int32_t slot);
    // The arpeggiator's active pattern is this slot.
    bool isEditedClip() const override;
    // The base's copy, marked as arp steps (which a MIDI clip does not paste).
    void captureSelection(ClipEditClipboard& clipboard) override;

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

    // A velocity-row step takes only its velocity, a strum-row step its velocity and velocity
    // randomness; other steps any attribute.
    bool setNoteAttribute(int64_t noteIndex, int32_t attribute, double value) override;
    // A new step: velocity 0.5, octave 0.
    double defaultNoteAttribute(int32_t attribute) const override;
    // Pitch bend and transpose, and the modulation wheel and macro lanes the slot marks bipolar.
    bool isBipolarLane(int32_t lane) const override;
    // A pattern folds to the rows it uses, never to a key.
    void setNoteFoldMode(NoteFoldMode mode) override;

protected:
    PageParams pageParams() const override;
};

// Twelve slot clips with the bank's name, file and modified flag, loaded from a bank file or from
// lists of single files; each load is one undo step whose undo gives every slot it covered back.
// The kind of bank says which files it takes and how they read.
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
    // Sets the modified flag, announcing 4 when it changes.
    void setModifiedFlag(bool modified);

    // What an undo keeps of a slot: the clip's file when its content is that file, and always a
    // full copy (used when the file no longer reads).
    struct SlotSnapshot
    {
        std::string path;
        std::shared_ptr<const ClipboardClipBase> copy;
    };
    SlotSnapshot snapshot(int32_t slot) const;
    void restore(int32_t slot, const SlotSnapshot& snapshot);

    // A bank file of the kind into all twelve slots, or its alert and nothing changed.
    void loadClipsFromBank(const std::string& path, UndoManager& undo, INorvaController& controller);
    // The files into the slots from `startSlot` on (a path of another kind keeps its slot's clip);
    // a file that fails gets its alert, the others still load.
    void loadClips(std::vector<std::string> paths, int32_t startSlot, UndoManager& undo,
                   INorvaController& controller);
    // The files of a drop this bank takes, in consecutive slots from `startSlot`; how many.
    int32_t loadDroppedFiles(const std::vector<std::string>& paths, int32_t startSlot, UndoManager& undo,
                             INorvaController& controller);

    // The slots' clipboard: whole copies of the clips last copied from the strip, in order.
    std::vector<std::shared_ptr<const ClipboardClipBase>> slotClipboard;

protected:
    // Name, file and flag as they were before a load (5).
    void restoreFileState(const std::string& name, const std::string& path, bool modified);

    // --- what the kind of bank decides ------------------------------------------------------------
    virtual const char* bankFileType() const = 0;
    virtual const char* bankAlertTitle() const = 0;
    // Whether a single file of the path's kind loads into a slot.
    virtual bool takesFile(const std::string& path) const = 0;
    // Reads a file of a list into the clip, alerting when it does not load.
    virtual void loadListedFile(Clip& target, const std::string& path, INorvaController& controller) = 0;
    // Reads a snapshot's file again, silently; false when it did not load.
    virtual bool rereadFile(Clip& target, const std::string& path) = 0;
    // Whether a load of single files ends a running clip recording first.
    virtual bool listLoadStopsRecording() const = 0;

private:
    std::array<vst3::IPtr<Clip>, kNumSlots> clips_;
    std::string name_;
    std::string filePath_;
    bool modified_ = false;
};

extern template class ControllerClipBank<ControllerMidiClip>;
extern template class ControllerClipBank<ControllerArpClip>;

// The clip player's twelve slot clips: clip files ("VellClip") and Standard MIDI files.
class ControllerMidiClipBank : public ControllerClipBank<ControllerMidiClip>
{
public:
    // "mid", "MID", "midi" ...; "VellClip" and longer extensions that begin with it.
    static bool isMidiPath(const std::string& path);
    static bool isClipPath(const std::string& path);

protected:
    const char* bankFileType() const override;
    const char* bankAlertTitle() const override;
    bool takesFile(const std::string& path) const override;
    void loadListedFile(ControllerMidiClip& target, const std::string& path,
                        INorvaController& controller) override;
    bool rereadFile(ControllerMidiClip& target, const std::string& path) override;
    bool listLoadStopsRecording() const override { return true; }
};

// The arpeggiator's twelve pattern clips: arp files ("VellArp") only.
class ControllerArpClipBank : public ControllerClipBank<ControllerArpClip>
{
public:
    // "VellArp" and longer extensions that begin with it.
    static bool isArpPath(const std::string& path);

protected:
    const char* bankFileType() const override;
    const char* bankAlertTitle() const override;
    bool takesFile(const std::string& path) const override { return isArpPath(path); }
    void loadListedFile(ControllerArpClip& target, const std::string& path,
                        INorvaController& controller) override;
    bool rereadFile(ControllerArpClip& target, const std::string& path) override;
    bool listLoadStopsRecording() const override { return false; }
};
