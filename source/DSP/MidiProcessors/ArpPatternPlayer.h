// The arpeggiator's pattern player: plays the active arp clip, a piano roll of steps whose rows
// pick held notes, with a play head that follows the song or runs free in one of nine playback
// modes, and turns every step it crosses into generated notes with their gates, velocities and
// strums. Audio thread only; every list has a fixed room, so nothing allocates while it plays.
#pragma once

#include "source/DSP/MidiProcessors/ArpNote.h"
#include "source/DSP/MidiProcessors/NoteExpressionLink.h"

#include <array>
#include <cstdint>

class Arp;
class ArpClipModule;
class MidiClip;
struct ClipEditAction;
struct MidiNote;
struct TransportState;

class ArpPatternPlayer
{
public:
    static constexpr int32_t kMaxNotes = 128;
    static constexpr int32_t kVelocityRow = -25;
    static constexpr int32_t kStrumRow = -26;
    // The lanes the pattern plays: the mod wheel (1), pitch bend (129) and macros 1..8 (130..137),
    // one automation value each.
    static constexpr int32_t kNumLanes = 10;
    // The automation value a lane drives, -1 for a lane the pattern does not play.
    static int32_t laneSlot(int32_t lane)
    {
        return lane == 1 ? 0 : lane >= 129 && lane <= 137 ? lane - 128 : -1;
    }

    enum Mode : int32_t
    {
        kNormal = 0,
        kReverse,
        kPendulum,
        kRandom,
        kRandNoDup,
        kRandStart,
        kRandEnd,
        kOneShot,
        kStatic,
    };
    enum StepAction : int32_t
    {
        kStepNormal = 0,
        kStepNewOnly,
        kStepChord,
        kStepChordNew,
    };
    enum RangeWrap : int32_t
    {
        kWrapNormal = 0,
        kWrapPhantom,
        kWrapMuted,
    };

    static constexpr int32_t kNumExpressions = ArpNote::kNumExpressions;
    using ExpressionValues = NoteExpressionSource::Values;

    // Where an expression list of a playing note stands: the point last passed, and the song
    // position and value last sent to the MIDI output.
    struct ExpressionCursor
    {
        int64_t cursor = -2;
        double lastTime = -1e300;
        double lastValue = -1.0;
        // The value last handed to the note's receiver.
        double given = -1.0;
    };
    // A playing or pending pattern note. `source` names the clip note it came from; its
    // expression lists are read only while `sourceHeld` is set (an edit that removes the note, or
    // a load that replaces the clip, clears it, and the note keeps its last values).
    struct PlayedNote
    {
        const MidiNote* source = nullptr;
        const ArpNote* held = nullptr;
        int32_t pitch = 0;
        float velocity = 0.0f;
        float releaseVelocity = 64.0f / 127.0f;
        int32_t noteId = -1;
        double startPpq = 0.0;
        int32_t startSample = 0;
        int32_t endSample = 0;
        const MidiClip* sourceClip = nullptr;
        bool sourceHeld = true;
        // The five expressions as the note plays them; its held note's values once that note
        // ended.
        ExpressionValues values{};
        std::array<ExpressionCursor, kNumExpressions> cursors{};
        // The voice that follows the note's expressions, under its index; none while -1.
        NoteExpressionDest* receiver = nullptr;
        int32_t receiverIndex = -1;
    };
    struct StrumNote
    {
        const MidiNote* source = nullptr;
        const ArpNote* held = nullptr;
        int32_t pitch = 0;
        float velocity = 0.0f;
        float releaseVelocity = 64.0f / 127.0f;
        int32_t length = 0;
        int32_t order = 0;
        // The held note's values, kept when it ended before the strum started the note.
        ExpressionValues values{};
    };
    struct StaticNote
    {
        int32_t pitch = 0;
        int32_t noteId = -1;
        int32_t sample = 0;
        double ppq = 0.0;
    };
    struct NewNote
    {
        int32_t pitch = 0;
        float velocity = 0.0f;
    };

    ArpPatternPlayer(Arp& arp, const TransportState& transport);

    // Per sample, before the window: deferred note-offs, the play head's move, passes, repeats
    // and the end of a one-shot.
    void advance(int32_t sampleIndex);
    // The play window of this sample, from clip time `x` covering `span`; answers the play head.
    double computeWindow(double x, double span);
    double computeRandomWindow(double x, double span);
    // The steps of the current window, then pending starts and gate ends.
    void playWindow();
    // Only pending starts and gate ends (no window this sample).
    void playDueNotes();
    // The lanes' values of this sample's window to the automation values (and the MIDI output).
    void playLanes();
    // The lanes that have points join the active ones, each from its start.
    void rebuildLanes();
    // A lane was edited: it joins or leaves the active ones.
    void updateLane(int32_t lane);
    // The active slot holds another clip: cursors and lanes start again on it.
    void clipReplaced()
    {
        resetPlaybackCursors();
        rebuildLanes();
    }
    int32_t activeLaneCount() const { return activeLaneCount_; }

    void restart();
    void reset();
    void allNotesOff();
    void releaseStaticNotes();
    // Forgets every note without a note-off (the chain ended them).
    void forgetNotes();
    void updateRate();
    void resync();
    void syncToPosition(double swungSongPosition);
    // Re-lock the synced play head at the next step.
    void relock();
    void onParameterChange(int32_t index, bool changed);
    void onClipEdit(const ClipEditAction& action);
    void onRegionChanged();
    // The notes made from a held note that ends keep their values and forget it.
    void removeNoteReferences(const ArpNote* held);

    // A pattern note's expression value: the clip note's point value `point` applied to the held
    // note's value `base` (volume scales, the others shift), limited to 0..1.
    static double combineExpression(int32_t index, double base, double point);
    // The values a note's expressions start from (brightness centred only when the Y axis acts in
    // both directions).
    static ExpressionValues startValues();
    // A held note's expression changed: the playing notes made from it whose clip note has no
    // points in that list send the value (pressure as poly pressure).
    void sendNoteExpression(const ArpNote* held, int32_t index, double value, bool outputOnly);
    // Subscribes `receiver` under `receiverIndex` to the playing note of that id and, with
    // `values`, gives the note's expressions at its start. False for no such note.
    bool getNoteExpressionValues(int32_t noteId, int32_t receiverIndex, ExpressionValues* values,
                                 NoteExpressionDest* receiver);
    // The voice of that note ended, or follows another one: the note stops sending to it.
    void voiceEnded(int32_t noteId);
    void detachReceiver(const NoteExpressionDest* receiver, int32_t receiverIndex);
    // A clip note was removed, or a load replaced a whole clip: the notes made from them no longer
    // read their lists.
    void forgetSource(const MidiNote* note);
    void forgetSources(const MidiClip* clip);
    // Sample indexes move back by one block.
    void endBlock(int32_t blockLength);
    // The tempo changed with a new block: the notes' remaining samples scale by old tempo / new
    // tempo.
    void scaleRemainingSamples(double ratio);
    void addNewNote(int32_t pitch, float velocity);
    void clearNewNotes() { newNoteCount_ = 0; }

    double playbackPosition() const;
    int32_t playingCount() const { return playingCount_; }
    const PlayedNote& playingNote(int32_t index) const { return playing_[static_cast<size_t>(index)]; }
    int32_t pendingCount() const { return pendingCount_; }
    int32_t staticCount() const { return staticCount_; }
    bool hasWork() const
    {
        return playingCount_ > 0 || pendingCount_ > 0 || allOffPending_ || staticOffPending_;
    }

    bool followSong = true;
    bool backwards = false;
    int32_t resyncPending = 0;
    double cycleStart = 0.0;
    double elapsed = 0.0;
    double rateFactor = 1.0;
    double freeIncrement = 0.0;
    double freeClock = 0.0;
    double lastPosition = 0.0;
    double span = 0.0;
    double nextWindowStart = -1.0;
    double windowStart = -1.0;
    double windowEnd = -1.0;
    double jumpTime = -1.0;
    int32_t endSegment = 0;
    int32_t lastSegment = -1;
    double strumSpacing = 40.0;
    int32_t strumValue = 0;
    float velocityScale = 1.0f;

private:
    // The settings a step reads, the clip's values shifted by the arpeggiator's modifiers.
    struct StepSettings
    {
        int32_t offset = 0;
        int32_t range = 0;
        int32_t shift = 0;
        int32_t transpose = 0;
        double gatePercent = 100.0;
        double chance = 1.0;
        bool velocityEnabled = false;
        double velocityDecaySeconds = 0.0;
        double velocityTarget = 1.0;
        int32_t wrapTranspose = 0;
        int32_t wrapRange = 0;
        int32_t phantomNote = 0;
        int32_t stepAction = 0;
        int32_t rangeWrap = 0;
        bool chordCopies = false;
        bool beatSync = true;
        bool beatRetrig = false;
    };
    // The notes a step picks from: the held notes in their order, or the new ones.
    struct NoteSet
    {
        int32_t count = 0;
        bool fromNew = false;
    };

    ArpClipModule& clipModule() const;
    MidiClip* clip() const;
    int32_t mode() const;
    double regionLength() const;
    double segmentLength() const;
    bool repeatsReached() const;
    void finish();
    void wrapPlayhead(double x);
    void updateDirection();
    void resetPlaybackCursors();
    void resetLane(int32_t slot);
    void dropStrum();
    bool movedAgainst(double p) const;
    bool passedLoopPoint(double l) const;

    void playNotes(bool reverse);
    void playStep(const MidiNote& note);
    void readStepSettings(StepSettings& s) const;
    int32_t setPitch(const NoteSet& set, int32_t index) const;
    float setVelocity(const NoteSet& set, int32_t index) const;
    const ArpNote* setHeld(const NoteSet& set, int32_t index) const;
    // Maps `row` into the set; -1 for silence. `offset` receives the wrap transposition.
    int32_t mapRow(const StepSettings& s, const NoteSet& set, int32_t row, int32_t& offset);
    void startNote(const StepSettings& s, const NoteSet& set, int32_t index, const MidiNote& note,
                   float velocity, int32_t semitones, double stepTime, double gate);
    void flushStrum();
    void startPending();
    void endNotesAt();
    void startPlayedNote(const PlayedNote& note);
    // The expressions of a note that starts: its start values, cursors and first MIDI values.
    void startExpressions(PlayedNote& note);
    // The expressions of the playing notes over this sample's window.
    void playExpressions();
    void playExpressions(PlayedNote& note, double low, double high, double far, double spacing);
    double expressionBase(const PlayedNote& note, int32_t index) const;
    void sendExpressionValue(const PlayedNote& note, int32_t index, double value, bool outputOnly);
    // The expression cursors of the playing notes of that clip note start again.
    void resetExpressionCursors(const MidiNote* source);
    template <class Matches>
    void forgetSourcesWhere(Matches matches);
    void sendNoteOff(int32_t pitch, float velocity, int32_t noteId, int32_t sample, double ppq);

    Arp& arp_;
    const TransportState& transport_;
    int32_t sampleIndex_ = 0;
    int32_t timelineCursor_ = -2;
    bool allOffPending_ = false;
    bool staticOffPending_ = false;
    int32_t strumOrder_ = 0;
    std::array<PlayedNote, kMaxNotes> playing_{};
    int32_t playingCount_ = 0;
    std::array<PlayedNote, kMaxNotes> pending_{};
    int32_t pendingCount_ = 0;
    std::array<StrumNote, kMaxNotes> strum_{};
    int32_t strumCount_ = 0;
    std::array<StaticNote, kMaxNotes> static_{};
    int32_t staticCount_ = 0;
    std::array<NewNote, kMaxNotes> newNotes_{};
    int32_t newNoteCount_ = 0;
    std::array<int32_t, kMaxNotes> phantom_{};
    // Per lane slot: the point index last passed, the song position and value last sent.
    struct LaneState
    {
        int64_t cursor = -2;
        double lastTime = -1e300;
        double lastValue = -1.0;
    };
    std::array<LaneState, kNumLanes> lanes_{};
    std::array<int32_t, kNumLanes> activeLanes_{};
    int32_t activeLaneCount_ = 0;
};
