/*
 * Plays an instrument's sample regions for one voice: a note start picks the matching regions,
 * starts a player for each in the unison voices, and render sums those players into the output. A
 * render first checks that the players still belong to the published instrument, then runs a
 * deferred start, follows the pitch source, lets updateBlock turn changed parameters into steps,
 * gains and warp amounts, and renders the sub-samples last. The changed masks carry work between
 * the calls: a start sets them whole and updateBlock clears them. The players may be made on
 * another thread, so an empty span of voices means nothing to play.
 */
#include "source/DSP/Oscillators/MultiSampleOsc.h"

#include "source/Core/Math/FastExp.h"
#include "source/Core/Math/TempoDivision.h"
#include "source/Core/Math/TransportState.h"
#include "source/Core/Math/UnitDraw.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Samples/SfzSound.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace {

using MS = MultiSampleOscState;

// As a changed mask this makes updateBlock treat each parameter as new, whatever it held before.
constexpr uint64_t kAllChanged = ~uint64_t(0);
// exp(n * kSemitone) is 2^(n / 12), so n = 12 gives a factor of 2.
constexpr double kSemitone = 0.057762265046662105;  // ln 2 / 12
constexpr double kInverse440 = 0.0022727272727272726;
// Zone notes far outside the keyboard still give finite rates.
constexpr int32_t kLowestZoneNote = -256;
constexpr int32_t kHighestZoneNote = 383;

// k must lie in 0..63, as a shift by 64 or more is undefined.
constexpr uint64_t bit(int32_t k)
{
    return uint64_t(1) << k;
}

// Bits 3 to 7, 34 and 36. A change in one of them makes pitchOffsetCache_ stale; zoneNoteOffset
// and updateBlock both test for it.
constexpr uint64_t kPitchBits = (uint64_t(0x1f) << 3) | bit(34) | bit(36);

// The curve of the envelope times, fine near 0 and coarse near 1: a setting of 0.5 gives 0.03125,
// so a range of 32 seconds stands at 1 second in the middle.
double fifthPower(double v)
{
    const double s = v * v;
    return s * s * v;
}

// Key and velocity ranges include both ends. An attack region also answers the first and legato
// triggers; a release region answers the release trigger alone, so a note start does not sound it.
bool isCandidate(const libsfz::Region& r, int32_t key, int32_t velocity, int32_t trigger)
{
    return r.lokey <= key && key <= r.hikey && r.lovel <= velocity && velocity <= r.hivel &&
           (r.trigger == trigger ||
            (r.trigger == libsfz::kTriggerAttack &&
             (trigger == libsfz::kTriggerFirst || trigger == libsfz::kTriggerLegato)));
}

}  // namespace

MultiSampleOsc::MultiSampleOsc(OscState* module, OscVoiceParams* slotParams, const TransportState* transport)
    : WarpOscillator(module, slotParams, transport),
      state_(module != nullptr ? module->multiSample() : nullptr)
{
    if (state_ != nullptr)
        state_->attachZonePlayers(this);
}

MultiSampleOsc::~MultiSampleOsc()
{
    // After forgetZonePlayerSource state_ is null and there is nothing left to detach from.
    if (state_ != nullptr)
        state_->detachZonePlayers(this);
}

void MultiSampleOsc::makeZonePlayers()
{
    // A second call must not replace the storage, because the audio side may already hold spans
    // into it.
    if (zoneStorage_)
        return;
    zoneStorage_ = std::make_unique<std::array<ZoneVoice, kMaxUnison>>();
    loopPatches_ = std::make_unique<LoopLevelPatches>();
    for (ZoneVoice& v : *zoneStorage_)
        for (SfzRegionPlayer& p : v.players) {
            // setNotifier can have been called before there were players; its stored values reach
            // them here. Later calls go to the players directly.
            p.notifier = notifier_;
            p.sourceCode = notifierCode_;
            p.loopPatches = loopPatches_.get();
        }
    // Stored last and with release order: whoever sees the pointer through the acquire load in
    // zoneVoices also sees the players fully set up.
    zoneVoices_.store(zoneStorage_->data(), std::memory_order_release);
}

const MultiSampleOsc::ZoneVoice& MultiSampleOsc::zoneVoice(int32_t i) const
{
    // Made at the first call, not with the module: its players' readers take the interpolation
    // kernel, which a module loaded only to list its classes never builds.
    static const ZoneVoice idle{};
    const auto voices = zoneVoices();
    return voices.empty() ? idle : voices[size_t(i)];
}

std::vector<PublisherEntry>& MultiSampleOsc::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    if (state_ != nullptr)
        entries.push_back({&moduleParams_, state_});
    return entries;
}

// The address alone does not identify an instrument, since a new one can be made where a freed one
// stood; the serial and the count of audio edits settle it. instrument_ is only compared here, not
// read through, because it may already dangle.
bool MultiSampleOsc::startedFrom(const libsfz::Sound* instrument) const
{
    if (instrument != instrument_)
        return false;
    return instrument == nullptr ||
           (instrument->serial() == instrumentSerial_ && instrument->audioEdits() == instrumentEdits_);
}

const libsfz::Sound* MultiSampleOsc::followInstrument()
{
    const libsfz::Sound* published = state_ != nullptr ? state_->playedInstrument() : nullptr;
    if (!startedFrom(published)) {
        // The players' regions may belong to an instrument that is about to be freed: they are
        // dropped without being read.
        resetZonePlayers();
        // The identity is copied while the published instrument is at hand, so that later
        // comparisons need nothing from the old object.
        instrument_ = published;
        instrumentSerial_ = published != nullptr ? published->serial() : 0;
        instrumentEdits_ = published != nullptr ? published->audioEdits() : 0;
    }
    return published;
}

void MultiSampleOsc::resetZonePlayers()
{
    // With no zones left to keep, a hand-over that was still waiting for its start is cancelled
    // too.
    appendZones_ = false;
    for (ZoneVoice& v : zoneVoices()) {
        v.fading.fill(0);
        for (SfzRegionPlayer& p : v.players)
            p.reset();
        v.zones = 0;
        v.delay = 0;
    }
}

void MultiSampleOsc::fadeOutZones()
{
    // At an oversampled rate of 192000 this gives 384 sub-samples. At least 1 is kept because
    // renderVoices divides by it.
    fadeLength_ = std::max(1, int32_t(oversampledRate_ * kHandOverFadeSeconds));
    for (ZoneVoice& v : zoneVoices()) {
        for (int32_t k = 0; k < v.zones; ++k)
            if (v.players[size_t(k)].playing() && v.fading[size_t(k)] == 0)
                v.fading[size_t(k)] = fadeLength_;
        // The outgoing zones fall at once; a delay left from their own start would hold the fade
        // back.
        v.delay = 0;
    }
    appendZones_ = true;
}

void MultiSampleOsc::setNotifier(VoiceDeallocateNotifier* notifier, int32_t code)
{
    // Every unison voice reports: with detune, any of them can be the last to end.
    notifier_ = notifier;
    notifierCode_ = code;
    for (ZoneVoice& v : zoneVoices())
        for (SfzRegionPlayer& p : v.players) {
            p.notifier = notifier;
            p.sourceCode = code;
        }
}

double MultiSampleOsc::zoneNoteOffset(bool zoneOnly)
{
    // The cached offset is refreshed only on a changed bit, so a caller that needs a current value
    // after a jump sets the mask first, as the note starts do.
    if ((params_->changedMask & kPitchBits) != 0 || tuningChanged)
        pitchOffsetCache_ = pitchOffset(-1, 0);
    double r = pitchOffsetCache_;
    if (!zoneOnly)
        return r;
    // Takes back what Fine and Coarse Pitch added: a Fine of 0.75 is removed as 0.5 semitone, a
    // Coarse Pitch of 0.75 as 32 semitones.
    if (pitchMode() < 3)
        r += 1.0 - 2.0 * value(OscState::kParamFine);
    r -= (value(OscState::kParamCoarsePit) - 0.5) * 128.0;
    return r;
}

int32_t MultiSampleOsc::zoneNoteFor(int32_t n)
{
    // Rounds to the nearest note. With note 60, no offset and a Timbre Shift of 0.59375 the shift
    // is 12 semitones and the zone note 48.
    const double v = std::floor(double(n) + 0.5 + zoneNoteOffset(true) -
                                (moduleValue(MS::kParamTimbreShift) - 0.5) * 128.0);
    // A value that is not finite is replaced before the clamp and the cast, as converting NaN to
    // an integer is undefined.
    return int32_t(
        std::clamp(std::isfinite(v) ? v : 60.0, double(kLowestZoneNote), double(kHighestZoneNote)));
}

void MultiSampleOsc::noteStart(int32_t n, float velocity, uint32_t flags)
{
    // Comes first because it may drop the players: the legato test below must see the zones that
    // are really left.
    followInstrument();
    pendingStart_ = false;
    const bool legato = (flags & kStartLegato) != 0;
    if (!legato && (flags & kStartFadeReset) != 0)
        fadeOutZones();
    else if (!legato)
        resetZonePlayers();
    note = n;
    unisonCount_ = std::clamp(int32_t(plainUnison()), 1, kMaxUnison);
    // Must precede zoneNoteFor, which refreshes the cached pitch offset only when the mask says
    // so.
    params_->changedMask = kAllChanged;
    moduleParams_.changedMask = kAllChanged;
    // A value that no computed pitch equals makes updateBlock work out the rate again even when
    // the new note has the old one's pitch.
    pitch_ = followedPitch_ = hzOffsetCache_ = kNeverSeen;
    refreshPending = true;
    const auto voices = zoneVoices();
    if (legato && !voices.empty() && voices[0].zones > 0)
        return;  // the sounding zones go on; only the pitch moves
    zoneNote_ = zoneNoteFor(n);
    // The floor of one velocity step keeps velocity_ above 0, which releaseZonesForNote and
    // releaseStartsRegions require before they consider release regions.
    velocity_ = velocity > 1.0f / 127.0f ? velocity : 1.0f / 127.0f;
    // Pitch p stands for 2^((p + 61) / 12) Hz, and updateBlock multiplies 2^(p / 12) by this
    // factor. The product is the played frequency over the zone note's own: 440 Hz played through
    // zone note 57 (220 Hz) gives 2, through zone note 69 gives 1.
    timbreCorrection_ = fastExp(double(130 - zoneNote_) * kSemitone) * kInverse440;
    noteStarted = true;
    startNote(zoneNote_, velocity_, legato ? libsfz::kTriggerLegato : libsfz::kTriggerFirst, false);
}

// Only remembers the note. The next render hands it to noteStart with no flags, which also raises
// the velocity to its floor.
void MultiSampleOsc::startAtFirstRender(int32_t n, float velocity)
{
    note = n;
    velocity_ = velocity;
    pendingStart_ = true;
}

void MultiSampleOsc::startNote(int32_t v, float x, int32_t trigger, bool firstOnly)
{
    const libsfz::Sound* sound = followInstrument();
    const auto voices = zoneVoices();
    // A release start leaves the flag alone, so a choked note stays choked through its note-off.
    if (trigger != libsfz::kTriggerRelease)
        choked_ = false;
    if (sound == nullptr || voices.empty())
        return;
    if (trigger != libsfz::kTriggerLegato && trigger != libsfz::kTriggerRelease)
        loopPatches_->clear();  // the instrument's samples may have changed since the last note
    const float keyScale = value(OscState::kParamPitchTrack) >= 0.5 ? 1.0f : 0.0f;

    std::optional<SfzRegionPlayer::Envelope> envelope;
    if (moduleValue(MS::kParamEnvOverride) >= 0.5)
        envelope = SfzRegionPlayer::Envelope{0.0f,
                                             0.0f,
                                             float(32.0 * fifthPower(moduleValue(MS::kParamEnvAttack))),
                                             float(32.0 * fifthPower(moduleValue(MS::kParamEnvHold))),
                                             float(32.0 * fifthPower(moduleValue(MS::kParamEnvDecay))),
                                             float(100.0 * moduleValue(MS::kParamEnvSustain)),
                                             float(32.0 * fifthPower(moduleValue(MS::kParamEnvRelease)))};
    std::optional<float> velTrack;
    if (moduleValue(MS::kParamVelTrackOverride) >= 0.5)
        velTrack = float(100.0 * moduleValue(MS::kParamVelTrack));

    // The delay is taken whether or not the envelope override is on. A setting of 0.5 gives 8 *
    // 0.03125 = 0.25 seconds, or 48000 sub-samples at a rate of 192000; synced, a division length
    // of 0.25 at tempo 120 gives 0.5 seconds. A tempo of 0 or less gives no delay.
    const double d = moduleValue(MS::kParamEnvDelay);
    double seconds = 8.0 * fifthPower(d);
    if (moduleValue(MS::kParamEnvDelayBeatSync) >= 0.5) {
        const double tempo = transport_ != nullptr ? transport_->tempo : 120.0;
        seconds = tempo > 0.0 ? syncDivisionLength(int32_t(std::floor(46.0 * d + 0.5))) * 240.0 / tempo : 0.0;
    }
    const double delayFrames = std::floor(double(oversampledRate_) * seconds);
    // Capped before the cast so that the count fits an int32_t.
    const int32_t delay = delayFrames > 0.0 ? int32_t(std::min(delayFrames, 1e9)) : 0;

    const int32_t V = std::clamp(int32_t(x * 127.0f + 0.5f), 0, 127);
    // Only the matching uses the clamped note. The players get the unclamped v, so a zone note of
    // 140 picks the regions of key 127 but keeps its distance from them.
    const int32_t K = std::clamp(v, 0, 127);
    // One draw serves all regions of this start. As the test below includes lorand and excludes
    // hirand, regions whose ranges meet at 0.5 do not both sound.
    const double r = module_ != nullptr ? unitFromDraw(module_->random()) : 0.0;
    const double rp = moduleValue(MS::kParamRandomPhase);
    const double q = 0.25 * rp * rp * rp;
    // Only the distance of this voice's Start value from the module's own setting is passed on:
    // 0.6 against a setting of 0.5 gives 0.1.
    const auto startOffset = module_ != nullptr ? float(value(OscState::kParamStart)) -
                                                      float(module_->param(OscState::kParamStart).normalized)
                                                : 0.0f;
    const int32_t count = unisonCount_;
    // Which unison voices start with a random delay.
    const int32_t firstRandom = count == 1 ? 0 : (count % 2 == 1 ? 1 : 2);

    // A release start adds its zones after the ones still sounding out their release, a start
    // that takes the voice over after the ones fading out.
    const bool handOver = appendZones_;
    int32_t i = trigger == libsfz::kTriggerRelease || handOver ? voices[0].zones : 0;
    appendZones_ = false;
    // With all slots taken the new zones overwrite from slot 0. The zone count then stays at its
    // maximum, so the remaining old ones are still rendered.
    if (i >= kMaxZones)
        i = 0;
    std::vector<int32_t>& sets = sound->touchedSets();
    sets.clear();
    for (const libsfz::Region& region : sound->regions()) {
        if (!isCandidate(region, K, V, trigger))
            continue;
        // The group is noted before the turn and random tests, so its round robin moves on even
        // when this region stays silent. The list is not grown past its capacity, which keeps
        // push_back from allocating during a note start.
        if (region.seq_length > 0 && std::find(sets.begin(), sets.end(), region.groupNumber) == sets.end() &&
            sets.size() < sets.capacity())
            sets.push_back(region.groupNumber);
        if (region.roundRobin != region.seq_position || !(region.lorand <= r && r < region.hirand))
            continue;
        if (state_ != nullptr) {
            state_->displayedRegion.exchange(&region);
            state_->displayedOscillator.exchange(this);
        }
        // Voices beyond the unison count get the zone as well. All voices thus keep the same zone
        // layout, and the count of voice 0 can stand for the others when zones are appended.
        for (int32_t u = 0; u < kMaxUnison; ++u) {
            ZoneVoice& zv = voices[size_t(u)];
            float timeOffset = 0.0f;
            if (u >= firstRandom && module_ != nullptr)
                timeOffset = float(-unitFromDraw(module_->random()) * q);
            zv.delay = delay;
            zv.zones = std::max(zv.zones, i + 1);
            // Negative means rising. The old zones hold the same length as a positive count, so
            // both sides move through the fade in step.
            zv.fading[size_t(i)] = handOver ? -fadeLength_ : 0;
            SfzRegionPlayer& player = zv.players[size_t(i)];
            player.start(v, x, &region, oversampledRate_, startOffset, timeOffset, envelope, velTrack,
                         keyScale);
            // A release start need not change the pitch, so updateBlock might not set the step of
            // this new player; it is given here from the current rate.
            applyStep(u, player);
        }
        ++i;
        if (firstOnly || i >= kMaxZones)
            break;
    }
    // The turns advance only after all regions were tested, otherwise one note could match two
    // positions of a group. A seq_length of 2 runs through 0, 1, 2 and back to 0.
    for (int32_t set : sets)
        for (const libsfz::Region& region : sound->regions())
            if (region.groupNumber == set) {
                const int32_t length = region.seq_length + 1;
                region.roundRobin = length > 0 ? (region.roundRobin + 1) % length : 0;
            }
}

void MultiSampleOsc::startFromGlideSource(int32_t n, uint32_t flags, const MultiSampleOsc& source)
{
    const libsfz::Sound* sound = followInstrument();
    pendingStart_ = false;
    if (flags & kStartFadeReset)
        requestDeclick();
    note = n;
    velocity_ = std::max(source.velocity_, 1.0f / 127.0f);
    choked_ = source.choked_;
    params_->changedMask = kAllChanged;
    moduleParams_.changedMask = kAllChanged;
    pitch_ = followedPitch_ = hzOffsetCache_ = kNeverSeen;
    refreshPending = true;
    const auto voices = zoneVoices();
    const auto sourceVoices = source.zoneVoices();
    // On a legato start zones of this voice that are already there go on; otherwise the source
    // voice's zones are taken over, retuned to this voice's zone note.
    if ((flags & kStartLegato) == 0 || voices.empty() || voices[0].zones == 0) {
        zoneNote_ = zoneNoteFor(n);
        timbreCorrection_ = fastExp(double(130 - zoneNote_) * kSemitone) * kInverse440;
        copyUnisonStateFrom(source);
        const float keyScale = value(OscState::kParamPitchTrack) >= 0.5 ? 1.0f : 0.0f;
        // Only players of the instrument this slot hands out now are continued.
        if (sound != nullptr && source.startedFrom(sound) && !voices.empty() && !sourceVoices.empty()) {
            for (size_t u = 0; u < voices.size(); ++u) {
                ZoneVoice& to = voices[u];
                const ZoneVoice& from = sourceVoices[u];
                for (size_t z = 0; z < to.players.size(); ++z)
                    to.players[z].retune(from.players[z], zoneNote_, keyScale);
                to.zones = from.zones;
                to.delay = from.delay;
            }
        } else {
            resetZonePlayers();
        }
    }
    if (state_ != nullptr) {
        const libsfz::Region* shown = nullptr;
        const int32_t zones = voices.empty() ? 0 : voices[0].zones;
        // Shows the zone added last that still has a region, or none.
        for (int32_t z = zones - 1; z >= 0 && shown == nullptr; --z)
            shown = voices[0].players[size_t(z)].region();
        state_->displayedRegion.exchange(shown);
        state_->displayedOscillator.exchange(this);
    }
}

void MultiSampleOsc::releaseZonesForNote()
{
    const libsfz::Sound* sound = followInstrument();
    for (ZoneVoice& v : zoneVoices())
        for (int32_t z = 0; z < v.zones; ++z) {
            SfzRegionPlayer& p = v.players[size_t(z)];
            // One-shot regions are left to play to their end.
            if (p.region() != nullptr && p.region()->loopMode != libsfz::kLoopOneShot)
                p.release();
        }
    // Uses the velocity of the note-on and starts at most one release region.
    if (sound != nullptr && velocity_ > 0.0f)
        startNote(zoneNote_, velocity_, libsfz::kTriggerRelease, true);
}

void MultiSampleOsc::chokeGroup(int32_t n, float velocity)
{
    const libsfz::Sound* sound = followInstrument();
    if (sound == nullptr)
        return;
    // Most instruments name no off_by: then the regions are not walked.
    const auto voices = zoneVoices();
    bool chokable = false;
    for (const ZoneVoice& v : voices)
        for (int32_t z = 0; z < v.zones && !chokable; ++z) {
            const libsfz::Region* r = v.players[size_t(z)].region();
            chokable = r != nullptr && r->off_by != 0;
        }
    if (!chokable)
        return;
    // A velocity that rounds to 0 counts as 1, so a very soft note can still match regions that
    // begin at velocity 1.
    int32_t V = std::clamp(int32_t(velocity * 127.0f + 0.5f), 0, 127);
    if (V < 2)
        V = 1;
    for (const libsfz::Region& region : sound->regions()) {
        if (region.group == 0 || region.trigger != libsfz::kTriggerAttack || !isCandidate(region, n, V, 0))
            continue;
        for (ZoneVoice& v : voices)
            for (int32_t z = 0; z < v.zones; ++z) {
                SfzRegionPlayer& p = v.players[size_t(z)];
                if (p.region() != nullptr && p.region()->off_by == region.group) {
                    p.release();
                    choked_ = true;
                }
            }
    }
}

bool MultiSampleOsc::sounding() const
{
    const auto voices = zoneVoices();
    for (int32_t u = 0; u < unisonCount_ && !voices.empty(); ++u) {
        const ZoneVoice& v = voices[size_t(u)];
        for (int32_t z = 0; z < v.zones; ++z)
            if (v.players[size_t(z)].playing())
                return true;
    }
    return false;
}

bool MultiSampleOsc::releaseStartsRegions() const
{
    // A choked note has ended for good: its note-off starts nothing the voice should wait for.
    if (instrument_ == nullptr || !(velocity_ > 0.0f) || choked_)
        return false;
    const int32_t V = std::clamp(int32_t(velocity_ * 127.0f + 0.5f), 0, 127);
    const int32_t K = std::clamp(zoneNote_, 0, 127);
    // Round robin and random range are not tested, so this can answer true although the note-off
    // then finds no region whose turn it is. Callers learn that a start is possible, not that it
    // will happen.
    for (const libsfz::Region& region : instrument_->regions())
        if (isCandidate(region, K, V, libsfz::kTriggerRelease))
            return true;
    return false;
}

void MultiSampleOsc::applyStep(int32_t u, SfzRegionPlayer& player) const
{
    const auto ratio = float(rateMultiplier_ * detuneRatios_[size_t(u)]);
    const double step = double(ratio) * player.baseStep();
    // The step is kept in 0..1. NaN fails the comparison and becomes 0, which holds the player in
    // place.
    player.effectiveStep = step >= 0.0 ? std::min(step, 1.0) : 0.0;
}

void MultiSampleOsc::updateBlock()
{
    const uint64_t slotMask = params_->changedMask;
    const uint64_t moduleMask = moduleParams_.changedMask;
    // Nothing below may depend on a value that changes without one of these flags, or it would go
    // stale here.
    if (!refreshPending && slotMask == 0 && moduleMask == 0 && !tuningChanged && !followedPitchChanged_)
        return;

    // Before the players are made there are no zones: the loops over them run empty.
    const auto voices = zoneVoices();
    const int32_t playable = voices.empty() ? 0 : kMaxUnison;
    bool unisonChanged = false;
    if (slotMask & bit(OscState::kParamUnison)) {
        unisonChanged = true;
        const int32_t before = unisonCount_;
        const int32_t c = std::clamp(int32_t(plainUnison()), 1, kMaxUnison);
        // Voices that join a running note continue the zones of the last one.
        const float keyScale = value(OscState::kParamPitchTrack) >= 0.5 ? 1.0f : 0.0f;
        // Going from 2 voices to 4, voices 2 and 3 both take over the zones of voice 1, including
        // a delay still running.
        for (int32_t i = std::max(before, 1); i < std::min(c, playable); ++i) {
            const ZoneVoice& from = voices[size_t(before - 1)];
            ZoneVoice& to = voices[size_t(i)];
            for (size_t z = 0; z < to.players.size(); ++z)
                to.players[z].retune(from.players[z], zoneNote_, keyScale);
            to.zones = from.zones;
            to.delay = from.delay;
        }
        unisonCount_ = c;
    }
    const int32_t n = unisonCount_;

    const int32_t mode = pitchMode();
    if ((slotMask & kPitchBits) || tuningChanged || refreshPending)
        pitchOffsetCache_ = pitchOffset(-1, 0);
    tuningChanged = false;
    // A followed pitch counts octaves, so this is the inverse of liveValue: 5 octaves give 60 - 61
    // = -1 before the slot's offset.
    const double p =
        mode < 3 ? pitchOffsetCache_ + notePitch_ : 12.0 * followedPitch_ + pitchOffsetCache_ - 61.0;
    const bool recompute = hzOffsetMovesPitch(mode);
    bool pitchChanged = false;
    if (p != pitch_ || recompute) {
        // Must be set before the Hz offset is applied, because liveValue reads it.
        pitch_ = p;
        double m = fastExp(p * kSemitone) * timbreCorrection_;
        if (mode == 3) {
            const double f = std::exp2(liveValue());
            // The cached 0..1 setting spans -1000 to 1000 Hz. At 440 Hz a setting of 0.75 adds
            // 500, so the rate grows by 940 / 440, about 2.14. A sum below zero is folded back to
            // a positive frequency.
            const double h = -1000.0 + 2000.0 * hzOffsetCache_;
            m *= f > 0.0 ? std::fabs(f + h) / f : 1.0;
        }
        rateMultiplier_ = std::isfinite(m) ? m : 0.0;
        pitchChanged = true;
    }

    const uint64_t detuneBits = bit(25) | bit(26) | bit(43) | bit(44) | bit(45);
    // The ratios have to be current before the steps are set, since applyStep multiplies by them.
    if (unisonChanged || (slotMask & detuneBits))
        updateUnisonDetuneRatios(n);
    if (unisonChanged || pitchChanged || (slotMask & detuneBits))
        for (int32_t u = 0; u < std::min(n, playable); ++u) {
            ZoneVoice& v = voices[size_t(u)];
            for (int32_t z = 0; z < v.zones; ++z)
                applyStep(u, v.players[size_t(z)]);
        }

    updatePanAndUnisonStereo(slotMask, unisonChanged, n);

    const SampleWarpSetting w =
        updateSampleWarps(moduleParams_, moduleMask, slotMask, unisonChanged, n, fastPath_);
    if (w.changed)
        for (int32_t i = 0; i < std::min(n, playable); ++i) {
            ZoneVoice& v = voices[size_t(i)];
            for (int32_t z = 0; z < v.zones; ++z)
                v.players[size_t(z)].setWarpModes(w.mode1, float(warp1Amounts_[size_t(i)]), w.mode2,
                                                  float(warp2Amounts_[size_t(i)]), w.second1, w.second2);
        }
    // A new note begins with its warp amounts in place. Without this they would glide there from
    // the players' earlier values, as renderVoices moves them gradually.
    if (noteStarted) {
        for (ZoneVoice& v : voices)
            for (int32_t z = 0; z < v.zones; ++z)
                for (SampleUnisonVoice::Warp& w : v.players[size_t(z)].warps())
                    w.amount = w.target;
        noteStarted = false;
    }
    // Cleared last, after the helpers above have had their chance to see which parameters changed.
    moduleParams_.changedMask = 0;
    params_->changedMask = 0;
    refreshPending = false;
}

// Warped adds the gliding amounts and the cross modulation to each read; the plain form leaves
// them out. Output is added to left and right, so the caller must pass them zeroed and with room
// for four sub-samples.
template <bool Warped, bool Wide>
void MultiSampleOsc::renderVoices(const VoiceSourceSlots& sources, float* left, float* right)
{
    const auto voices = zoneVoices();
    const int32_t n = unisonCount_;
    const int32_t f = std::clamp(renderFactor_, 1, 4);
    const double z = frequencyOffsetScale_;
    CrossModRecord record;
    // The zones fading at one sub-sample stand at the same place of the fade: its cosine is
    // taken once for all of them (a sub-sample's neighbour stands one place on, in another entry).
    int32_t cosineAt[2] = {-1, -1};
    float cosines[2] = {0.0f, 0.0f};
    if (voices.empty()) {
        // The records are cleared so that samples of an earlier render do not remain in them.
        for (int32_t i = 0; i < n; ++i)
            unison_[size_t(i)] = {};
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        ZoneVoice& v = voices[size_t(i)];
        const int32_t zones = v.zones;
        // A lone voice is both channels' output, as in the other kinds.
        const UnisonGain g = n > 1 ? unisonGains_[size_t(i)] : UnisonGain{};
        UnisonRecord& out = unison_[size_t(i)];
        for (int32_t j = 0; j < f; ++j) {
            float l = 0.0f, r = 0.0f;
            if constexpr (Warped) {
                // Each sub-sample covers a thousandth of the remaining distance, about 63 percent
                // after 1000. This stands before the delay test, so the amounts keep gliding while
                // the voice waits.
                for (int32_t k = 0; k < zones; ++k)
                    for (SampleUnisonVoice::Warp& w : v.players[size_t(k)].warps())
                        w.amount += (w.target - w.amount) * 0.001f;
                // Player 0's amounts stand for the whole unison voice: updateBlock gives its zones
                // the same targets, and the modulation is worked out once for all of them.
                const auto& w0 = v.players[0].warps();
                crossModulationValues(i, j, record, w0[0].amount, w0[1].amount, sources);
            }
            // The sub-sample that takes the count from 1 to 0 is already rendered: a delay of 3
            // gives two silent sub-samples and sound on the third. A delay of 1 acts like none.
            if (v.delay > 0 && v.delay-- > 1) {
                out[size_t(j)] = 0.0f;
                continue;
            }
            for (int32_t k = 0; k < zones; ++k) {
                SfzRegionPlayer& p = v.players[size_t(k)];
                float a = 0.0f, b = 0.0f;
                if constexpr (Warped) {
                    const double frequency = double(record.frequency) * 16.0 * z;
                    const double phase = double(record.phaseOffset) * 256.0;
                    const double linear = double(record.linearFrequency) * 12.0 * z;
                    if constexpr (Wide) {
                        a = p.renderSampleAvx2(record.gain, frequency, phase, linear);
                        b = p.renderSecondChannelAvx2<true>(record.gain);
                    } else {
                        a = p.renderSample(record.gain, frequency, phase, linear);
                        b = p.renderSecondChannel<true>(record.gain);
                    }
                } else if constexpr (Wide) {
                    a = p.renderPlainAvx2();
                    b = p.renderSecondChannelAvx2<false>(1.0f);
                } else {
                    a = p.renderPlain();
                    b = p.renderSecondChannel<false>(1.0f);
                }
                if (int32_t& fade = v.fading[size_t(k)]; fade != 0) {
                    // Across a hand-over the last note's zones fall and the new ones rise as raised
                    // cosines (fade > 0: sub-samples left of a fall, < 0: of a rise).
                    const bool falling = fade > 0;
                    // With a length of 384 the first sub-sample takes 384 to 383 and -384 to -383,
                    // both at place 1. At place 192 the cosine is 0 and both weights are 0.5; at
                    // 384 the fall ends at 0 and the rise at 1. The two weights add up to 1
                    // throughout.
                    fade += falling ? -1 : 1;
                    const int32_t at = fadeLength_ - std::abs(fade);
                    const size_t entry = size_t(at & 1);
                    if (cosineAt[entry] != at) {
                        cosineAt[entry] = at;
                        cosines[entry] = std::cos(std::numbers::pi_v<float> * float(at) / float(fadeLength_));
                    }
                    const float c = cosines[entry];
                    const float w = falling ? 0.5f + 0.5f * c : 0.5f - 0.5f * c;
                    a *= w;
                    b *= w;
                    // The finished zone goes idle but keeps its slot, since the zone indices of
                    // the others must not move.
                    if (falling && fade == 0)
                        p.reset();
                }
                l += a;
                r += b;
            }
            // The record holds the mean of both channels before the stereo gains, so the voice's
            // panning does not alter it.
            out[size_t(j)] = 0.5f * (l + r);
            left[j] += l * g.left;
            right[j] += r * g.right;
        }
    }
}

void MultiSampleOsc::render(const RenderContext& /*context*/, OscChannelPair out,
                            const VoiceSourceSlots& sources)
{
    followInstrument();
    // Runs after followInstrument and before updateBlock, so the new note's pitch, steps and warp
    // amounts are ready for this same render.
    if (pendingStart_)
        noteStart(note, velocity_, 0);
    followPitchSource();
    updateBlock();
    alignas(16) float left[4] = {};
    alignas(16) float right[4] = {};
    // Chosen once per render; the loops themselves then carry no test of the path.
    const bool wide = OctavePyramidReader::path() == CpuPath::Avx2;
    if (fastPath_)
        wide ? renderVoices<false, true>(sources, left, right)
             : renderVoices<false, false>(sources, left, right);
    else
        wide ? renderVoices<true, true>(sources, left, right)
             : renderVoices<true, false>(sources, left, right);
    writeSummedSubSamples(left, right, out);
    showPosition();
}

void MultiSampleOsc::showPosition()
{
    // Only the oscillator that last started or took over zones reports, so voices sharing the
    // module do not overwrite each other's position.
    if (state_ == nullptr || state_->displayedOscillator.load(std::memory_order_relaxed) != this)
        return;
    const libsfz::Region* shown = state_->displayedRegion.load(std::memory_order_relaxed);
    const auto voices = zoneVoices();
    for (int32_t z = 0; z < (voices.empty() ? 0 : voices[0].zones); ++z) {
        const SfzRegionPlayer& p = voices[0].players[size_t(z)];
        // The displayed region is compared by address and not read through. If several zones play
        // it, the last one's position is shown.
        if (p.region() == shown && shown != nullptr)
            state_->displayedPosition.store(p.framePosition(), std::memory_order_relaxed);
    }
}

template void MultiSampleOsc::renderVoices<false, false>(const VoiceSourceSlots&, float*, float*);
template void MultiSampleOsc::renderVoices<true, false>(const VoiceSourceSlots&, float*, float*);
template void MultiSampleOsc::renderVoices<false, true>(const VoiceSourceSlots&, float*, float*);
template void MultiSampleOsc::renderVoices<true, true>(const VoiceSourceSlots&, float*, float*);
