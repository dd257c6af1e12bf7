// The arpeggiator: a MIDI processor and module with twelve arp clip slots.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/MidiProcessors/ArpNote.h"
#include "source/DSP/MidiProcessors/ArpOrder.h"
#include "source/DSP/MidiProcessors/ArpPatternPlayer.h"
#include "source/DSP/MidiProcessors/ArpStepEngine.h"
#include "source/DSP/MidiProcessors/ClipSlotJson.h"
#include "source/DSP/MidiProcessors/MidiProcessor.h"
#include "source/DSP/MidiProcessors/NoteExpressionLink.h"
#include "source/DSP/Modulation/ExpressionSmoother.h"
#include "source/DSP/Realtime/TripleBuffer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <span>

class Arp;
class ClipPlayer;
class MidiClip;
class ModMatrix;
struct ClipLoadData;
struct ClipEditAction;

namespace vst3 {
class ComponentBase;
}

// The settings of one arp clip slot and the pattern clip it plays.
class ArpClipModule : public VellModule
{
public:
    static constexpr int32_t kParamShape = 0;
    static constexpr int32_t kParamOffset = 1;
    static constexpr int32_t kParamRepeats = 2;
    static constexpr int32_t kParamGate = 3;
    static constexpr int32_t kParamLaunchRetrig = 4;
    static constexpr int32_t kParamNoteRetrig = 5;
    static constexpr int32_t kParamFirstNoteRetrig = 6;
    static constexpr int32_t kParamBeatRetrig = 7;
    static constexpr int32_t kParamRetrigRate = 8;
    static constexpr int32_t kParamLatch = 9;
    static constexpr int32_t kParamTransposeShift = 10;
    static constexpr int32_t kParamTransposeRange = 11;
    static constexpr int32_t kParamTransposeShape = 12;
    static constexpr int32_t kParamVeloEnabled = 13;
    static constexpr int32_t kParamVeloRetrig = 14;
    static constexpr int32_t kParamVeloDecay = 15;
    static constexpr int32_t kParamVeloTarget = 16;
    static constexpr int32_t kParamPlaybackMode = 17;
    static constexpr int32_t kParamPlaybackModeTime = 18;
    static constexpr int32_t kParamStepAction = 19;
    static constexpr int32_t kParamRangeWrapMode = 20;
    static constexpr int32_t kParamWrapTranspose = 21;
    static constexpr int32_t kParamWrapRange = 22;
    static constexpr int32_t kParamWrapPhantomNote = 23;
    static constexpr int32_t kParamTranspose = 24;
    static constexpr int32_t kParamRate = 25;
    static constexpr int32_t kParamBeatSync = 26;
    static constexpr int32_t kParamDotted = 27;
    static constexpr int32_t kParamTriplets = 28;
    static constexpr int32_t kParamThru = 29;
    static constexpr int32_t kParamChance = 30;
    static constexpr int32_t kParamChancePre = 31;
    static constexpr int32_t kParamModWheelBipolar = 32;
    static constexpr int32_t kParamMacro1Bipolar = 33;
    static constexpr int32_t kParamMacro8Bipolar = 40;
    static constexpr int32_t kPlaybackStatic = 8;

    explicit ArpClipModule(int32_t slot);

    // The arpeggiator follows every change of a setting.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;

    bool isOn(int32_t index) const { return param(index).plain >= 0.5; }
    // The shape, rounded and held within Pattern..Rand Once.
    int32_t shape() const;
    int32_t transposeShape() const;
    int32_t playbackMode() const;
    // A pattern that plays once at its launch and holds.
    bool isStaticPattern() const { return shape() == kArpPattern && playbackMode() == kPlaybackStatic; }
    // The normalised value of a setting as played: shifted by its partner among the arpeggiator's
    // bipolar modifiers (when it has one) and clamped to 0..1.
    double effectiveNormalized(int32_t index) const;
    // That value in the setting's own range.
    double effectivePlain(int32_t index) const;
    // The same, truncated toward zero.
    int32_t effectiveInt(int32_t index) const { return static_cast<int32_t>(effectivePlain(index)); }
    int32_t effectiveOffset() const { return effectiveInt(kParamOffset); }
    int32_t effectiveTransposeShift() const { return effectiveInt(kParamTransposeShift); }
    int32_t effectiveTranspose() const { return effectiveInt(kParamTranspose); }
    int32_t effectiveRange() const { return std::clamp(effectiveInt(kParamTransposeRange), 0, 8); }
    // The retrigger length in bars (whole notes).
    double effectiveRetrigRate() const;
    // The synced rate: clip beats (or steps) per song beat.
    double effectiveRate() const;

    Arp* arp = nullptr;
    std::shared_ptr<MidiClip> clip;
    // Written by the audio thread: 0 idle, 1 queued, 2 playing.
    std::atomic<int32_t> playState{0};
    // The state the controller was last told of (message thread).
    int32_t sentPlayState = 0;
};

// The arpeggiator module parameter that shifts an arp clip slot parameter (ids), or -1.
int32_t arpClipParamToArpParam(int32_t id);
// The arp clip slot parameter index that an arpeggiator module parameter (id) shifts, or -1.
int32_t arpParamToArpClipParam(int32_t id);
// The same pairing by indexes: the modifier (1..14) of a slot setting, or -1.
int32_t arpModifierOf(int32_t clipIndex);

class Arp : public VellModule,
            public MidiProcessor,
            public NoteExpressionSource,
            public NoteExpressionDest,
            private ArpStepHost
{
public:
    static constexpr int32_t kNumClips = 12;
    static_assert(kNumClips == StagedClips::kNumSlots);
    static constexpr int32_t kParamEnabled = 0;
    static constexpr int32_t kParamRateModifier = 1;
    static constexpr int32_t kParamRange = 3;
    static constexpr int32_t kParamRetrigRateModifier = 8;
    static constexpr int32_t kParamActiveClipID = 15;
    static constexpr int32_t kParamLaunchQuantize = 16;
    static constexpr int32_t kParamTrigOctave = 17;
    static constexpr int32_t kParamKeyZoneMin = 18;
    static constexpr int32_t kParamKeyZoneMax = 19;
    static constexpr int32_t kParamKeyZoneFold = 20;
    static constexpr int32_t kParamVelocityZoneMin = 21;
    static constexpr int32_t kParamVelocityZoneMax = 22;
    static constexpr int32_t kMaxThruNotes = 128;
    static constexpr double kNoLaunch = -1e300;
    // Thirty-two held notes with five expressions each.
    static constexpr int32_t kMaxExpressionSmoothers = 160;
    static constexpr int32_t kMaxHeldNotes = 32;
    // Retrigger kinds of the "Retrig" message.
    static constexpr int32_t kRetrigBeat = 1;
    static constexpr int32_t kRetrigNote = 2;

    using HeldNotes = std::array<int32_t, kMaxHeldNotes>;

    // A running expression glide of a held note: the note's slot `index` moves to its target.
    struct ExpressionSmootherEntry
    {
        ArpNote* note = nullptr;
        int32_t index = 0;
    };

    Arp(TransportState* transport, EventPool* pool, ModMatrix* automationTarget);

    // Parameters and every clip slot to defaults.
    void resetToDefaults(uint8_t writer) override;

    // The arpeggiator's object, then each clip slot's object with its "clip".
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Reads the parameters and, unless locked, the slots and their clips. Without an object of its
    // own (and not locked) the arpeggiator and every slot return to their defaults with empty
    // clips.
    bool fromJson(const nlohmann::json& parent) override;
    // The clips the next fromJson() takes instead of reading them; the clips they replace are
    // left in `staged`, to be freed by its owner. Null reads them from the document again.
    void useStagedClips(StagedClips* staged) { staged_ = staged; }

    ArpClipModule& clip(int32_t slot) { return *clips_[static_cast<size_t>(slot)]; }
    bool takeActiveClipChanged() { return activeClipChanged_.exchange(0) != 0; }
    // Audio thread ("ClipLoadData"): `clip` goes into the record's slot (0..11) and leaves
    // holding the clip it replaced, which its owner frees off the audio thread; with the apply
    // flag the slot takes the record's 41 parameter values. False, with nothing changed, for
    // another slot or no clip.
    bool loadClipData(const ClipLoadData& data, std::shared_ptr<MidiClip>& clip);

    // Audio thread: the held notes' pitches for the editor, -1 past the last one (at most 32).
    void publishHeldNotes(std::span<const int32_t> pitches);
    // Message thread, from the poll: one "Arp" message for each slot whose play state changed,
    // each beat and note retrigger, newly published held notes and a moved current step.
    void sendStateToController(vst3::ComponentBase* processor);

    // Glides the note's own value of expression `index` from where it stands to `target`; a glide
    // of that value already running only takes the new target. False when the list is full.
    bool smoothExpression(ArpNote& note, int32_t index, double target, double baseCoefficient);
    // One step of every running expression glide; a settled one leaves its note at its exact
    // target and leaves the list, the others keep their order. Answers how many left.
    int32_t stepExpressionSmoothers();
    int32_t expressionSmootherCount() const { return expressionSmootherCount_; }
    // The glides of a note that is gone.
    void dropExpressionSmoothers(ArpNote& note);

    // The arpeggiator's own settings: on and off, the active slot and its launch, the range.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;
    // A setting of a slot changed (the slot's own parameter path calls it).
    void applyClipParameter(int32_t slot, int32_t index, bool changed);
    // The sustain pedal while the arpeggiator is on: Latch of every slot follows it.
    void setSustain(bool down);
    // Playback back to its start: held notes, sounding notes, launches and retriggers.
    void resetPlayback();
    // Audio thread ("ClipEditAction" for an arp clip): the edit goes into the slot's clip; the
    // pattern player follows edits of the active clip. A refused edit asks the editor to resend.
    void onClipEdit(ClipEditAction& action);
    // Slots whose clip the editor must send again (bit per slot), taken by the poll.
    std::atomic<uint32_t> resendClips{0};
    // Seeds the shuffles of "Rand Once" (by default seeded from the clock at each shuffle).
    void seedOnceOrder(uint32_t seed)
    {
        onceSeed_ = seed;
        onceSeeded_ = true;
    }

    // Notes on the trigger keys select slots and are the arpeggiator's.
    bool isTriggerKeyEvent(const vst3::Event& event) override;
    // Takes held notes, their expressions and the MPE channel controllers; false lets the event
    // pass on.
    bool processEvents(vst3::Event& event) override;
    void beginBlock(IEventReceiver* output) override;
    void endBlock(IEventReceiver* output) override;
    // Forgets the held notes and their glides with every other note in flight.
    void resetState() override;
    void transportStarted(bool relocated) override;
    void transportStopped() override;
    void transportJumped(bool relocated) override;
    // A new tempo (both at least 1 beat per minute): running notes keep their length in time, and
    // the pattern's play head re-locks to the song or, free-running, goes on from where it stands.
    void tempoChanged(double oldTempo, double newTempo);
    void setMpeEnabled(bool enabled) override;
    // One sample: thru notes, expression glides, retriggers and launches, the held notes' events
    // and the step engine.
    void runAtSample(IEventReceiver* output, int32_t position) override;

    int32_t heldNoteCount() const { return heldCount_; }
    const ArpNote& heldNote(int32_t index) const { return *held_[static_cast<size_t>(index)]; }
    int32_t activeIndex() const { return activeIndex_; }
    bool patternFinished() const { return patternFinished_; }
    // A voice that starts a note of this id subscribes to its expressions. A step note gives its
    // held note's current values (left as they are when the held note ended); a pattern note its
    // clip note's lists applied to its held note's values, and later sends the voice each change.
    // The thru copy of a held note that the clip player made gives the held note's live values:
    // the arpeggiator stays the clip player's one follower of that note and passes each change on
    // to the copy's voice, as it does to the voices of the step notes. False for no such note.
    bool getNoteExpressionValues(int32_t noteId, int32_t receiverIndex, Values* values,
                                 NoteExpressionDest* receiver) override;
    void voiceEnded(int32_t noteId) override;
    // The voice of that receiver index starts another note or ends.
    void detachReceiver(const NoteExpressionDest* receiver, int32_t receiverIndex);
    // The clip player's values of a note it made that a held note plays (by `ArpNote` index).
    void setNoteExpression(int32_t receiverIndex, int32_t expression, double value) override;
    // The "Arp Enable" switch, as the audio thread last read it.
    bool isEnabled() const { return enabled_; }
    const ArpStepEngine& stepEngine() const { return stepEngine_; }
    const ArpPatternPlayer& patternPlayer() const { return player_; }
    int32_t thruNoteCount() const { return thruCount_; }
    int32_t transposeIndex() const override { return transpose_.index; }

    ClipPlayer* clipPlayer = nullptr;
    ModMatrix* automation;
    bool retriggerRequest = false;
    // The controller values the arpeggiator reads: the pitch bend (rests at 0.5), the mod wheel,
    // and the sustain pedal while the arpeggiator is on.
    double pitchBend = 0.5;
    double modWheel = 0.0;
    bool sustain = false;
    // Set by the audio thread, taken by the poll.
    std::atomic<uint8_t> beatRetrigged{0};
    std::atomic<uint8_t> noteRetrigged{0};
    // The step the step engine plays, -1 for none (audio thread).
    std::atomic<int32_t> currentStep{-1};

private:
    friend class ArpPatternPlayer;

    // The own work of the processor: expression glides running; held notes, sounding notes,
    // thru notes or a launch waiting.
    static constexpr uint32_t kExpressionGlides = 1;
    static constexpr uint32_t kPlaying = 2;
    static constexpr float kReleaseVelocity = 64.0f / 127.0f;

    // A note passed through unarpeggiated (Thru): 0 not yet passed on, 1 passed on, 2 to end.
    struct ThruNote
    {
        vst3::Event event{};
        int32_t key = 0;
        int32_t state = 0;
        // The voice that follows the copy of a note another processor made, and its index there.
        NoteExpressionDest* receiver = nullptr;
        int32_t receiverIndex = -1;
    };
    // The last MPE controllers of a channel.
    struct ChannelExpression
    {
        double pitchBend = 0.5;
        double x = 0.5;
        double y = 0.5;
        double z = 0.0;
        int32_t pressureHigh = -1;
        int32_t pressureLow = -1;
    };

    // ArpStepHost.
    const ArpStepSettings& stepSettings() override;
    bool canSend() const override { return output_ != nullptr; }
    void sendNoteOn(int16_t channel, int16_t pitch, float velocity, int32_t noteId) override;
    void sendNoteOff(int16_t channel, int16_t pitch, float velocity, int32_t noteId) override;
    void sendExpression(int32_t index, int16_t channel, int16_t pitch, int32_t noteId, double value,
                        bool outputOnly) override;
    int32_t allocateNoteId() override;
    // A pattern note's note-on or note-off at a sample of this block (or a later one); counted
    // among the sounding notes.
    void sendPatternNote(bool on, int32_t pitch, float velocity, int32_t noteId, int32_t sample, double ppq);
    // A pattern lane's value to the MIDI output: the pitch bend and the mod wheel (added to their
    // inputs), marked output-only; other lanes send nothing.
    void sendLaneValue(int32_t lane, double value);
    // A held note's expression change, to the notes the step engine and the pattern made from it.
    void passHeldExpression(const ArpNote* note, int32_t index, double value, bool outputOnly);
    // A held note that the clip player made follows (or stops following) that note's expressions.
    void followLiveNote(ArpNote& note, bool follow);
    // The automation values' bipolar flags from the active clip, and every value to its rest.
    void resetAutomation();
    int32_t transposeStep() const override { return transpose_.step; }
    void setTransposeStep(int32_t step) override;
    bool sendsExpressions() const override { return sendsToMidiOutput && !mpeEnabled(); }

    ArpClipModule& activeClip() { return clip(activeIndex_); }
    int32_t activeShape() { return activeClip().shape(); }
    void updateSettings();
    void updateOwnWork();
    void updateTransposeCycle();
    uint32_t nextOnceSeed();

    // Held notes.
    bool noteOn(vst3::Event& event);
    bool noteOff(vst3::Event& event);
    bool expressionEvent(vst3::Event& event);
    bool controllerEvent(vst3::Event& event);
    // A pitch bend or mod wheel another processor made: the arpeggiator's input, and with the MIDI
    // output on, the output hears it with the pattern's lane added instead.
    void generatedControllerEvent(vst3::Event& event);
    int32_t mapKey(int32_t pitch, int32_t velocity7) const;
    int32_t triggerSlot(const vst3::Event& event, int32_t pitch) const;
    void releaseHeldNote(int32_t position);
    void clearHeldNotes();
    void afterHeldNotesChanged();
    void publishHeld();
    void storeHeldNoteExpression(ArpNote& note, int32_t index, double value);
    void applyChannelExpression(ArpNote& note, int32_t index, double value);
    ArpNote* heldNoteWithId(int32_t noteId);

    // Thru.
    bool thruNoteOn(vst3::Event& event, int32_t mapped);
    bool thruNoteOff(vst3::Event& event, int32_t mapped);
    // The voice of a thru copy of a live held note follows it.
    bool followThruNote(int32_t noteId, int32_t receiverIndex, Values* values, NoteExpressionDest* receiver);
    void flushThruNotes();
    void endAllThruNotes();

    // Launches and retriggers.
    void setLaunchTime(double position);
    // Restarts a finished playback; the pattern re-anchors at the song position (`resync`) or
    // re-locks its synced play head.
    void restartPlayback(bool resync);
    void restartPattern(bool resync);
    void playPattern();
    void initBeatRetrigTime();
    void checkBeatRetrig();
    void launchPendingClip();
    void advanceSteps(int32_t position);
    // A new retrigger period: the next retrigger moves by the difference, not before the song.
    void followRetrigPeriod(double period);

    std::array<std::unique_ptr<ArpClipModule>, kNumClips> clips_;
    StagedClips* staged_ = nullptr;
    std::atomic<uint8_t> activeClipChanged_{0};
    std::array<ExpressionSmootherEntry, kMaxExpressionSmoothers> expressionSmoothers_{};
    int32_t expressionSmootherCount_ = 0;
    TripleBuffer<HeldNotes> heldNotes_;
    int32_t sentCurrentStep_ = -1;

    std::array<ArpNote, kMaxHeldNotes> arpNotes_{};
    std::array<ArpNote*, kMaxHeldNotes> held_{};
    int32_t heldCount_ = 0;
    std::array<uint8_t, 128> keyState_{};
    std::array<int32_t, 128> keyMap_{};
    std::array<ThruNote, kMaxThruNotes> thru_{};
    int32_t thruCount_ = 0;
    std::array<ChannelExpression, 16> channels_{};
    ArpTransposeSequence transpose_;
    ArpStepSettings settings_;
    ArpStepEngine stepEngine_;
    ArpPatternPlayer player_;
    bool settingsDirty_ = true;
    bool enabled_ = false;
    bool loading_ = false;
    bool patternFinished_ = true;
    bool restarted_ = true;
    bool staticReleasePending_ = false;
    bool veloEnabledLatched_ = false;
    int32_t activeIndex_ = 0;
    double launchTime_ = kNoLaunch;
    double launchQuantize_ = 0.25;
    double retrigPeriod_ = 4.0;
    double nextBeatRetrig_ = 0.0;
    double retrigRateModCache_ = 0.5;
    double rangeModCache_ = 0.5;
    double rateModCache_ = 0.5;
    int32_t effectiveRangeCache_ = 0;
    uint32_t onceSeed_ = 0;
    bool onceSeeded_ = false;
};
