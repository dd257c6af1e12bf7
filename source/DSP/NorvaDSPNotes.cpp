// Note handling: which of the 32 voices plays a note. The active list with its start stamps and
// focus, the keys held per channel, the sustain pedal, voice stealing by priority, the mono
// return to a held key, voice removal and the released-note log.
#include "source/DSP/NorvaDSP.h"

#include "source/Core/Prefs.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/Oscillators/MultiSampleOsc.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/DSP/Realtime/EventPool.h"
#include "source/DSP/Modulation/ModSourceIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

using namespace vst3;

namespace {

constexpr int32_t kNumChannels = 16;
constexpr int32_t kLFOParamMono = 12;

// Guards the direct indexing of heldNotes_ by channel. handleNoteEvent drops an event that fails
// here before it has changed any state.
bool validNote(int32_t channel, int32_t pitch)
{
    return channel >= 0 && channel < kNumChannels && pitch >= 0 && pitch <= 127;
}

// NaN is caught first because both comparisons in std::clamp are false for it and it would pass
// through. Other values land on the nearest end, so 1.3 becomes 1.
float clampVelocity(float v)
{
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// The voice's note against an event's (id, channel, pitch): the matching rule of note events.
bool voiceMatches(const Voice& voice, int32_t id, int32_t channel, int32_t pitch)
{
    // An id in the event decides alone, whatever the channel and pitch. Without one the voice must
    // have no id either, so an event with id -1 cannot release a voice started with an id on the
    // same key.
    if (id != -1)
        return voice.note.noteId == id;
    return voice.note.noteId == -1 && voice.note.channel == channel && voice.note.note == pitch;
}

}  // namespace

// Mono overrides the voice count. The count is truncated and kept between 1 and kNumVoices, so a
// setting of 0 still leaves one voice and voices_ can be indexed below the limit.
int32_t NorvaDSP::voiceLimit() const
{
    if (param(kParamMonoToggle).plain != 0.0)
        return 1;
    return std::clamp(static_cast<int32_t>(param(kParamPolyCount).plain), 1, kNumVoices);
}

// Only marks the slot as a bit, which leaves activeVoices_ and the pointers into it as they are;
// releasePendingVoices removes the voice later. Marking a slot twice equals marking it once.
void NorvaDSP::deallocateVoice(int32_t index)
{
    if (index >= 0 && index < kNumVoices)
        pendingReleases_ |= 1u << index;
}

// A note-on looks for its voice in this order: under the pedal one already on that pitch, a free
// slot within the limit, a spare slot while an old voice fades, the mono voice, and last a steal
// without a fade. A note-off first marks the key, then releases the matching voices. The method
// can re-enter itself, since releaseVoice calls it to return to a held key in mono.
int32_t NorvaDSP::handleNoteEvent(const Event& in)
{
    if (in.type == Event::kNoteOnEvent) {
        Event e = in;
        NoteOnEvent& on = e.noteOn;
        if (!validNote(on.channel, on.pitch))
            return 0;
        on.velocity = clampVelocity(on.velocity);
        if (!acceptNoteOn(e))
            return 0;
        // Pending removals come before the search, so that their slots count as free. The focus
        // voice is read only afterwards, because a removal can move focus_ to another entry.
        processPendingReleases();
        const Voice* focusVoice = focus_ != nullptr ? focus_->voice : nullptr;

        if (activeVoices_.empty()) {
            // The first note after silence takes the pitch bend as it stands: no glide to it.
            const double b = param(kParamPitchBendAuto).normalized;
            jumpPitchBend(b);
        }

        int32_t p = -1;
        bool reused = false;
        bool sameAsFocus = false;
        const int32_t limit = voiceLimit();
        // With the pedal down a repeated key retakes the first active voice on that pitch, on
        // whatever channel, so striking one key again and again does not use up the voices.
        if (sustain_) {
            for (int32_t i = 0; i < activeVoices_.size(); ++i)
                if (activeVoices_[i].voice->note.note == on.pitch) {
                    p = i;
                    break;
                }
        }
        if (p >= 0) {
            reused = true;
        } else {
            int32_t free = freeVoiceSlot(limit);
            // Two overlapping voices make sense only with more than one voice allowed and neither
            // mono nor legato; in those modes the sounding voice itself is taken over.
            const bool fades = free < 0 && limit > 1 && param(kParamMonoToggle).plain == 0.0 &&
                               param(kParamLegato).plain == 0.0 && !activeVoices_.empty();
            if (fades) {
                ++stampCounter_;  // the new note's stamp, counted before the choice as in a steal
                free = stealWithFade();
            }
            if (free >= 0) {
                Voice& voice = voices_[static_cast<size_t>(free)];
                voice.active = true;
                // The highest stamp marks the newest entry. After a fade the counter has already
                // been raised for this note, so it is not raised again.
                activeVoices_.append({&voice, fades ? stampCounter_ : ++stampCounter_, free});
                updateActiveVoicesSource();
                p = activeVoices_.size() - 1;
                setFocusVoice(&activeVoices_[p], true);
            } else if (param(kParamMonoToggle).plain != 0.0 && !activeVoices_.empty()) {
                p = 0;
                reused = true;
            } else {
                if (!fades)
                    ++stampCounter_;
                // Released voices are given up before the others. If the priority rule accepts
                // neither kind, for example because the candidates are fading, the first entry is
                // taken so that the note still gets a voice.
                int32_t slot = chooseVoiceToSteal(true);
                if (slot < 0)
                    slot = chooseVoiceToSteal(false);
                if (slot < 0)
                    slot = activeVoices_[0].slot;
                p = activeVoices_.positionOfSlot(slot);
                // The entry keeps its place in the list but needs the new stamp, or the next steal
                // would rank it by the age of its old note.
                activeVoices_[p].stamp = stampCounter_;
                setFocusVoice(&activeVoices_[p]);
                reused = true;
            }
        }
        Voice& voice = *activeVoices_[p].voice;
        fadingSteals_ &= ~(1u << activeVoices_[p].slot);  // a voice taken over plays on
        // Compared with the focus from before this note, because setFocusVoice above may already
        // have moved focus_ to this entry.
        if (reused)
            sameAsFocus = &voice == focusVoice;

        if (reused) {
            // The note the voice played leaves the channel's list when its key is up.
            const VoiceNote previous = voice.note;
            // Only a Released entry goes. A key still down keeps its Held entry, which is what a
            // mono release later finds to return to.
            const size_t removed =
                heldNotes_[static_cast<size_t>(previous.channel)].removeIf([&](const HeldNote& n) {
                    return n.state == HeldNote::Released && n.matches(previous.noteId, previous.note);
                });
            if (removed > 0 && !mpeActive_)
                midiNoteOutput_.voiceEnded(previous.channel, previous.note, previous.noteId);
        }

        startVoice(p, reused, sameAsFocus, e);
        chokeOtherVoices(voice, on.pitch, on.velocity);

        HeldNoteList& list = heldNotes_[static_cast<size_t>(on.channel)];
        HeldNote* entry = nullptr;
        // A repeated note-on refreshes the entry it finds instead of adding another. Without an id
        // it matches by pitch alone, and the entry then takes over the id -1.
        for (HeldNote& n : list)
            if (on.noteId != -1 ? n.noteId == on.noteId : n.pitch == on.pitch) {
                entry = &n;
                break;
            }
        if (entry != nullptr) {
            entry->state = HeldNote::Held;
            entry->noteId = on.noteId;
            entry->flags = e.flags;
            entry->pitch = on.pitch;
            entry->velocity = on.velocity;
            entry->tuning = on.tuning;
        } else {
            list.append({HeldNote::Held, on.noteId, e.flags, on.pitch, on.velocity, on.tuning});
        }

        refreshPlayingFrames();
        lastNote_.store(static_cast<double>(static_cast<float>(on.pitch) / 127.0f),
                        std::memory_order_relaxed);
        lastVelocity_.store(on.velocity, std::memory_order_relaxed);
        activeCount_ = activeVoices_.size();
        queueNoteDisplay(on.pitch, 1);
        return 0;
    }

    if (in.type != Event::kNoteOffEvent)
        return 0;
    const NoteOffEvent& off = in.noteOff;
    if (!validNote(off.channel, off.pitch))
        return 0;
    const float velocity = clampVelocity(off.velocity);

    // Logged before the pedal is looked at, so the sounded length is the one at key-up even if the
    // voice plays on. Active voices on the pitch are logged without a check of channel or id.
    for (const ActiveVoiceEntry& entry : activeVoices_) {
        const Voice& voice = *entry.voice;
        if (voice.note.note == off.pitch)
            releasedLog_.append({static_cast<uint8_t>(off.pitch), voice.note.velocity,
                                 voice.envelope(0).soundedSamples(), voice.longestReleaseSamples()});
    }

    HeldNoteList& list = heldNotes_[static_cast<size_t>(off.channel)];
    // Under the pedal the key is only marked Sustained; setSustain(false) finds these entries
    // later and does the release.
    if (sustain_) {
        for (HeldNote& n : list)
            if (n.state != HeldNote::Released && n.matches(off.noteId, off.pitch))
                n.state = HeldNote::Sustained;
        return 0;
    }
    // Marked Released before a voice is let go, because a mono release looks for the nearest Held
    // key and would otherwise come back to the one just lifted.
    for (HeldNote& n : list)
        if (n.matches(off.noteId, off.pitch)) {
            n.state = HeldNote::Released;
            n.tuning = off.tuning;
        }

    bool released = false;
    for (int32_t i = 0; i < activeVoices_.size(); ++i) {
        Voice& voice = *activeVoices_[i].voice;
        if (!voiceMatches(voice, off.noteId, off.channel, off.pitch))
            continue;
        if (velocity > 0.0f)
            matrix_->setSourceValue(velocity, kSourceReleaseVelocity, activeVoices_[i].slot);
        voice.note.tuning = off.tuning;
        const int32_t before = activeVoices_.size();
        releaseVoice(voice);
        released = true;
        // A mono return may have changed the list under us: start over from its new state.
        if (activeVoices_.size() != before)
            i = -1;
    }
    // No voice plays the note, for instance after a steal, so no later voice removal would drop
    // its entry. It is dropped here and its end reported.
    if (!released) {
        const size_t removed = list.removeIf([&](const HeldNote& n) {
            return off.noteId != -1 ? n.noteId == off.noteId : n.pitch == off.pitch;
        });
        if (removed > 0 && !mpeActive_)
            midiNoteOutput_.voiceEnded(off.channel, off.pitch, off.noteId);
    }
    processPendingReleases();
    // Another id can hold the same pitch on this channel. While its entry is Held or Sustained, no
    // key-up is queued here.
    const bool stillDown = std::any_of(list.begin(), list.end(), [&](const HeldNote& n) {
        return n.pitch == off.pitch && n.state != HeldNote::Released;
    });
    if (!stillDown)
        queueNoteDisplay(off.pitch, 0);
    return 0;
}

// Decides whether a note-on may sound. When the preference reads 2, a pitch equal to one of the
// rocker settings is swallowed and only shown with display state 2. Notes flagged as made inside,
// and notes played while the message lock is held, skip that test.
bool NorvaDSP::acceptNoteOn(const Event& e)
{
    Prefs& prefs = Prefs::instance();
    if (!messageLockHeld() && prefs.getInt(Prefs::Int::EnableCCForRockers) == 2 &&
        (e.flags & kEventFlagMadeInside) == 0) {
        static constexpr Prefs::Int kRockers[] = {
            Prefs::Int::CCForRockerPresetMinus, Prefs::Int::CCForRockerPresetPlus,
            Prefs::Int::CCForRockerOscAMinus,   Prefs::Int::CCForRockerOscAPlus,
            Prefs::Int::CCForRockerOscBMinus,   Prefs::Int::CCForRockerOscBPlus,
            Prefs::Int::CCForRockerOscCMinus,   Prefs::Int::CCForRockerOscCPlus,
            Prefs::Int::CCForRockerOscNMinus,   Prefs::Int::CCForRockerOscNPlus,
        };
        for (Prefs::Int rocker : kRockers)
            if (prefs.getInt(rocker) == e.noteOn.pitch) {
                queueNoteDisplay(e.noteOn.pitch, 2);
                return false;
            }
    }
    // A note that arrives with no voice active starts the log afresh, unless a file render has set
    // keep.
    if (!releasedLog_.keep && activeVoices_.empty())
        releasedLog_.clear();
    return true;
}

// Returns the lowest inactive slot below limit, or -1. stealWithFade passes kNumVoices instead of
// the voice limit to reach the slots above it.
int32_t NorvaDSP::freeVoiceSlot(int32_t limit) const
{
    for (int32_t s = 0; s < limit; ++s)
        if (!voices_[static_cast<size_t>(s)].active)
            return s;
    return -1;
}

// Gives the new note its own slot while an old voice fades beside it. The caller has found the
// slots below the limit taken, so with a limit of 8 the spare one is slot 8 or higher. With all
// slots in use it returns -1 and the caller steals without a fade.
int32_t NorvaDSP::stealWithFade()
{
    const int32_t spare = freeVoiceSlot(kNumVoices);
    if (spare < 0)
        return -1;
    int32_t slot = chooseVoiceToSteal(true);
    if (slot < 0)
        slot = chooseVoiceToSteal(false);
    // No voice qualifies by priority: the first that is not fading yet, as a steal takes the first
    // entry. With every voice fading already, the spare slot alone keeps the count.
    for (int32_t p = 0; slot < 0 && p < activeVoices_.size(); ++p)
        if (((fadingSteals_ >> activeVoices_[p].slot) & 1u) == 0)
            slot = activeVoices_[p].slot;
    if (slot >= 0) {
        fadeVoice(voices_[static_cast<size_t>(slot)],
                  std::max(1, static_cast<int32_t>(sampleRate_ * kStealFadeSeconds)));
        // Keeps chooseVoiceToSteal from picking this voice again while it fades. The bit is
        // cleared when the voice is removed or taken over by a note.
        fadingSteals_ |= 1u << slot;
    }
    return spare;
}

// Scans the voices whose released state equals the argument, skips fading ones and keeps the best
// by priority mode. A key must first beat the starting bound; if none does, the result is -1. For
// notes 60, 48 and 72, mode 2 starts at 128, takes 60, then 48, and gives up the lowest.
int32_t NorvaDSP::chooseVoiceToSteal(bool released)
{
    const int32_t mode = std::clamp(static_cast<int32_t>(param(kParamVoicePriority).plain + 0.5), 0, 4);
    int32_t chosen = -1;
    double bound = 0.0;
    switch (mode) {
    case 0:
        // Only stamps below the counter qualify, which is why callers raise it first. With stamps
        // 1, 2 and 3 and the counter at 4, stamp 1 goes; with the counter at 3, a lone voice of
        // stamp 3 could not be chosen.
        bound = static_cast<double>(stampCounter_);
        break;
    case 1:
    case 3:
        bound = -1.0;
        break;
    case 2:
        bound = 128.0;
        break;
    default:
        // Full velocity fails the test against 1.0, so if the candidates are all at 1.0 the result
        // is -1 and the caller uses its own fallback.
        bound = 1.0;
        break;
    }
    for (const ActiveVoiceEntry& entry : activeVoices_) {
        const Voice& voice = *entry.voice;
        if (voice.isReleased() != released || ((fadingSteals_ >> entry.slot) & 1u) != 0)
            continue;
        double key = 0.0;
        bool better = false;
        switch (mode) {
        case 0:  // "Newest" keeps the new: the oldest note goes
            key = static_cast<double>(entry.stamp);
            better = key < bound;
            break;
        case 1:  // "Oldest" keeps the old: the newest note goes (the last of equals)
            key = static_cast<double>(entry.stamp);
            better = key >= bound;
            break;
        case 2:  // "Highest" keeps the high notes
            key = voice.note.note;
            better = key < bound;
            break;
        case 3:  // "Lowest" keeps the low notes (the last of equals)
            key = voice.note.note;
            better = key >= bound;
            break;
        default:  // "Velocity": the softest note below full velocity
            key = voice.note.velocity;
            better = key < bound;
            break;
        }
        if (better) {
            bound = key;
            chosen = entry.slot;
        }
    }
    return chosen;
}

// Walks the voices_ array rather than the active list, so idle voices are reset too. An index
// outside the main slots is ignored.
void NorvaDSP::resetZonePlayers(int32_t k)
{
    if (k < 0 || k >= OscState::kNumMainSlots)
        return;
    for (int32_t v = 0; v < kNumVoices; ++v)
        if (MultiSampleOsc* m = voices_[static_cast<size_t>(v)].holders[static_cast<size_t>(k)].multiSample())
            m->resetZonePlayers();
}

// Works slot by slot, and only where the new voice itself plays a multisample. The starting voice
// is left out, or the note would choke itself.
void NorvaDSP::chokeOtherVoices(const Voice& started, int32_t pitch, float velocity)
{
    for (int32_t k = 0; k < OscState::kNumMainSlots; ++k) {
        if (started.holders[static_cast<size_t>(k)].kind() != OscillatorHolder::kMultiSampleKind)
            continue;
        for (const ActiveVoiceEntry& entry : activeVoices_)
            if (entry.voice != &started)
                if (MultiSampleOsc* m = entry.voice->holders[static_cast<size_t>(k)].multiSample())
                    m->chokeGroup(pitch, velocity);
    }
}

// In mono, letting go can mean going back: the nearest Held key is played again through
// handleNoteEvent and this voice's oscillators are not released here. With no Held key, or while
// the message lock is held as in an offline render, the oscillators are simply released.
void NorvaDSP::releaseVoice(Voice& voice)
{
    if (!messageLockHeld() && param(kParamMonoToggle).plain != 0.0) {
        const HeldNote* nearest = nullptr;
        int32_t nearestChannel = 0;
        int32_t distance = INT32_MAX;
        // Only a strictly nearer key replaces the current one, so the first found wins a tie,
        // lower channels first. With the voice on 60 and keys 57, 64 and 63 held in that order,
        // the distances are 3, 4 and 3 and 57 is chosen.
        for (int32_t ch = 0; ch < kNumChannels; ++ch)
            for (const HeldNote& n : heldNotes_[static_cast<size_t>(ch)])
                if (n.state == HeldNote::Held && std::abs(n.pitch - voice.note.note) < distance) {
                    distance = std::abs(n.pitch - voice.note.note);
                    nearest = &n;
                    nearestChannel = ch;
                }
        if (nearest != nullptr) {
            const HeldNote note = *nearest;
            Event e{};
            e.flags = note.flags;
            if (note.velocity > 0.0f) {
                e.type = Event::kNoteOnEvent;
                e.noteOn.channel = static_cast<int16_t>(nearestChannel);
                e.noteOn.pitch = static_cast<int16_t>(note.pitch);
                e.noteOn.noteId = note.noteId;
                e.noteOn.tuning = static_cast<float>(note.tuning);
                e.noteOn.velocity = note.velocity;
            } else {
                e.type = Event::kNoteOffEvent;
                e.noteOff.channel = static_cast<int16_t>(nearestChannel);
                e.noteOff.pitch = static_cast<int16_t>(note.pitch);
                e.noteOff.noteId = note.noteId;
                e.noteOff.velocity = 64.0f / 127.0f;
                e.noteOff.tuning = static_cast<float>(note.tuning);
            }
            handleNoteEvent(e);
            return;
        }
    }
    voice.releaseOscillators();
    const bool otherPlays =
        std::any_of(activeVoices_.begin(), activeVoices_.end(), [&](const ActiveVoiceEntry& a) {
            return a.voice != &voice && a.voice->note.note == voice.note.note;
        });
    if (!otherPlays)
        queueNoteDisplay(voice.note.note, 0);
}

// Acts only on the change from down to up. sustain_ is set before any release, because a mono
// return runs handleNoteEvent, which would otherwise treat the note as if the pedal were still
// down.
void NorvaDSP::setSustain(bool down)
{
    const bool changed = sustain_ != down;
    sustain_ = down;
    if (!changed || down)
        return;
    const bool mono = param(kParamMonoToggle).plain != 0.0;
    bool deferred = false;
    for (int32_t ch = 0; ch < kNumChannels; ++ch) {
        HeldNoteList& list = heldNotes_[static_cast<size_t>(ch)];
        for (size_t i = 0; i < list.size();) {
            HeldNote& n = list[i];
            if (n.state != HeldNote::Sustained) {
                ++i;
                continue;
            }
            n.state = HeldNote::Released;
            const HeldNote note = n;
            bool matched = false;
            for (int32_t v = 0; v < activeVoices_.size(); ++v) {
                Voice& voice = *activeVoices_[v].voice;
                if (!voiceMatches(voice, note.noteId, ch, note.pitch))
                    continue;
                matched = true;
                // A mono release can start a held note and change the lists being walked here, so
                // it is put off and done once after the last channel.
                if (mono)
                    deferred = true;
                else
                    releaseVoice(voice);
            }
            queueNoteDisplay(note.pitch, 0);
            if (!matched) {
                if (!mpeActive_)
                    midiNoteOutput_.voiceEnded(ch, note.pitch, note.noteId);
                // Compared by address, so other entries with the same pitch stay. The next entry
                // moves into position i, hence no increment on this path.
                list.removeIf([&](const HeldNote& h) { return &h == &list[i]; });
                continue;
            }
            // The entry stays as Released while its voice dies away; removeActiveVoice drops it at
            // the end.
            ++i;
        }
    }
    if (deferred && !activeVoices_.empty())
        releaseVoice(*activeVoices_[0].voice);
}

// Takes the marked slots from lowest to highest, clearing the lowest set bit each time: with slots
// 2 and 4 marked, 0b10100 becomes 0b10000, then 0. A slot that has already left the list is
// skipped.
void NorvaDSP::releasePendingVoices()
{
    while (pendingReleases_ != 0) {
        const int32_t slot = std::countr_zero(pendingReleases_);
        pendingReleases_ &= pendingReleases_ - 1;
        const int32_t p = activeVoices_.positionOfSlot(slot);
        if (p < 0)
            continue;
        if (p == 0)
            storeOscillatorPhases(activeVoices_[activeVoices_.size() - 1].voice, false);
        removeActiveVoice(p, true);
    }
}

// Frees the voice's slot, tidies the held list, stores the glide values and chooses a new focus.
// With erase false the entry stays in the list and no focus is chosen, so resetPlayState can walk
// the positions and clear the list afterwards.
void NorvaDSP::removeActiveVoice(int32_t position, bool erase)
{
    ActiveVoiceEntry& entry = activeVoices_[position];
    Voice& voice = *entry.voice;
    dropExpressionSmoothers(voice);
    for (LFO& lfo : voice.modSources().lfos)
        lfo.retrigger();

    const VoiceNote note = voice.note;
    HeldNoteList& list = heldNotes_[static_cast<size_t>(note.channel)];
    // An entry survives while its key is Held or another active voice still matches it; otherwise
    // the end of the note would be reported while it still sounds.
    const size_t removed = list.removeIf([&](const HeldNote& n) {
        if (n.state == HeldNote::Held ||
            !(note.noteId != -1 ? n.noteId == note.noteId : n.pitch == note.note))
            return false;
        return std::none_of(activeVoices_.begin(), activeVoices_.end(), [&](const ActiveVoiceEntry& other) {
            return other.voice != &voice && voiceMatches(*other.voice, n.noteId, note.channel, n.pitch);
        });
    });
    if (removed > 0 && !mpeActive_)
        midiNoteOutput_.voiceEnded(note.channel, note.note, note.noteId);
    // A note the arpeggiator or the clip player made stops sending its expressions to the voice.
    // The voice lets go by its own slot, not by the note id: the arpeggiator's thru copy of a
    // clip note carries the clip note's id, and the arpeggiator follows that note itself.
    constexpr int32_t kFirstGenerated = EventPool::kFirstGeneratedNoteId;
    constexpr int32_t kLastGenerated = kFirstGenerated + EventPool::kGeneratedNoteIdCount - 1;
    if (note.noteId >= kFirstGenerated && note.noteId <= kLastGenerated) {
        if (arp_->isEnabled())
            arp_->detachReceiver(this, entry.slot);
        if (clipPlayer_->isEnabled())
            clipPlayer_->detachReceiver(this, entry.slot);
    }
    voice.active = false;
    // A bit left set would make chooseVoiceToSteal pass over the next note in this slot.
    fadingSteals_ &= ~(1u << entry.slot);

    // Glide memory for "Porta Always".
    const int32_t curve = glideCurveIndex();
    for (int32_t k = 0; k < OscState::kNumSlots; ++k)
        lastSlotGlidePitch_[static_cast<size_t>(k)] = static_cast<float>(voice.currentGlidePitch(k, curve));
    lastGlideNote_ = static_cast<float>(voice.currentGlideNote(curve));
    lastGlideVelocity_ = static_cast<float>(voice.currentGlideVelocity(curve));

    const bool wasFocus = focus_ == &entry;
    if (erase) {
        // focus_ points into the list: with the focus on entry 3 and entry 1 erased, the same
        // voice is now entry 2.
        if (focus_ != nullptr && focus_ > &entry)
            --focus_;  // the entries after the erased one move down
        else if (wasFocus)
            focus_ = nullptr;
        activeVoices_.erase(position);
        updateActiveVoicesSource();
    }
    if (activeVoices_.empty()) {
        activeCount_ = 0;
        focus_ = nullptr;
    } else {
        ActiveVoiceEntry* newest = &activeVoices_[0];
        for (ActiveVoiceEntry& e : activeVoices_)
            if (e.stamp > newest->stamp)
                newest = &e;
        // The counter falls back to the highest stamp left, so the next note is still the newest.
        // When 7 goes from 4, 7 and 5, the counter becomes 5 and the next stamp 6.
        stampCounter_ = newest->stamp;
        if (erase) {
            Voice* previousFocus = wasFocus ? &voice : (focus_ != nullptr ? focus_->voice : nullptr);
            setFocusVoice(newest);
            if (activeVoices_.size() > 1 && previousFocus != nullptr && previousFocus != newest->voice)
                for (int32_t k = 0; k < kNumLFOs; ++k)
                    if (monoLfo(k))
                        takeOverMonoLfo(*newest, *previousFocus, k);
        }
    }
    bindLiveVoiceDisplays();
}

// Points the displays, the matrix evaluation and the effect parameters at this entry's voice, then
// copies its mono LFO states to the other voices so that they run in step. An entry that already
// has the focus changes nothing, and null only clears it. startsFresh is passed for a voice taken
// from a free slot.
void NorvaDSP::setFocusVoice(ActiveVoiceEntry* entry, bool startsFresh)
{
    if (entry == focus_)
        return;
    focus_ = entry;
    if (entry == nullptr)
        return;
    // The editor's live displays follow the newest note's voice from its start.
    bindLiveVoiceDisplays();
    matrix_->setEvaluationVoice(entry->slot);
    bindEffectParameters();
    // A free voice about to start evaluates again once its values are reset, and its envelopes
    // start from idle: without a per-sample list (whose sources would advance) this evaluation
    // would leave nothing behind.
    if (!startsFresh || matrix_->listLength(entry->slot) != 0)
        matrix_->evaluateVoiceAtStart(entry->slot, transport_);
    for (int32_t k = 0; k < kNumLFOs; ++k) {
        if (!monoLfo(k))
            continue;
        const LFO& shared = entry->voice->modSources().lfos[static_cast<size_t>(k)];
        for (ActiveVoiceEntry& other : activeVoices_)
            if (&other != entry)
                other.voice->modSources().lfos[static_cast<size_t>(k)].copyStateFrom(shared);
    }
}

bool NorvaDSP::monoLfo(int32_t k) const
{
    return lfos_[static_cast<size_t>(k)]->param(kLFOParamMono).plain >= 0.5;
}

// The matrix keeps source values per slot, so copying the LFO state is not enough: both of the
// LFO's source values move to the new slot too.
void NorvaDSP::takeOverMonoLfo(ActiveVoiceEntry& to, Voice& from, int32_t k)
{
    to.voice->modSources().lfos[static_cast<size_t>(k)].copyStateFrom(
        from.modSources().lfos[static_cast<size_t>(k)]);
    const int32_t fromSlot = from.index();
    for (int32_t source : {kSourceLFO1 + k, kSourceLFO1Y + k})
        matrix_->setSourceValue(matrix_->sourceValue(fromSlot, source), source, to.slot);
}

void NorvaDSP::updateActiveVoicesSource()
{
    updateVoiceUsageSource();
}

// Fades the other voices on the pitch over 20 ms, 960 samples at 48,000 Hz. Channels are not
// compared, and no fadingSteals_ bit is set, so these voices can still be chosen for a steal.
void NorvaDSP::fadeSameNoteVoices(int32_t position, int32_t note)
{
    if (param(kParamLimitSameNotePolyphony).plain < 0.5)
        return;
    const auto d = static_cast<int32_t>(sampleRate_ * 0.02);
    for (int32_t p = 0; p < activeVoices_.size(); ++p) {
        if (p == position)
            continue;
        Voice& voice = *activeVoices_[p].voice;
        if (voice.note.note == note)
            fadeVoice(voice, d);
    }
}

void NorvaDSP::fadeVoice(Voice& voice, int32_t samples)
{
    for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k)
        voice.envelope(k).fadeOut(samples);
}

// A soft stop: the active voices fade and the countdown is set one sample past the fade. With
// nothing sounding the state is reset at once.
void NorvaDSP::fadeAllNotesOff()
{
    if (activeVoices_.empty()) {
        resetPlayState();
        return;
    }
    for (int32_t ch = 0; ch < kNumChannels; ++ch) {
        HeldNoteList& list = heldNotes_[static_cast<size_t>(ch)];
        for (const HeldNote& n : list)
            queueNoteDisplay(n.pitch, 0);
        // With the lists empty, a mono release finds no Held key and starts no note during the
        // fade.
        list.clear();
    }
    const int32_t samples = std::max(1, static_cast<int32_t>(sampleRate_ * kStealFadeSeconds));
    for (int32_t p = 0; p < activeVoices_.size(); ++p) {
        fadeVoice(*activeVoices_[p].voice, samples);
        fadingSteals_ |= 1u << activeVoices_[p].slot;
    }
    allNotesOffCountdown_ = samples + 1;
    noteSinceAllNotesOff_ = false;
}

// The order matters. The held lists are emptied first, so the removals find no entry and report no
// note end. The stamp counter is zeroed after them, because each removal sets it from the stamps
// in the list.
void NorvaDSP::resetPlayState()
{
    allNotesOffCountdown_ = 0;
    for (int32_t ch = 0; ch < kNumChannels; ++ch) {
        HeldNoteList& list = heldNotes_[static_cast<size_t>(ch)];
        for (const HeldNote& n : list)
            queueNoteDisplay(n.pitch, 0);
        list.clear();
    }
    resetControllers();
    focus_ = nullptr;
    for (int32_t p = 0; p < activeVoices_.size(); ++p)
        removeActiveVoice(p, false);
    activeVoices_.clear();
    // A bit left from an old voice would remove the next note that takes its slot.
    pendingReleases_ = 0;
    fadingSteals_ = 0;
    for (int32_t v = 0; v < kNumVoices; ++v)
        voices_[static_cast<size_t>(v)].active = false;
    updateActiveVoicesSource();
    activeCount_ = 0;
    // The modules start afresh from their values, and nothing glides on; a held pedal stays down.
    resetModules();
    jumpSmoothersToTargets();
    stampCounter_ = 0;
    clearMixStreams();
}
