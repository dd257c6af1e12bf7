// The clip player: a MIDI processor and module with twelve clip slots and one extra slot.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/MidiProcessors/ClipLaunch.h"
#include "source/DSP/MidiProcessors/ClipPlay.h"
#include "source/DSP/MidiProcessors/ClipSlotJson.h"
#include "source/DSP/MidiProcessors/RecordEvent.h"
#include "source/DSP/MidiProcessors/RecordingClipRing.h"
#include "source/DSP/MidiProcessors/ClipPlayerAutomationHandler.h"
#include "source/DSP/MidiProcessors/MidiProcessor.h"
#include "source/DSP/MidiProcessors/NoteExpressionLink.h"
#include "source/DSP/Output/MetronomeClick.h"
#include "source/DSP/Realtime/SpinLockedQueue.h"
#include "source/Modules/Clips/AutomationDest.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ClipPlayer;
class Arp;
class MidiClip;
struct ClipEditAction;
struct ClipEvent;
struct ClipLoadData;
struct ClipRecordEvent;

namespace vst3 {
class ComponentBase;
}

// The settings of one clip slot and the clip it plays.
class MidiClipModule : public VellModule
{
public:
    static constexpr int32_t kParamPlaybackMode = 0;
    static constexpr int32_t kParamPlaybackModeTime = 1;
    static constexpr int32_t kParamLaunchQuantize = 2;
    static constexpr int32_t kParamLaunchRetrig = 3;
    static constexpr int32_t kParamVelocityTrigger = 4;
    static constexpr int32_t kParamNoteGate = 5;
    static constexpr int32_t kParamSpanKeyboardMode = 6;
    static constexpr int32_t kParamTranspose = 7;
    static constexpr int32_t kParamRate = 8;
    static constexpr int32_t kParamBeatSync = 9;
    static constexpr int32_t kParamDotted = 10;
    static constexpr int32_t kParamTriplets = 11;
    static constexpr int32_t kParamRegionOffset = 12;

    explicit MidiClipModule(int32_t slot);

    // A setting that the running plays of the slot depend on reaches them at once.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;

    // Whether the clip holds a note or a point of any automation lane.
    bool hasContent() const;
    // The span keyboard mode, rounded and held within Off..Offset.
    int32_t spanKeyboardMode() const;
    // A setting's plain value rounded to the nearest step.
    int32_t steppedValue(int32_t index) const;
    bool isOn(int32_t index) const { return param(index).plain >= 0.5; }
    // The playback mode, 0 Normal .. 8 Static.
    int32_t playbackMode() const;
    // Takes the effective rate (the slot's Rate shifted by the player's, unless `useModifier` is
    // false or no player owns the slot); true when it changed.
    bool updateRate(bool useModifier);
    // The semitones the slot's Transpose, shifted by the player's, adds to every note.
    int32_t transposeSemitones() const;
    // Recomputes the counters' play states after a change of a count (never below 0).
    void changeCounts(int32_t playing, int32_t queued, bool span);
    // Message thread: "ClipPlayer" with "ClipID" and "PlayState", then with "SpanPlayState", each
    // only when that state changed since it was last sent.
    void sendPlayState(vst3::ComponentBase* processor);
    // Takes the effective offset (the slot's Offset shifted by the player's, unless
    // `useModifier` is false or no player owns the slot) and, when it changed or `force` is set,
    // places `startOffset` on the `grid` (beats) inside the clip's region.
    void updateStartOffset(double grid, bool useModifier, bool force);

    ClipPlayer* player = nullptr;
    std::shared_ptr<MidiClip> clip;
    double rateValue = 0.5;
    double offsetValue = 0.0;
    double startOffset = 0.0;
    // Written by the audio thread: 0 idle, 1 queued, 2 playing.
    std::atomic<int32_t> playState{0};
    std::atomic<int32_t> spanPlayState{0};
    int32_t playingCount = 0;
    int32_t queuedCount = 0;
    int32_t spanPlayingCount = 0;
    int32_t spanQueuedCount = 0;

private:
    int32_t sentPlayState_ = 0;
    int32_t sentSpanPlayState_ = 0;
};

class ClipPlayer : public VellModule, public MidiProcessor, public NoteExpressionSource
{
public:
    static constexpr int32_t kNumClips = 12;
    static_assert(std::tuple_size_v<decltype(StagedClips::clips)> == kNumClips);
    // The slot that stands for the clip being recorded in messages.
    static constexpr int32_t kRecordingClipSlot = 12;
    static constexpr int32_t kExtraClipSlot = 13;
    static constexpr int32_t kParamEnabled = 0;
    static constexpr int32_t kParamTranspose = 1;
    static constexpr int32_t kParamRate = 2;
    static constexpr int32_t kParamRegionOffset = 3;
    static constexpr int32_t kParamMonoClipTrigger = 4;
    static constexpr int32_t kParamMidiSelectOctave = 5;
    static constexpr int32_t kParamSpanKeyboardClip = 6;
    static constexpr int32_t kParamMetronomeEnabled = 7;
    static constexpr int32_t kParamRecordMode = 8;
    static constexpr int32_t kParamRegionOffsetQuantize = 9;
    // Parameter lanes that the editor records automation into, and the value for none.
    static constexpr int32_t kFirstRecordedParamLane = 130;
    static constexpr int32_t kLastRecordedParamLane = 140;
    static constexpr int32_t kNoRecordingParamDest = 141;
    // Record events waiting for their time, and on their way to the editor.
    static constexpr uint32_t kRecordEventCapacity = 64;
    // Recording requests other than a clip index.
    static constexpr int32_t kRecordStop = -2;
    static constexpr int32_t kRecordRestart = -3;
    // Expressions of record events.
    static constexpr int32_t kExpressionPan = 1;
    static constexpr int32_t kExpressionTuning = 2;
    static constexpr int32_t kExpressionBrightness = 3;
    static constexpr int32_t kExpressionPressure = 4;
    // Learned-controller entries: the eight macros, the Global transpose, the pitch quantizer's
    // key and one more; kNoController while none is learned.
    static constexpr int32_t kNumLearnedControllers = 11;
    static constexpr int32_t kNoController = 130;

    // Room made in advance: the plays that can run at once (twelve slots, the extra slot, the
    // recording and 128 span copies), the launches waiting for their grid line, and the note-offs
    // waiting for their sample.
    static constexpr size_t kPlayCapacity = 142;
    static constexpr size_t kLaunchCapacity = 64;
    static constexpr size_t kScheduledNoteOffCapacity = 4096;
    // Velocity of the starts that bring saved active clips back.
    static constexpr float kRestoreVelocity = 100.0f / 127.0f;
    // Playback modes.
    enum PlaybackMode : int32_t
    {
        kNormal = 0,
        kReverse,
        kPendulum,
        kRandom,
        kRandomNoDup,
        kRandomStart,
        kRandomEnd,
        kOneShot,
        kStatic,
    };

    ClipPlayer(TransportState* transport, EventPool* pool);
    ~ClipPlayer() override;

    // The clips the next fromJson() takes instead of reading them; the clips they replace are
    // left in `staged`, to be freed by its owner. Null reads them from the document again.
    void useStagedClips(StagedClips* staged) { staged_ = staged; }

    // The clip player's object, each slot's object with its "clip", and "activeClips".
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Reads the parameters, the slots and their clips (unless locked) and "activeClips", whose
    // slots start again at the next transport start. Without an object of its own (and not
    // locked) the clip player and every slot return to their defaults with empty clips.
    bool fromJson(const nlohmann::json& parent) override;
    // Whether the sound counts as one that plays clips: the clip player is on and a slot with
    // content plays from the span keyboard or is listed in the written "activeClips".
    bool playsClips(const nlohmann::json& written) const;

    // Parameters and every clip slot to defaults.
    void resetToDefaults(uint8_t writer) override;
    // Enable starts and stops playback, Span Kbd Clip moves the span launches.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;

    // Queues a start (velocity above 0) or a stop of a slot (0..11, 13 the extra slot) for the
    // slot's launch grid, or at once with `immediate`, replacing the pending events it overrides.
    void triggerClip(ClipLaunch launch, bool immediate);
    // The controller's clip button ("ClipEvent"): ignored unless its slot, kind and velocity are
    // ones the player knows.
    void onClipEvent(const ClipEvent& event);
    // A slot's setting was set: its plays follow a new playback mode, a new segment length of a
    // random mode, and a new rate or Beat Sync, keeping their place in the clip where they can.
    void onSlotParameterChange(int32_t slot, int32_t index, bool changed);
    // The pattern position at which a launch of the slot is due; 0 at once.
    double computeLaunchTime(int32_t slot, bool immediate) const;
    // Every pending launch removed, the queued counts with them.
    void clearPendingLaunches();
    size_t pendingLaunchCount() const { return pendingCount_; }
    size_t playCount() const { return playingCount_; }
    const ClipPlay& play(size_t index) const { return *playing_[index]; }
    // The slot of a trigger key, or -1.
    int32_t triggerSlot(int32_t pitch) const;
    bool isTriggerKeyEvent(const vst3::Event& event) override;

    // A voice follows the expressions of a note a play sounds (the recording play's last); its
    // start values are the note's expressions at its start (at its end for a reversed play).
    bool getNoteExpressionValues(int32_t noteId, int32_t receiverIndex, Values* values,
                                 NoteExpressionDest* receiver) override;
    void voiceEnded(int32_t noteId) override;
    // A voice that starts another note stops following what it followed.
    void detachReceiver(const NoteExpressionDest* receiver, int32_t receiverIndex);
    // The player's enable switch, as the audio thread last read it.
    bool isEnabled() const { return enabled_; }

    // Forgets the notes in flight: the chain's flush has ended them.
    void resetState() override;
    void transportStarted(bool relocated) override;
    void transportStopped() override;
    void transportJumped(bool relocated) override;
    // The tempo changed: running plays take the new position without ending their notes.
    void tempoChanged();

    MidiClipModule& clip(int32_t slot) { return *clips_[static_cast<size_t>(slot)]; }
    MidiClipModule& extraClip() { return *extraClip_; }
    // The processor's copy of the clip being recorded (slot 12 of the messages).
    const MidiClip& recordingClip() const { return *recordingClip_; }
    // The Offset Quantize grid, in beats.
    double offsetQuantizeBeats() const;

    // Audio thread ("ClipLoadData"): `clip` goes into the record's slot (0..11, 12 the recording
    // clip, 13 the extra slot) and leaves holding the clip it replaced, which its owner frees off
    // the audio thread. With the apply flag the slot takes the record's parameter values; without
    // the own-region flag the new clip takes the region of the one it replaces. False, with
    // nothing changed, for a slot the player does not have or no clip.
    bool loadClipData(const ClipLoadData& data, std::shared_ptr<MidiClip>& clip);
    void clearLearnedControllers() { learnedControllers.fill(kNoController); }
    // Audio thread ("ClipEditAction" for "MidiClip"): applies the edit to the slot's clip (12 the
    // recording clip, only while recording; 13 the extra slot) without growing a list. A refused
    // edit has the poll ask the editor for the whole clip again. The slot's plays follow the edit.
    void onClipEdit(ClipEditAction& action);

    // Audio thread: the parameter lane (130..140) that the editor records automation into
    // ("RecordingParamDest"); only while recording, any other value means none.
    void setRecordingParamDest(int32_t destination);
    int32_t recordingParamDest() const { return recordingParamDest_.load(); }

    // Audio thread: a recording request ("RecordingClipID"): kRecordStop ends the recording,
    // kRecordRestart starts its pass over (the copy emptied, its region kept), another value
    // records into that clip (-1 none).
    void setRecordState(int32_t value);
    // Audio thread: the editor's automation for the clip being recorded ("ClipRecordEvent");
    // ignored for another clip or while not recording.
    void pushRecordEvent(const ClipRecordEvent& event);
    // Audio thread: no clip recorded any more, its copy emptied with the region reset.
    void resetRecording();
    int32_t recordingClipIndex() const { return recordingClipIndex_.load(std::memory_order_relaxed); }
    // While recording, played notes and controllers become record events; every event goes on.
    bool processEvents(vst3::Event& event) override;

    // Message thread, from the poll: the slots' play states, the notes played into the player,
    // the recording destination, the span keyboard clip and the extra slot's state, each sent
    // only when it changed since the last poll.
    void sendMessagesToController(vst3::ComponentBase* processor);

    // One sample position: carries out queued commands, hands on the due events at `position`
    // to `output` (the arpeggiator) and releases a pending sustain.
    void runAtSample(IEventReceiver* output, int32_t position) override;
    // Marks the requests and commands the other threads queued since the last look, for the
    // block's first step.
    void beginBlock(IEventReceiver* output) override;
    void endBlock(IEventReceiver* output) override;
    // A sustain-pedal release to send down the chain at the next step.
    void requestSustainRelease();

    // Clip commands from the user-interface side, drained by the audio thread.
    SpinRing<uint32_t> commands{32};
    // Clips to record into ("RecordingClipID"), read by the clip player's recording.
    RecordingClipRing recordingRequests;
    // Record events on their way to the editor: the audio thread pushes (a full ring drops), the
    // poll drains.
    SpinRing<RecordEvent> recordEventsOut{kRecordEventCapacity};
    // Notes played into the player, shown on the editor's keyboard (audio thread pushes).
    NoteDisplayQueue inputNotes{128};
    // Set by the audio thread when a span trigger changed the span keyboard clip.
    std::atomic<uint8_t> spanClipChanged{0};
    // Whether the extra slot plays (audio thread).
    std::atomic<uint8_t> extraPlaying{0};

    Arp* arp = nullptr;
    ClipPlayerAutomationHandler* automationHandler = nullptr;
    // The slots (0..11) to start again at the next transport start, in their stored order.
    std::vector<int32_t> activeClips;
    bool restoreActiveClips = false;
    // The recording's click, rendered by the processor's output stage at `clickBeat()`: it
    // runs while a recording pass plays and sounds while "Clip Player Metronome Enable" is on.
    MetronomeClick metronome;
    // The clip position (beats) the recording pass reached in this sample.
    double recordPosition() const { return recordPosition_; }
    // The beat the click counts: the position taken a hair late, as the clip's items are, so that
    // a beat on a sample's boundary clicks on the sample where a note on it starts.
    double clickBeat() const { return recordPosition_ + 1e-9; }
    // Shown positions for the editor, per slot 0..11 (-1 while none): the clip position of the
    // slot's last normal play (else of its first span play), and the start point of its first play.
    const std::atomic<double>* slotPositions() const { return slotPositions_.data(); }
    const std::atomic<double>* slotStartPositions() const { return slotStartPositions_.data(); }
    // The play that sounds the clip being recorded, in step with the recorded slot's play.
    const ClipPlay& recordingPlay() const { return recordingPlay_; }
    std::array<int32_t, kNumLearnedControllers> learnedControllers{};

private:
    // The own work of the processor, besides due events.
    static constexpr uint32_t kQueuedRequests = 1;  // recording requests or clip commands
    static constexpr uint32_t kSustainRelease = 2;
    static constexpr uint32_t kRecordEventsWaiting = 4;
    static constexpr uint32_t kPlayback = 8;  // plays, launches or note-offs waiting

    // A note an edit changed, by slot; only compared with the clip's notes until found there.
    struct EditedNote
    {
        int32_t slot = -1;
        const MidiNote* note = nullptr;
    };
    static constexpr size_t kMaxEditedNotes = 64;

    // A note-off that waits for its sample, kept until an output takes it.
    struct ScheduledNoteOff
    {
        int64_t due = 0;
        int16_t channel = 0;
        int16_t pitch = 0;
        int32_t noteId = -1;
        float velocity = 0.5f;
    };
    // A note that runs on after its play moved on (a pass end, a jump, a stop that lets notes
    // ring): the rest of its expression lists, sent into the chain as its clip time passes, up to
    // its note-off. Its clip time: beat-synced, applySwing(song position) x rate - `origin`;
    // free-running, applySwing(the play's free time run on from `freeAt`) - `origin`.
    struct ExpressionTail
    {
        const MidiNote* note = nullptr;
        const MidiClip* clip = nullptr;
        int16_t channel = 0;
        int16_t pitch = 0;
        int32_t noteId = -1;
        bool reverse = false;
        bool beatSync = true;
        double rate = 1.0;
        double origin = 0.0;
        double freeAt = 0.0;
        double freeStep = 0.0;
        int64_t scheduledAt = 0;
        std::array<ClipSoundingNote::ListOutput, 5> out{};
    };
    static constexpr int32_t kMaxExpressionTails = 64;

    void applyCommand(uint32_t command);
    // The plays of a slot after its clip changed: cursors from the start, and the notes that the
    // clip no longer plays (removed, muted, being recorded) marked to end at the next sample; with
    // `restart` every note ends there and the notes under the position start again. The lanes'
    // owners are found again unless `lanesKept` says the change left every lane's points alone.
    void followClipChange(int32_t slot, bool restart, bool lanesKept = false);
    // The clip's note at that address, found among the play's clip's notes; null when the clip
    // no longer holds it (the address is never read through before that).
    const MidiNote* heldNote(const ClipPlay& play, const MidiNote* note) const;
    // Marks what a play sounds that its clip no longer plays (`pendingEnds`).
    void markChangedNotes(ClipPlay& play);
    // The ends the edits asked for since the last sample, for every play: the removed notes, the
    // muted or recorded ones, or all.
    void handlePendingEnds();
    void handlePendingEnds(ClipPlay& play);
    // Every sounding note (of the plays and the recording play) that matches lets go of its voice.
    template <class Matches>
    void detachWhere(Matches matches);
    // Hands each subscribed sounding note's expressions at the play's window to its voice and,
    // while the MIDI output is on, sends the points in the window and the values between them.
    void sendNoteExpressions(ClipPlay& play);
    // A note that starts: its lists' cursors and, to the MIDI output, their values at its start.
    void startNoteExpressions(const ClipPlay& play, ClipSoundingNote& sounding);
    // List 4 as poly pressure, the others as note expressions, output only or into the chain.
    void sendNoteExpression(int16_t channel, int16_t pitch, int32_t noteId, int32_t list, double value,
                            bool outputOnly);
    void sendExpressionToOutput(const ClipSoundingNote& sounding, int32_t list, double value)
    {
        sendNoteExpression(static_cast<int16_t>(sounding.channel), static_cast<int16_t>(sounding.pitch),
                           sounding.noteId, list, value, true);
    }
    // A note that runs on keeps sending its lists (when it has points and there is room).
    void startExpressionTail(const ClipPlay& play, const ClipSoundingNote& note);
    void playExpressionTails();
    // The tails of notes that `clip` no longer holds (all of its tails when `all`).
    void dropExpressionTails(const MidiClip* clip, bool all);
    void endExpressionTail(int32_t noteId);
    // A note an edit inserted, lengthened or moved starts at the next sample in the slot's plays
    // whose position it spans, unless it sounds there already.
    void rememberEditedNote(int32_t slot, const MidiClip& clip, uint64_t itemIndex);
    void startEditedNotes(ClipPlay& play);
    // The slot's plays take its new start offset and re-sync.
    void followRegionChange(int32_t slot);
    // Every play, launch and restore request gone (a reset or a load).
    void stopEverything();
    // A note on a trigger key starts or stops its slot, or makes it the span keyboard clip.
    bool triggerFromKey(const vst3::Event& event);
    // Another key plays the span keyboard clip, transposed by its distance from C3 (Offset: that
    // many grid steps later); the last held key takes over in Mono and Offset.
    bool playSpanKey(const vst3::Event& event);
    // A new span keyboard clip takes over the waiting span launches and the running span plays.
    void moveSpanPlaysTo(int32_t clip);
    bool spanPlayRuns(int32_t slot, int32_t keyOffset) const;
    void updatePlaybackWork();
    int64_t now() const { return blockBase_ + currentSample_; }

    // Launches.
    void queueLaunch(const ClipLaunch& launch);
    void removePending(const ClipLaunch& replacing);
    void removePendingAt(size_t index);
    void applyDueLaunches();
    void applyLaunch(const ClipLaunch& launch);
    void startPending();
    void stopPlays(int32_t slot, int32_t kind, int32_t keyOffset, bool restored, bool cutNotes);
    bool cutsNotes(const ClipPlay& play) const;

    // Plays.
    void startPlay(const ClipLaunch& launch);
    void endPlay(ClipPlay& play, bool cutNotes);
    void publishActiveClips();
    void computeRate(ClipPlay& play);
    // The play takes the slot's Beat Sync, Dotted and Triplets, going on from where it stands.
    void followRateSettings(ClipPlay& play);
    int32_t playbackMode(const ClipPlay& play) const;
    double currentPosition(const ClipPlay& play) const;
    void syncToSongPosition(ClipPlay& play);
    // The play's note cursor and the cursors of the lanes it drives go back to unknown.
    void resetCursors(ClipPlay& play);
    void renderSample();
    // Advances the play's clock and window by one sample; answers the current position.
    double forwardWindow(ClipPlay& play, double f, double e);
    // The same for Random, Rand No Dup and Rand.End: segments of the Playback Mode Time played in
    // a random order, or from the start point up to a random segment end.
    double randomWindow(ClipPlay& play, double f, double e);
    // Random and Rand No Dup: at the end of the segment, the next one drawn and played from its start.
    double randomSegmentWindow(ClipPlay& play, double f, double e, double g, int32_t n);
    // Rand.End: from the start point up to the end of a drawn segment, then from the start point again.
    double randomEndWindow(ClipPlay& play, double f, double e, double g, int32_t n);
    // The window [from, from + length) of a forward play; a window that runs past the region end
    // is played up to it at once and goes on from the region start, the notes ending as at a pass end.
    void setForwardWindow(ClipPlay& play, double from, double length);
    void playWindow(ClipPlay& play);
    // Plays the play's window of this sample (when it has one) and clears it.
    void playPiece(ClipPlay& play);
    void prePlayNotes(ClipPlay& play);
    // The clip whose notes the play sounds: the recording copy for the recording play.
    const MidiClip& notesOf(const ClipPlay& play) const;

    // The recording pass: the recorded slot's first normal play of this sample, in Extend mode
    // growing the region before the play would wrap, and the recording play following its window.
    ClipPlay* findRecordedPlay();
    void extendRecordedRegion(ClipPlay& play, double e);
    void followRecordedWindow(const ClipPlay& play);
    // The recording play's notes end at once and it starts over on the recording copy.
    void restartRecordingPlay();
    // Whether a recording pass ran in this sample; the click restarts when it starts running.
    void setMetronomeActive(bool active);

    // Automation lanes: each is driven by the latest started play whose clip has points in it.
    // A starting play takes the lanes its clip has points in; an owner free of pressure or bend
    // gets them reset.
    void takeLanes(ClipPlay& play);
    // An ending play hands its lanes to the latest other play with points in them.
    void handOnLanes(const ClipPlay& play);
    // Every lane to the latest play with points in it (after a clip changed).
    void reassignLanes();
    // The lane being recorded from its parameter, which no play drives while it is recorded.
    bool laneRecordedFromParameter(int32_t lane) const;
    // While a recording pass runs, the recording play drives the lanes its clip has points in,
    // except the lane recorded from a parameter.
    bool recordingPlayHolds(int32_t lane) const;
    void setLaneOwner(int32_t lane, ClipPlay* owner);
    // Plays the points and values of each active lane in its owner's window of this sample.
    void playLanes();
    void playLane(int32_t lane);
    void emitLaneValue(int32_t lane, double value, bool outputOnly);

    // Notes.
    void startNote(ClipPlay& play, const MidiNote& note, double offsetInto);
    void endNoteNow(ClipPlay& play, int32_t index);
    void endNoteWithTail(ClipPlay& play, int32_t index);
    void endAllNotes(ClipPlay& play, bool withTails);
    void removeSounding(ClipPlay& play, int32_t index);
    int32_t findSounding(const ClipPlay& play, const MidiNote* note) const;
    // False when the note-off went out at once.
    bool scheduleNoteOff(const ClipSoundingNote& note, int64_t due);
    void sendDueNoteOffs();

    std::array<std::unique_ptr<MidiClipModule>, kNumClips> clips_;
    std::unique_ptr<MidiClipModule> extraClip_;
    std::shared_ptr<MidiClip> recordingClip_;
    StagedClips* staged_ = nullptr;
    // Record events waiting for their time (audio thread only).
    void queueRecordEvent(const RecordEvent& event);
    // Moves the waiting events to the editor's ring, giving played input its clip time.
    void stampRecordEvents();
    // The recording ends or restarts its pass: the copy emptied (its region reset unless kept).
    void clearRecordingClip(bool resetRegion);
    void sendRecordEvent(vst3::ComponentBase* processor, const RecordEvent& event, int32_t clipId);
    // Played input as record events: note expressions, poly pressure, controllers.
    void recordNoteExpression(int32_t clip, uint32_t type, int32_t noteId, double value);
    void recordPolyPressure(int32_t clip, const vst3::PolyPressureEvent& pressure);
    void recordController(int32_t clip, const vst3::LegacyMIDICCOutEvent& controller);

    // Rebuilds the shown positions from the running plays.
    void publishSlotPositions(bool starts);
    std::array<std::atomic<double>, kNumClips> slotPositions_;
    std::array<std::atomic<double>, kNumClips> slotStartPositions_;
    ClipPlay recordingPlay_;
    // The recorded slot's play in this sample (null while none runs), and where the recording
    // play's next window is to start (-1 before its first).
    ClipPlay* recordedPlay_ = nullptr;
    // The lanes are shared out again at the next sample: the recording, its clip's lanes or the
    // lane recorded from a parameter changed (or a play started or ended while recording).
    bool recordingLanesDirty_ = false;
    const ClipPlay* lanesRecordedPlay_ = nullptr;
    double recordNext_ = -1.0;
    double recordPosition_ = 0.0;
    bool recordPassRan_ = false;
    std::atomic<int32_t> recordingParamDest_{kNoRecordingParamDest};
    int32_t sentRecordingParamDest_ = kNoRecordingParamDest;
    std::atomic<int32_t> recordingClipIndex_{-1};
    // The region end of the clip being recorded; the poll reports a change as a kind-7 event.
    std::atomic<double> recordEnd_{-1.0};
    std::atomic<double> sentRecordEnd_{-1.0};
    // The last value of controllers 70 (high) and 102 (low) of each channel, -1 when unknown.
    std::array<std::array<int32_t, 2>, 16> channelHighLow_{};
    std::array<RecordEvent, kRecordEventCapacity> recordEventsIn_{};
    uint32_t recordEventsInCount_ = 0;
    bool sustainReleasePending_ = false;
    uint8_t sentExtraPlaying_ = 0;

    // One automation lane: the play that drives it, its point cursor (kUnknownCursor before a
    // search), and the sample and value of its last emission.
    struct LaneState
    {
        ClipPlay* owner = nullptr;
        int64_t cursor = ClipPlay::kUnknownCursor;
        int64_t lastSample = INT64_MIN / 2;
        double lastValue = -1.0;
    };
    std::array<LaneState, kNumAutomationDests> lanes_{};
    // The lanes that have an owner, in ascending order.
    std::array<int16_t, kNumAutomationDests> activeLanes_{};
    int32_t activeLaneCount_ = 0;

    // The held keys of the span keyboard, in the order they were pressed.
    struct HeldSpanKey
    {
        int16_t channel = 0;
        int16_t pitch = 0;
        int32_t noteId = -1;
        float velocity = 0.0f;
    };
    static constexpr size_t kHeldSpanKeyCapacity = 128;
    std::array<HeldSpanKey, kHeldSpanKeyCapacity> heldSpanKeys_{};
    size_t heldSpanKeyCount_ = 0;

    // Room for kPlayCapacity plays, reserved whole; a record is made when a play first needs
    // one more than were ever made (within the room, so without allocating), so that the records
    // no play took cost no memory.
    std::vector<ClipPlay> playPool_;
    std::array<ClipPlay*, kPlayCapacity> playing_{};
    size_t playingCount_ = 0;
    std::array<ClipLaunch, kLaunchCapacity> pendingLaunches_{};
    size_t pendingCount_ = 0;
    // Reserved for kScheduledNoteOffCapacity; grows within that room as more wait at once.
    std::vector<ScheduledNoteOff> noteOffs_;
    size_t noteOffCount_ = 0;
    std::array<ExpressionTail, kMaxExpressionTails> tails_{};
    int32_t tailCount_ = 0;
    std::array<EditedNote, kMaxEditedNotes> editedNotes_{};
    size_t editedNoteCount_ = 0;
    // A play has `pendingEnds` or edited notes wait for the next sample.
    bool editsWaiting_ = false;
    // Sample count at the start of the current block.
    int64_t blockBase_ = 0;
    // The slots of the normal plays in start order (4 bits each, the count in the top bits), for
    // the state writer on another thread.
    std::atomic<uint64_t> activeOrder_{0};
    bool enabled_ = false;
    bool stopped_ = true;
    bool justStarted_ = true;
    bool loading_ = false;
    bool extraVelocity_ = false;
    // Whether the plays' clocks have taken this sample's step yet.
    bool clocksAdvanced_ = false;
    // Slots (bit per slot) whose clip refused an edit: the poll asks for the whole clip.
    std::atomic<uint32_t> resendClips_{0};
};
