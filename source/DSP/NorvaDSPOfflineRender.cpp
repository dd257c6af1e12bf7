// The offline render: the engine's own output, rendered sample by sample on the message thread
// while it holds the message lock, into a stereo wave file (the released notes played again),
// into 256 frames of an oscillator's table (one low note, "Resample"), or an LFO's shape into
// every frame over one cycle of the slowest LFO that modulates anything.
#include "source/DSP/NorvaDSP.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/MultiChannelBuffer.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace vst3;

namespace {

// At 44,701 Hz one cycle of MIDI note 17 lasts 2,048 samples; at 20.46 bpm 256 such frames
// (524,288 samples) are about four beats.
constexpr float kTableRenderRate = 44701.0f;
constexpr double kTableRenderTempo = 20.46;
constexpr int32_t kFrameSize = WavetableFrames::kFrameSize;
constexpr int32_t kTableFrames = WavetableFrames::kMaxFrames;
constexpr int32_t kResampleFrames = kTableFrames * kFrameSize;
// This many quiet samples in a row end a file, about 0.17 s at 48,000 Hz. Quiet means below
// kSilence on both channels, roughly -106 dB of full scale.
constexpr int32_t kSilentRun = 8193;
constexpr float kSilence = 0.000005f;
constexpr int32_t kFadeSamples = 100;
constexpr size_t kMaxRenderPathBytes = 1023;
constexpr const char* kRenderAlertTitle = "Unable to Render";
constexpr const char* kRenderTableName = "Render";
constexpr const char* kRenderComment = "Rendered by Norva 2";

// The "Release" of the envelopes and of the multisample oscillator's envelope: a modulation aimed
// at either makes a file render leave 32 seconds for the release. Source ids above 59 read as 59.
constexpr int32_t kEnvReleaseParam = 4;
constexpr int32_t kMultiSampleEnvReleaseParam = 14;
constexpr int32_t kHighestNamedSource = 59;

// The note has no id, so keys and voices match it by channel and pitch. A file render passes the
// logged sounded length; the table renders pass 0 and send no note-off.
Event renderNoteOn(int32_t pitch, float velocity, int32_t length)
{
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.flags = 0x4000;
    e.noteOn.channel = 0;
    e.noteOn.pitch = static_cast<int16_t>(pitch);
    e.noteOn.velocity = velocity;
    e.noteOn.length = length;
    e.noteOn.noteId = -1;
    e.noteOn.tuning = 0.0f;
    return e;
}

bool isReleaseDestination(const VellModule* module, int32_t param)
{
    if (module == nullptr || module->typeName == nullptr)
        return false;
    const std::string_view type = module->typeName;
    return (type == "Env" && param == kEnvReleaseParam) ||
           (type == "MultiSampleOsc" && param == kMultiSampleEnvReleaseParam);
}

}  // namespace

// --- "OfflineRender" -------------------------------------------------------------------------------

void NorvaDSP::onOfflineRender(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = 0;
    // The fields present pick the mode: an oscillator id alone asks for a resample, an LFO id with
    // it for that LFO's shape. Without an oscillator id a file path of 1 to 1,023 bytes is needed.
    if (message.getInt32(msg::kOscID, slot)) {
        int32_t lfo = 0;
        if (message.getInt32(msg::kLFOID, lfo)) {
            offlineRender(slot, lfo, false, nullptr);
        } else {
            int64_t stereo = 0;
            message.getInt(msg::kStereoRender, stereo);
            offlineRender(slot, -1, stereo != 0, nullptr);
        }
        outcome.edited = true;
        return;
    }
    std::string path;
    if (!message.getString(msg::kFilePath, path) || path.empty() || path.size() > kMaxRenderPathBytes) {
        outcome.ignored = true;
        return;
    }
    offlineRender(-1, -1, false, path.c_str());
}

// --- the render ------------------------------------------------------------------------------------

int32_t NorvaDSP::resampleNote(double octaveA, double octaveB)
{
    // Shifts the note against the lower of the two octaves, so that oscillator keeps its
    // 2,048-sample cycle: octave -1 plays note 29, octave 1 note 5. Octave 2 would give -7, which
    // handleNoteEvent refuses, so above 1 the note is 17.
    const auto t = static_cast<int32_t>(std::min(std::lround(octaveA), std::lround(octaveB)));
    return t > 1 ? 17 : 17 - 12 * t;
}

// Makes the start of a render independent of where the host was. The tempo is not touched, so
// callers can set it beforehand.
void NorvaDSP::resetForOfflineRender()
{
    TransportState& t = transport_;
    t.position = 0.0;
    t.lastHostPosition = -1.0;
    t.swungPosition = 0.0;
    t.hostProjectTime = 0.0;
    t.playing = false;
    t.looping = false;
    t.loopStart = 0.0;
    t.loopEnd = 0.0;
    for (auto& rack : racks_)
        rack->clearEnabledModules();
    clearResamplerStates();
}

// i is both the write position and the clock of the block work. The LFO render passes 0 for each
// sample, so it overwrites one scratch sample and runs the block work every time.
void NorvaDSP::renderOfflineSample(float* const* channels, int32_t i)
{
    // What a process call does once per block, every 64 samples here: routing, render order and
    // the shapes the voices play.
    if ((i & 63) == 0) {
        updateRouting();
        computeOscillatorOrder();
        buildRoutingLists();
        buildRenderContext();
        for (auto& lfo : lfos_)
            lfo->playback();
    }
    stepSmoothingListA();
    renderSample(renderContext_, channels, 2, i);
    ++offlineReport_.samples;
}

// From processMessagesLocked on, each return goes through finishOfflineRender, which restores the
// rate and tempo and releases the lock. A new exit must do the same, or the message lock stays
// held.
void NorvaDSP::offlineRender(int32_t slot, int32_t lfo, bool stereo, const char* path)
{
    offlineReport_ = {};
    const bool fileMode = slot == -1 && lfo == -1 && path != nullptr;
    // The range test has to come first, since slot indexes oscillators_.
    const bool wavetableSlot =
        slot >= 0 && slot < OscState::kNumMainSlots && path == nullptr &&
        static_cast<int32_t>(oscillators_[static_cast<size_t>(slot)]->param(OscState::kParamType).plain) == 0;
    const bool resampleMode = wavetableSlot && lfo == -1;
    const bool lfoMode = wavetableSlot && lfo >= 0 && lfo < kNumLFOs;
    const bool tableMode = !fileMode;

    // The slots that receive the render.
    const int32_t firstSlot = resampleMode && stereo ? 0 : slot;
    // A stereo resample fills slots 0 and 1 from left and right, whichever slot was named. Other
    // table renders fill the named slot, a mono resample from the left channel.
    const int32_t lastSlot = resampleMode && stereo ? 1 : slot;

    // The lock, the direct pair mixed into the main pair, silence, the rate and tempo kept.
    processMessagesLocked();
    // A file render of an empty log plays middle C for one second and its release (the log is
    // the audio thread's until the lock is held).
    if (fileMode && releasedLog_.size() == 0) {
        // The release is multiplied by the rate to give samples: 0.5 at 48,000 Hz adds 24,000.
        const double release = envelopes_[0]->param(kEnvReleaseParam).plain;
        releasedLog_.append({60, 100.0f / 127.0f, static_cast<int32_t>(sampleRate_),
                             static_cast<int32_t>(sampleRate_ * release)});
    }
    const int32_t savedDirect = directChannel_;
    directChannel_ = 0;
    resetPlayState();
    const float savedRate = sampleRate_;
    const double savedTempo = transport_.hostTempo;

    // Table modes render at the rate where note 17 has a 2,048-sample cycle.
    if (tableMode) {
        sampleRate_ = kTableRenderRate;
        setSampleRate();
        setTempo(kTableRenderTempo);
    }
    // Transport, effect tails and resamplers from zero.
    resetForOfflineRender();
    updateRouting();
    computeOscillatorOrder();
    buildRoutingLists();
    buildRenderContext();

    // No mode fits, for example with an oscillator of another type or an LFO number out of range.
    // Nothing is rendered, but the state and the lock are still given back.
    if (!fileMode && !resampleMode && !lfoMode) {
        finishOfflineRender(savedDirect, tableMode, savedRate, savedTempo);
        return;
    }

    if (fileMode) {
        renderLogToFile(path);
        finishOfflineRender(savedDirect, false, savedRate, savedTempo);
        return;
    }

    // The note.
    const Event note = resampleMode
                           ? renderNoteOn(resampleNote(oscillators_[0]->param(OscState::kParamOctave).plain,
                                                       oscillators_[1]->param(OscState::kParamOctave).plain),
                                          64.0f / 127.0f, 0)
                           : renderNoteOn(60, 0.5f, 0);

    // The render into 256 frames per receiving slot.
    std::vector<float> frames;
    std::vector<float> right;
    bool rendered = false;
    try {
        // 524,288 floats, 2 MiB, per channel. A failed allocation must not leave the method as an
        // exception, or the lock would stay held.
        frames.assign(static_cast<size_t>(kResampleFrames), 0.0f);
        if (resampleMode)
            right.assign(static_cast<size_t>(kResampleFrames), 0.0f);
    } catch (const std::bad_alloc&) {
        postAlert(kRenderAlertTitle, "%s", "Not enough memory to render.");
        finishOfflineRender(savedDirect, true, savedRate, savedTempo);
        return;
    }

    if (resampleMode) {
        handleNoteEvent(note);
        float* channels[2] = {frames.data(), right.data()};
        for (int32_t i = 0; i < kResampleFrames; ++i)
            renderOfflineSample(channels, i);
        rendered = true;
    } else {
        handleNoteEvent(note);
        float scratch[2] = {};
        float* channels[2] = {&scratch[0], &scratch[1]};
        // A short run before the LFO increments are read from the sounding voice; its samples are
        // dropped.
        for (int32_t i = 0; i < 32; ++i)
            renderOfflineSample(channels, 0);
        // The slowest phase increment of the LFOs some mod slot reads, in the first voice.
        double w = std::numeric_limits<double>::max();
        if (!activeVoices_.empty()) {
            const VoiceModSources& sources = activeVoices_[0].voice->modSources();
            for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k) {
                const int32_t source = std::min(matrix_->slot(k).source(), kHighestNamedSource);
                const int32_t index = source - ModMatrix::kFirstLFOSource;
                // Only LFOs that a mod slot names as its source count. If there is none, w keeps
                // its start value, perFrame becomes 0 and no sample passes between the frames.
                if (index >= 0 && index < kNumLFOs)
                    w = std::min(w, sources.lfos[static_cast<size_t>(index)].increment());
            }
        }
        offlineReport_.lfoIncrement = w < std::numeric_limits<double>::max() ? w : 0.0;
        if (w < 1e-15) {
            finishOfflineRender(savedDirect, true, savedRate, savedTempo);
            return;
        }
        // Limits the work to 4,096 samples per frame. An increment of 4e-7 is doubled twice to
        // 1.6e-6, which gives 2,441 samples per frame and covers about a quarter of the cycle.
        while (w < 0.000000953674316)
            w *= 2.0;
        // The measuring run has moved the voice and its LFOs on, so the state is reset and the
        // note played again before the frames are taken.
        resetPlayState();
        setTempo(transport_.tempo);
        resetForOfflineRender();
        buildRenderContext();
        handleNoteEvent(note);
        // One frame stands for 1/256 of a cycle, rounded down to whole samples: an increment of
        // 1e-5 gives 390.
        const auto perFrame = static_cast<int64_t>(std::floor(0.00390625 / w));
        const LFOPlaybackCurve& curve = lfos_[static_cast<size_t>(lfo)]->playback().curve;
        for (int32_t f = 0; f < kTableFrames; ++f) {
            for (int64_t s = 0; s < perFrame; ++s)
                renderOfflineSample(channels, 0);
            int32_t hint = 1;
            float* frame = frames.data() + static_cast<size_t>(f) * kFrameSize;
            // Reads the curve at phase i / 2048, so i = 512 is phase 0.25, and maps the values 0,
            // 0.5 and 1 to -1, 0 and 1.
            for (int32_t i = 0; i < kFrameSize; ++i)
                frame[i] =
                    2.0f * LFOCurveData::valueAt(curve, static_cast<double>(i) / kFrameSize, hint) - 1.0f;
        }
        rendered = true;
    }

    // The frames into the receiving slots.
    for (int32_t k = firstSlot; rendered && k <= lastSlot; ++k) {
        std::vector<float>& channel = resampleMode && k != firstSlot ? right : frames;
        if (resampleMode) {
            // Normalised with one gain for all frames.
            float peak = 0.0f;
            for (float x : channel)
                peak = std::max(peak, std::fabs(x));
            // A silent channel is left alone, since its peak would be a divisor of 0. In stereo
            // each channel has its own gain, so a level difference between left and right is not
            // kept.
            if (peak > 0.0f && std::isfinite(peak))
                for (float& x : channel)
                    x /= peak;
        }
        oscillators_[static_cast<size_t>(k)]->wavetable()->takeRenderedTable(channel.data(), kTableFrames,
                                                                             kRenderTableName);
    }

    finishOfflineRender(savedDirect, true, savedRate, savedTempo);
}

bool NorvaDSP::renderLogToFile(const char* path)
{
    // The log sorted by note number; every entry starts at once and sounds its own length.
    std::vector<ReleasedNote> notes;
    for (int32_t k = 0; k < releasedLog_.size(); ++k)
        notes.push_back(releasedLog_[k]);
    std::stable_sort(notes.begin(), notes.end(),
                     [](const ReleasedNote& a, const ReleasedNote& b) { return a.note < b.note; });
    // Stops acceptNoteOn from clearing the log when the first rendered note arrives with no voice
    // active.
    releasedLog_.keep = true;
    int64_t sounded = 0;
    int64_t release = 0;
    for (const ReleasedNote& n : notes) {
        sounded = std::max<int64_t>(sounded, n.soundedSamples);
        release = std::max<int64_t>(release, n.releaseSamples);
    }
    for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k) {
        const ModSlot& slot = matrix_->slot(k);
        // A modulated release can differ from the logged one, so 32 seconds replace it: 1,536,000
        // samples at 48,000 Hz.
        if (isReleaseDestination(slot.destinationModule(), slot.destinationParam()))
            release = static_cast<int64_t>(sampleRate_ * 32.0f);
    }
    // The longest note, the release and 6 seconds more. At 48,000 Hz a note of 48,000 samples with
    // a release of 24,000 gives 360,000 frames.
    const auto wanted = static_cast<int64_t>(static_cast<float>(sounded + release) + sampleRate_ * 6.0f);

    std::unique_ptr<MultiChannelBuffer> buffer;
    // The strict upper limit keeps wanted + 1 within int32_t. A length out of range and a failed
    // allocation both leave the buffer null and share one alert.
    if (wanted > 0 && wanted < INT32_MAX) {
        try {
            buffer = std::make_unique<MultiChannelBuffer>(2, static_cast<int32_t>(wanted + 1));
        } catch (const std::bad_alloc&) {
            buffer.reset();
        }
    }
    const auto finish = [&](bool ok) {
        for (const ReleasedNote& n : notes)
            queueNoteDisplay(n.note, 0);
        releasedLog_.keep = false;
        return ok;
    };
    if (!buffer) {
        postAlert(kRenderAlertTitle, "Not enough memory to render %s.", path);
        return finish(false);
    }

    for (const ReleasedNote& n : notes)
        handleNoteEvent(renderNoteOn(n.note, n.velocity, n.soundedSamples));
    float* channels[2] = {buffer->channel(0), buffer->channel(1)};
    for (int64_t i = 0; i < wanted; ++i) {
        // The longest note ends here and the voices still listed are released. With the message
        // lock held releaseVoice starts no other key in mono, so the list does not change during
        // the loop.
        if (i == sounded)
            for (int32_t p = 0; p < activeVoices_.size(); ++p)
                releaseVoice(*activeVoices_[p].voice);
        renderOfflineSample(channels, static_cast<int32_t>(i));
    }
    const float gain = outputStage_.targetGain();
    for (float* channel : channels)
        for (int64_t i = 0; i < wanted; ++i)
            channel[i] *= gain;

    // The search starts after the release point, so a quiet stretch while notes are held cannot
    // end the file.
    const int64_t length = renderedFileLength(channels[0], channels[1], wanted, sounded + 1);
    fadeRenderedFileEnd(channels[0], length);
    fadeRenderedFileEnd(channels[1], length);
    const int sampleType = isLogic_ && wrapperType_ == 1 ? kSampleInt24LE : kSampleFloat32LE;
    const int written = mus_write(path, static_cast<int>(sampleRate_), 2, sampleType, kHeaderRiff, channels,
                                  length, isBitwig_ ? nullptr : kRenderComment, nullptr, 0);
    if (written != 0) {
        postAlert(kRenderAlertTitle, "The file %s could not be written.", path);
        return finish(false);
    }
    return finish(true);
}

int64_t NorvaDSP::renderedFileLength(const float* left, const float* right, int64_t frames, int64_t from)
{
    // run counts quiet samples in a row. When silence starts at 50,000, it reaches 8,193 at i =
    // 58,192, and the length is 58,193 - 8,193 = 50,000. A cut leaves at least 200 frames, or the
    // whole render if that is shorter; without such a run the full length stays.
    int64_t run = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < frames; ++i) {
        if (std::fabs(left[i]) < kSilence && std::fabs(right[i]) < kSilence) {
            if (++run == kSilentRun)
                return std::min(frames, std::max<int64_t>(200, i + 1 - kSilentRun));
        } else {
            run = 0;
        }
    }
    return frames;
}

void NorvaDSP::fadeRenderedFileEnd(float* channel, int64_t frames)
{
    // Works back from the end: the last sample is scaled by 0.01, the one before by 0.02, up to
    // 0.99. The hundredth would get 1.00 and is left out.
    for (int64_t k = 0; k < kFadeSamples - 1 && k < frames; ++k)
        channel[frames - 1 - k] *= static_cast<float>(k + 1) / kFadeSamples;
}

// The rate and tempo return before the reset, so the modules and smoothers restart at the live
// rate. The lock goes last, once the render's state has been cleared away.
void NorvaDSP::finishOfflineRender(int32_t directLeft, bool restoreRate, float savedRate, double savedTempo)
{
    directChannel_ = directLeft;
    if (restoreRate) {
        sampleRate_ = savedRate;
        setSampleRate();
        setTempo(savedTempo);
    }
    resetPlayState();
    resetForOfflineRender();
    setCurrentRenderContext(nullptr);
    releaseMessageLock();
}
