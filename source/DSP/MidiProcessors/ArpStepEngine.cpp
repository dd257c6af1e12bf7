#include "source/DSP/MidiProcessors/ArpStepEngine.h"

#include "source/Core/Math/TransportState.h"
#include "source/DSP/MidiProcessors/ArpOrder.h"
#include "source/Modules/Clips/NotePlayback.h"

#include <algorithm>
#include <cmath>

namespace {

// Song positions summed sample by sample land a little below a grid line they reach; steps and
// lengths are taken this much later so that they fall on the same sample for every block length.
constexpr double kGridEdge = 1e-9;

}  // namespace

ArpStepEngine::ArpStepEngine(ArpStepHost& host, const TransportState& transport)
    : host_(host), transport_(transport)
{}

double ArpStepEngine::swungSongPosition() const
{
    return transport_.swungPosition;
}

void ArpStepEngine::restartCycle(bool release, int32_t shape)
{
    if (release)
        releaseSoundingNotes();
    stepIndex = -1;
    currentIndex = -1;
    if (shape != kArpRandNoDup)
        noteLastRandom = -1;
    updateCycleLength(shape);
}

void ArpStepEngine::updateCycleLength(int32_t shape)
{
    cycleLength = arpCycleLength(shape, heldCount());
}

void ArpStepEngine::resetTiming(int32_t shape)
{
    if (shape == kArpPattern)
        return;
    stepIndex = -1;
    lastTick = INT64_MIN;
    nextFreeStep = -1.0;
    freeCount = 0.0;
}

void ArpStepEngine::holdSyncedTick()
{
    lastTick = static_cast<int64_t>(std::floor(stepsPerBeat * swungSongPosition() + kGridEdge));
}

void ArpStepEngine::shuffleOnceOrder(uint32_t seed)
{
    ::shuffleOnceOrder(noteOnceOrder_.data(), std::clamp(heldCount(), 0, kMaxHeldNotes), seed);
}

void ArpStepEngine::updateRate(const ArpStepSettings& settings)
{
    if (!settings.beatSync) {
        freePeriod = settings.freeMilliseconds * 0.001 * transport_.sampleRate;
        return;
    }
    if (settings.rateFactor != stepsPerBeat) {
        stepsPerBeat = settings.rateFactor;
        holdSyncedTick();
    }
}

void ArpStepEngine::endSounding(int32_t index)
{
    const SoundingNote note = sounding_[static_cast<size_t>(index)];
    if (host_.canSend())
        host_.sendNoteOff(note.channel, note.pitch, kReleaseVelocity, note.noteId);
    for (int32_t i = index + 1; i < soundingCount_; ++i)
        sounding_[static_cast<size_t>(i - 1)] = sounding_[static_cast<size_t>(i)];
    --soundingCount_;
}

void ArpStepEngine::releaseSoundingNotes()
{
    if (!host_.canSend()) {
        releasePending = true;
        return;
    }
    for (int32_t i = 0; i < soundingCount_; ++i) {
        const SoundingNote& note = sounding_[static_cast<size_t>(i)];
        host_.sendNoteOff(note.channel, note.pitch, kReleaseVelocity, note.noteId);
    }
    soundingCount_ = 0;
}

void ArpStepEngine::sendNoteExpression(const ArpNote* held, int32_t index, double value, bool outputOnly)
{
    if (!host_.canSend())
        return;
    for (int32_t i = 0; i < soundingCount_; ++i) {
        const SoundingNote& note = sounding_[static_cast<size_t>(i)];
        if (note.held == held)
            host_.sendExpression(index, note.channel, note.pitch, note.noteId, value, outputOnly);
    }
}

void ArpStepEngine::passLiveExpression(const ArpNote* held, int32_t index, double value)
{
    for (int32_t i = 0; i < soundingCount_; ++i) {
        const SoundingNote& note = sounding_[static_cast<size_t>(i)];
        if (note.held == held && note.receiver != nullptr)
            note.receiver->setNoteExpression(note.receiverIndex, index, value);
    }
}

bool ArpStepEngine::follow(int32_t noteId, int32_t receiverIndex, NoteExpressionSource::Values* values,
                           NoteExpressionDest* receiver)
{
    if (noteId == -1)
        return false;
    for (int32_t i = 0; i < soundingCount_; ++i) {
        SoundingNote& note = sounding_[static_cast<size_t>(i)];
        if (note.noteId != noteId)
            continue;
        // A voice follows one note: a note it followed before lets go of it.
        detachReceiver(receiver, receiverIndex);
        note.receiver = receiver;
        note.receiverIndex = receiverIndex;
        if (values && note.held)
            for (int32_t index = 0; index < NoteExpressionSource::kNumExpressions; ++index)
                (*values)[static_cast<size_t>(index)] = note.held->getExpression(index);
        return true;
    }
    return false;
}

void ArpStepEngine::voiceEnded(int32_t noteId)
{
    for (int32_t i = 0; i < soundingCount_; ++i) {
        SoundingNote& note = sounding_[static_cast<size_t>(i)];
        if (note.noteId == noteId) {
            note.receiver = nullptr;
            note.receiverIndex = -1;
        }
    }
}

void ArpStepEngine::detachReceiver(const NoteExpressionDest* receiver, int32_t receiverIndex)
{
    if (receiver == nullptr)
        return;
    for (int32_t i = 0; i < soundingCount_; ++i) {
        SoundingNote& note = sounding_[static_cast<size_t>(i)];
        if (note.receiver == receiver && note.receiverIndex == receiverIndex) {
            note.receiver = nullptr;
            note.receiverIndex = -1;
        }
    }
}

void ArpStepEngine::forgetHeldNote(const ArpNote* held)
{
    for (int32_t i = 0; i < soundingCount_; ++i)
        if (sounding_[static_cast<size_t>(i)].held == held)
            sounding_[static_cast<size_t>(i)].held = nullptr;
}

void ArpStepEngine::step()
{
    if (heldCount() == 0)
        return;
    for (int32_t i = soundingCount_ - 1; i >= 0; --i)
        if (--sounding_[static_cast<size_t>(i)].remaining <= 0)
            endSounding(i);
    // A step asked for now is taken once, also when the clock falls due in the same sample.
    const bool due = stepNow;
    stepNow = false;
    const ArpStepSettings& settings = host_.stepSettings();
    if (!settings.beatSync) {
        // A step every free interval: the counter reaches the next step's count on its sample.
        freeCount += 1.0;
        if (freeCount >= nextFreeStep) {
            const double swing = transport_.swing;
            freeInterval = 2.0 * freePeriod * ((stepIndex & 1) != 0 ? swing : 1.0 - swing);
            nextFreeStep = freeCount + freeInterval;
            takeStep();
        } else if (due) {
            takeStep();
        }
        return;
    }
    const auto tick = static_cast<int64_t>(std::floor(swungSongPosition() * stepsPerBeat + kGridEdge));
    if (tick > lastTick) {
        lastTick = tick;
        takeStep();
    } else if (due) {
        takeStep();
    }
}

void ArpStepEngine::takeStep()
{
    const ArpStepSettings& settings = host_.stepSettings();
    const bool skipped =
        settings.chance < 1.0 && ThreadNoteDraws::current().draw() / 32767.0 > settings.chance;
    if (skipped && settings.chancePre)
        return;
    const int32_t cycle = std::max(1, cycleLength);
    if (++stepIndex >= cycle) {
        host_.setTransposeStep(host_.transposeStep() + 1);
        stepIndex %= cycle;
    }
    if (skipped)
        return;
    const int64_t passes = static_cast<int64_t>(cycle) * host_.transposeStep() + stepIndex;
    if (settings.repeats > 0 &&
        static_cast<int64_t>(settings.repeats) * (settings.range + 1) * cycle <= passes)
        return;
    int32_t i = (settings.offset + stepIndex) % cycle;
    if (i < 0)
        i += cycle;
    const int32_t semitones = settings.transpose + settings.shift * host_.transposeIndex();
    const int32_t copies = settings.transposeShape == kArpChord ? settings.range + 1 : 1;
    const int32_t n = heldCount();
    if (settings.shape == kArpChord) {
        currentIndex = -1;
        for (int32_t k = 0; k < copies; ++k)
            for (int32_t h = 0; h < n; ++h)
                playHeldNote(*held_[h], semitones + k * settings.shift, settings);
        return;
    }
    const int32_t picked = arpShapeIndex(settings.shape, i, n, cycle, noteLastRandom, noteOnceOrder_.data(),
                                         ThreadNoteDraws::current());
    currentIndex = picked;
    if (picked < 0 || picked >= n)
        return;
    for (int32_t k = 0; k < copies; ++k)
        playHeldNote(*held_[picked], semitones + k * settings.shift, settings);
}

void ArpStepEngine::playHeldNote(const ArpNote& note, int32_t semitones, const ArpStepSettings& settings)
{
    const auto pitch = static_cast<int16_t>(std::clamp(note.pitch + semitones, 0, 127));
    double velocity = note.velocity;
    if (settings.velocityEnabled) {
        const double decay = settings.velocityDecaySeconds * transport_.sampleRate;
        const double f = decay > 0.0 ? std::clamp(note.age / decay, 0.0, 1.0) : 1.0;
        velocity -= (velocity - settings.velocityTarget / 127.0) * f;
    }
    velocity = std::clamp(velocity, 1.0 / 127.0, 1.0);
    for (int32_t i = soundingCount_ - 1; i >= 0; --i)
        if (sounding_[static_cast<size_t>(i)].pitch == pitch)
            endSounding(i);
    if (!host_.canSend() || soundingCount_ == kMaxSounding)
        return;
    const double stepLength =
        settings.beatSync
            ? (swingTime(transport_.swing, transport_.swingPeriod, swungSongPosition() + 1.0 / stepsPerBeat) -
               transport_.position) *
                  transport_.samplesPerBeat
            : freeInterval;
    const auto length = static_cast<int32_t>(std::floor(settings.gatePercent * stepLength / 100.0 + 1e-6));
    SoundingNote& sounding = sounding_[static_cast<size_t>(soundingCount_++)];
    sounding.channel = static_cast<int16_t>(note.channel);
    sounding.pitch = pitch;
    sounding.noteId = host_.allocateNoteId();
    sounding.remaining = length - 1;
    sounding.held = &note;
    sounding.receiver = nullptr;
    sounding.receiverIndex = -1;
    host_.sendNoteOn(sounding.channel, pitch, static_cast<float>(velocity), sounding.noteId);
    if (!host_.sendsExpressions())
        return;
    const NoteExpressionVoice defaults;
    for (int32_t index = 0; index < ArpNote::kNumExpressions; ++index) {
        const double value = note.getExpression(index);
        if (value != defaults.getExpression(index))
            host_.sendExpression(index, sounding.channel, pitch, sounding.noteId, value, true);
    }
}

void ArpStepEngine::scaleRemainingSamples(double ratio)
{
    for (int32_t i = 0; i < soundingCount_; ++i) {
        SoundingNote& note = sounding_[static_cast<size_t>(i)];
        if (note.remaining > 0)
            note.remaining =
                std::max(1, static_cast<int32_t>(std::clamp(std::round(note.remaining * ratio), 0.0, 1e9)));
    }
}
