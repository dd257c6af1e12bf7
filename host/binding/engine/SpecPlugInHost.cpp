/*
 * Plays one plug-in in real time: MIDI messages are stamped with a sample offset and queued in
 * ring_, and each Process() call collects them, updates timeInfo_, maps the device inputs and runs
 * the plug-in. Its outputs then go through non-finite silencing, the player (unless that feeds the
 * inputs), the temporary recorder, the soft clip and the meters, in that order. The input map,
 * soft clip and player routing are atomics, and the plug-in is guarded by its interface's
 * TryLock(), so a block goes silent instead of waiting for it. StopTransport() ends a recording
 * and settles where its file goes.
 */
#include "host/binding/engine/SpecPlugInHost.h"

#include "host/audio/converters/ConverterTable.h"
#include "host/binding/PlugIn.h"
#include "host/binding/engine/FiniteSamples.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/TemporaryRecording.h"
#include "host/binding/vst3/SpecVst3PlugIn.h"
#include "host/midi/clocks/HRClock.h"
#include "host/midi/devices/MidiInDevice.h"
#include "host/midi/messages/MidiMessage.h"

#include <xmmintrin.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

std::atomic<CSpecPlugInHost*> CSpecPlugInHost::engine_{nullptr};

namespace {

// Meter values below this fall to 0.
constexpr double kMeterFloor = 4.656612873077393e-10;
// Caps a peak before it enters a meter, so a runaway output cannot hold the meter up for long:
// from 1000000 it decays to 1.0 in about 643 ms.
constexpr double kMeterLimit = 1000000.0;
// Set and cleared together, so cycle positions are marked valid exactly when the cycle is marked
// active by UpdateTransport().
constexpr int32_t kCycleBits = TimeInfo::kTransportCycleActive | TimeInfo::kCyclePosValid;
constexpr double kRecorderWindLevel = 0.031623;
// A change in one of these between two blocks makes UpdateTransport() raise kTransportChanged.
constexpr int32_t kStateBits =
    TimeInfo::kTransportPlaying | TimeInfo::kTransportCycleActive | TimeInfo::kTransportRecording;

// The engine's rate as a sound file's whole-number rate.
uint32_t RecorderRate(double rate)
{
    // Rounds to the nearest whole rate, so 44099.6 gives 44100; a rate below 1 or NaN gives the
    // default.
    return rate >= 1.0 ? static_cast<uint32_t>(std::lround(rate)) : CRecorder::kDefaultRate;
}

void SetTransportRate(CRecorder& transport, double rate)
{
    const WaveFormat& format = transport.Format();
    transport.SetFormat(RecorderRate(rate), format.channels, format.bitsPerSample,
                        format.formatTag == WaveFormat::kFloat);
}

bool RecorderActive(const CRecorder& recorder)
{
    // The pause bit is masked off first: a paused recorder that is also playing or recording still
    // counts as active, one with only the pause bit does not.
    return (recorder.GetState() & ~CRecorder::kPaused) != 0;
}

// Every SSE exception masked, flush-to-zero and denormals-are-zero on; rounding and status kept.
void SetBlockFloatingPoint()
{
    // Mask 0x603F keeps the rounding and status bits. The denormals-are-zero bit 0x40 is added
    // only with SSE2, as setting an MXCSR bit the processor lacks raises a fault.
    if (SseInstalled())
        _mm_setcsr((_mm_getcsr() & 0x603F) | (Sse2Installed() ? 0x9FC0 : 0x9F80));
}

}  // namespace

CSpecPlugInHost::CSpecPlugInHost(platform::SettingsStore* profile)
    : profile_(profile), ring_(kRingEvents, kRingMessages), pending_(NewVstEvents(kRingEvents)),
      delivery_(NewVstEvents(kRingEvents))
{
    CSpecPlugInHost* none = nullptr;
    // Claims the process-wide slot before the rest of the body runs. When the slot is taken the
    // throw skips this destructor, so the first engine's pointer stays in place.
    if (!engine_.compare_exchange_strong(none, this))
        throw 1;
    // Starts as the identity map; inputMapSize_ stays 0 until SetInputMap() or a block raises it.
    for (int i = 0; i < kMaxChannels; ++i)
        inputMap_[static_cast<size_t>(i)].store(i, std::memory_order_relaxed);
    if (pending_)
        pending_->numEvents = 0;
    if (delivery_)
        delivery_->numEvents = 0;
    // A message's offset is taken from the clock against the start of the block being played;
    // one taken before a block began and queued after it would otherwise be sorted behind the
    // later messages of the same block.
    ring_.KeepArrivalOrder();
    meters_.Allocate(1, kMaxChannels);
    scratch_.Allocate(2, GetBlockSize());
    RecomputeMeterDecay();
    SetCalcBPM(true);
    temporaryPath_ = TemporaryRecordingPath();
    recorder_.SetFormat(RecorderRate(GetSampleRate()), 2, 16, false);
    SetTransportRate(player_, GetSampleRate());
    for (int channel = 0; channel < 2; ++channel)
        recorder_.SetWindLevel(channel, kRecorderWindLevel);
    // Only the program writes in its private folder: a link found there is refused.
    recorder_.SetFollowLinks(false);
    recorder_.SetFileName(temporaryPath_);
}

CSpecPlugInHost::~CSpecPlugInHost()
{
    // Plug-ins are removed while this class's members still exist and engine_ still points here.
    RemoveAll();
    CSpecPlugInHost* self = this;
    engine_.compare_exchange_strong(self, nullptr);
}

// The base class loads the module; on failure null is returned with no preparation done. Otherwise
// the interface is opened, given its rate, and run through one resume and suspend at
// kPrepareBlockSize. The engine's own block size is set while it is suspended, and the last
// Resume() leaves it ready to play.
CPlugIF* CSpecPlugInHost::Load(const char* path, const char* classId)
{
    CPlugIF* plugIF = CPlugInHost::Load(path, classId);
    if (!plugIF)
        return nullptr;
    plugIF->Open();
    plugIF->SetSampleRate(GetSampleRate());
    plugIF->SetBlockSize(kPrepareBlockSize);
    // Only an answer of exactly 1 turns MIDI input on; an interface that already has it is not
    // asked.
    if (!plugIF->HasMidiInput())
        plugIF->SetHasMidiInput(plugIF->CanDo("receiveVstMidiEvent") == 1);
    plugIF->SetEditKnobMode(GetKnobMode());
    plugIF->Resume();
    plugIF->Suspend();
    plugIF->SetBlockSize(GetBlockSize());
    plugIF->Resume();
    return plugIF;
}

CPlugIF* CSpecPlugInHost::CreateInterface(CPlugIn* plugIn)
{
    // Process() casts what GetAt(0) returns to CSpecPlugIF without a check, so interfaces made
    // here must be of that type.
    auto* plugIF = new CSpecPlugIF(this);
    plugIF->Attach(plugIn);
    return plugIF;
}

CPlugIn* CSpecPlugInHost::NewPlugIn(const CCheckDll&, const char*)
{
    return new CSpecVst3PlugIn(this);
}

void CSpecPlugInHost::SetSampleRate(double rate)
{
    // Comes first because the steps below read the rate back through GetSampleRate().
    CPlugInHost::SetSampleRate(rate);
    RecomputeMeterDecay();
    // Recordings are written at the device's rate, and files play at their own speed at it.
    SetTransportRate(recorder_, GetSampleRate());
    SetTransportRate(player_, GetSampleRate());
}

void CSpecPlugInHost::SetBlockSize(int frames)
{
    CPlugInHost::SetBlockSize(frames);
    // The scratch buffer only grows. Process() limits its frames to both this size and the block
    // size, so a larger buffer does no harm.
    if (scratch_.Frames() < GetBlockSize())
        scratch_.Allocate(2, GetBlockSize());
    RecomputeMeterDecay();
}

void CSpecPlugInHost::SetTempo(double bpm)
{
    CPlugInHost::SetTempo(bpm);
    timeInfo_.flags |= TimeInfo::kTransportChanged;
}

// Switching off also zeroes the positions, and Process() then neither calls UpdateTransport() nor
// advances samplePos. Switching on leaves the positions as they are.
void CSpecPlugInHost::SetCalcBPM(bool on)
{
    calcBpm_ = on;
    timeInfo_.flags = on ? 0xE703 : 0xE701;
    if (!on) {
        timeInfo_.samplePos = 0;
        timeInfo_.ppqPos = 0;
        timeInfo_.smpteOffset = 0;
        timeInfo_.samplesToNextClock = 0;
    }
}

void CSpecPlugInHost::RecomputeMeterDecay()
{
    // The factor is 0.97873 per millisecond raised to the block's length, so the fall speed does
    // not depend on the block size: 480 frames at 48000 Hz last 10 ms and give about 0.807.
    meterDecay_ = std::pow(0.97873, GetBlockSize() / GetSampleRate() * 1000.0);
}

int CSpecPlugInHost::ToSampleOffset(double time)
{
    // Microseconds times rate times 1e-6 gives samples: 5000 after the block start at 48000 Hz is
    // offset 240.
    const double offset = (time - blockStartTime_.load(std::memory_order_relaxed)) * GetSampleRate() * 1e-6;
    // Written as a negation so that NaN also gives 0, along with times before the block.
    if (!(offset > 0))
        return 0;
    const int last = std::max(GetBlockSize() - 1, 0);
    // Compared as a double before the cast, so a very late time cannot overflow int. In a block of
    // 512 frames it gives 511.
    return offset >= last ? last : static_cast<int>(offset);
}

int CSpecPlugInHost::GetCurrentSampleOffset()
{
    return ToSampleOffset(CHRClock::GetTime());
}

void CSpecPlugInHost::SetInputMap(const std::vector<int32_t>& map)
{
    const int count = std::min(static_cast<int>(map.size()), kMaxChannels);
    for (int i = 0; i < kMaxChannels; ++i)
        inputMap_[static_cast<size_t>(i)].store(i < count ? map[static_cast<size_t>(i)] : i,
                                                std::memory_order_relaxed);
    // Stored last with release order; the acquire load in GetInputMap() then sees the entries
    // written above.
    inputMapSize_.store(count, std::memory_order_release);
}

std::vector<int32_t> CSpecPlugInHost::GetInputMap() const
{
    std::vector<int32_t> map(static_cast<size_t>(inputMapSize_.load(std::memory_order_acquire)));
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = inputMap_[i].load(std::memory_order_relaxed);
    return map;
}

void CSpecPlugInHost::SetMidiInput(int slot, CMidiInDevice* input)
{
    // A slot out of range is ignored. The pointer is kept but not owned, so the device must
    // outlive its use here or be replaced.
    if (slot >= 0 && slot < kMidiInputs)
        midiInputs_[static_cast<size_t>(slot)] = input;
}

// Finds the message's clock time in microseconds and lets ToSampleOffset() place it in the block.
// A zero stamp, a stamp in samples or the lack of an input device all fall back to the current
// time.
bool CSpecPlugInHost::QueueMidiMessage(const CMidiMessage& message)
{
    double time = 0;
    if (message.TimeStamp() != 0 && !message.HasFlag(CMidiMessage::kSampleTimeStamp)) {
        CMidiInDevice* input = nullptr;
        // The first open device in slots 0 to 2 supplies the start time; slot 3 is the fallback
        // and is taken without asking whether it is open.
        for (int i = 0; i < 3 && !input; ++i)
            if (midiInputs_[static_cast<size_t>(i)] && midiInputs_[static_cast<size_t>(i)]->IsOpen())
                input = midiInputs_[static_cast<size_t>(i)];
        if (!input)
            input = midiInputs_[3];
        // Start time and stamp are added in milliseconds, then scaled: 10000 plus 250 becomes
        // 10250000 microseconds.
        if (input)
            time = (static_cast<double>(input->GetStartTime()) + message.TimeStamp()) * 1000.0;
    }
    if (time == 0)
        time = CHRClock::GetTime();
    return ring_.AddMessage(message, ToSampleOffset(time)) != nullptr;
}

double CSpecPlugInHost::GetMeter(int channel) const
{
    if (channel < 0 || channel >= kMaxChannels || !meters_.Pointers())
        return 0.0;
    return meters_.Pointers()[0][channel];
}

double CSpecPlugInHost::TakeOutputPeak()
{
    // Reading and resetting in one atomic step means a peak stored by the audio thread in between
    // is not lost.
    return outputPeak_.exchange(0.0, std::memory_order_relaxed);
}

void CSpecPlugInHost::UpdateMeter(int channel, double peak)
{
    if (!meters_.Pointers() || channel >= kMaxChannels)
        return;
    double& meter = meters_.Pointers()[0][channel];
    peak = std::min(peak, kMeterLimit);
    // Decay comes before the comparison. With a meter at 0.5 and a decay of 0.8, a peak of 0.3
    // leaves 0.4, while a peak of 0.45 sets 0.45.
    meter = meter > kMeterFloor ? meter * meterDecay_ : 0.0;
    if (peak > meter)
        meter = peak;
}

// Fills timeInfo_ for the coming block from the player, the recorder and the tempo. Process()
// calls it before the plug-in runs and adds the block's frames to samplePos afterwards.
void CSpecPlugInHost::UpdateTransport()
{
    TimeInfo& info = timeInfo_;
    const CRecorderFile* file = player_.File();
    const double playerRate =
        file ? static_cast<double>(player_.GetFileSampleRate()) : CRecorder::kDefaultRate;
    const double playerEnd = file ? static_cast<double>(file->GetLength()) : 0.0;
    double loopEnd = 0;
    if (player_.PlayerSync()) {
        // The transport follows the player, and loops with it.
        info.samplePos = std::trunc(player_.GetPosition());
        // Only the low 16 bits of the state are compared, so higher bits do not affect the result.
        if ((player_.GetState() & 0xFFFF) == CRecorder::kPlaying) {
            info.flags |= TimeInfo::kTransportPlaying;
            if (player_.AutoRepeat()) {
                info.flags |= kCycleBits;
                loopEnd = playerRate > 0 ? playerEnd / playerRate : 0.0;
            } else {
                info.flags &= ~kCycleBits;
            }
        } else {
            info.flags &= ~TimeInfo::kTransportPlaying;
        }
    } else {
        // Without player sync the transport is reported as playing and not cycling, and its
        // position comes from the frames Process() counts.
        info.flags = (info.flags & ~kCycleBits) | TimeInfo::kTransportPlaying;
    }
    if (!(info.flags & TimeInfo::kTransportCycleActive))
        loopEnd = 0;
    info.cycleStartPos = 0;
    // Converts seconds to quarter notes: a 10 second file at 120 BPM ends its cycle at 20.
    info.cycleEndPos = info.tempo / 60.0 * loopEnd;
    if (recorder_.IsWriting())
        info.flags |= TimeInfo::kTransportRecording;
    else
        info.flags &= ~TimeInfo::kTransportRecording;
    // Must run before previousFlags_ is overwritten below, or no change would be seen.
    if ((info.flags & kStateBits) != (previousFlags_ & kStateBits))
        info.flags |= TimeInfo::kTransportChanged;
    previousFlags_ = info.flags;

    const double seconds = info.samplePos * reciprocalRate_;
    // The position has moved back before the anchor, so beats are counted from zero again;
    // otherwise ppqPos would be measured backwards from a later point.
    if (anchorTime_ > seconds) {
        anchorTime_ = 0;
        anchorPosition_ = 0;
    }
    info.ppqPos = (seconds - anchorTime_) * info.tempo / 60.0 + anchorPosition_;
    // Only the fraction of the second counts, in 80ths of a frame at 25 frames per second: half a
    // second gives 1000.
    info.smpteOffset = static_cast<int32_t>((seconds - std::floor(seconds)) * 25.0 * 80.0);
    const double clocks = std::floor(seconds / secondsPerClock_);
    info.samplesToNextClock =
        static_cast<int32_t>(std::floor(clocks * secondsPerClock_ * info.sampleRate) - info.samplePos);
}

bool CSpecPlugInHost::FilterEvents(CSpecPlugIF* plugIF)
{
    if (!delivery_)
        return false;
    // Emptied before the early return, because ProcessPlugIn() hands this list over whatever the
    // result, and last block's pointers must not be delivered again.
    delivery_->numEvents = 0;
    if (!pending_ || pending_->numEvents <= 0)
        return false;
    VstEvent** pending = EventSlots(pending_.get());
    VstEvent** delivery = EventSlots(delivery_.get());
    for (int i = 0; i < pending_->numEvents; ++i) {
        VstEvent* event = pending[i];
        uint8_t* bytes = nullptr;
        int length = 0;
        if (event->type == kHostMidiEventKind) {
            bytes = reinterpret_cast<VstMidiEvent*>(event)->midiData;
            length = 3;
        } else if (event->type == kHostSysexEventKind) {
            auto* sysex = reinterpret_cast<VstMidiSysexEvent*>(event);
            bytes = const_cast<uint8_t*>(sysex->dump);
            length = sysex->dumpBytes;
        } else {
            continue;
        }
        if (plugIF->FilterMidiEvent(bytes, length))
            continue;
        plugIF->MidiFilter().TransformBytes(bytes, length);
        // Only the pointer is copied, so the events must stay alive until the plug-in has run.
        // Both lists are created for kRingEvents entries and each event is added at most once, so
        // the list cannot overflow.
        delivery[delivery_->numEvents++] = event;
    }
    return delivery_->numEvents > 0;
}

bool CSpecPlugInHost::ProcessPlugIn(CSpecPlugIF* plugIF, float** inputs, int frames, int inputCount,
                                    bool replacing)
{
    float* surplus = scratch_.Channels() >= 2 ? scratch_.FloatChannel(1) : nullptr;
    const int n = plugIF->GetNumInputs();
    // Process() already holds this lock when it calls here, so the lock has to nest on one thread;
    // each successful TryLock() needs its own Unlock().
    if (!plugIF->TryLock())
        return false;
    CPlugIn* plugIn = plugIF->GetPlugIn();
    if (plugIn && plugIF->HasMidiInput()) {
        FilterEvents(plugIF);
        VstEvents empty{0, 0, {nullptr, nullptr}};
        try {
            // Called even with no events. An exception is swallowed so that the audio call and the
            // Unlock() below still happen.
            plugIn->ProcessEvents(delivery_ ? delivery_.get() : &empty);
        } catch (...) {
        }
    }
    // The array has room for at least two inputs; those the device does not feed get the surplus.
    float** pluginInputs = plugIF->Inputs();
    // With 2 device channels and 4 plug-in inputs, inputs 0 and 1 are fed and 2 and 3 get the
    // surplus.
    const int fed = std::min(inputCount, n);
    for (int i = 0; pluginInputs && i < plugIF->InputCount(); ++i)
        pluginInputs[i] = i < fed ? inputs[i] : surplus;
    CSampleBuffer& outputs = plugIF->Outputs();
    // The accumulating call adds to what is there, so old samples must go first. It also leaves
    // silence when the plug-in is not called.
    for (int c = 0; c < outputs.Channels(); ++c)
        std::fill_n(outputs.FloatChannel(c), std::min(frames, outputs.Frames()), 0.0f);
    if (plugIn && frames <= outputs.Frames()) {
        if (replacing && plugIF->CanProcessFloat())
            plugIn->ProcessReplacing(pluginInputs, outputs.FloatPointers(), frames);
        else
            plugIn->ProcessAccumulating(pluginInputs, outputs.FloatPointers(), frames);
    }
    plugIF->Unlock();
    return true;
}

void CSpecPlugInHost::Process(float** inputs, int32_t frames, int32_t channels, int32_t)
{
    SetBlockFloatingPoint();
    float* silent = scratch_.Channels() > 0 ? scratch_.FloatChannel(0) : nullptr;
    // From here on frames fits the scratch buffer, so the silent channel is long enough for it.
    frames = std::clamp(frames, 0, std::min(GetBlockSize(), scratch_.Frames()));
    const int inputCount = std::clamp(channels, 0, kMaxChannels);
    if (inputCount > inputMapSize_.load(std::memory_order_relaxed))
        inputMapSize_.store(inputCount, std::memory_order_relaxed);
    for (int i = 0; i < inputCount; ++i) {
        const int32_t device = inputMap_[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        mappedInputs_[static_cast<size_t>(i)] =
            inputs && device >= 0 && device < inputCount ? inputs[device] : silent;
    }

    // While the interface thread holds the plug-in (closing its editor) the block is silent and
    // the events wait in the ring for the next one.
    auto* plugIF = static_cast<CSpecPlugIF*>(GetAt(0));
    const bool locked = plugIF && pending_ && plugIF->TryLock();
    // Collected before the new block start is stored: these events carry offsets taken against an
    // earlier start.
    if (locked)
        ring_.Collect(pending_.get(), kRingEvents);
    const double now = CHRClock::GetTime();
    blockStartTime_.store(now, std::memory_order_relaxed);
    timeInfo_.nanoSeconds = now * 1000.0;
    if (calcBpm_)
        UpdateTransport();
    // Read once, so a switch during the block cannot play the file into both the inputs and the
    // outputs.
    const bool recInput = recInput_.load(std::memory_order_relaxed);
    if (recInput && RecorderActive(player_) && inputCount > 0)
        player_.ProcessAdd(mappedInputs_.data(), inputCount, frames);
    if (locked) {
        plugIF->BeginBlock();
        ProcessPlugIn(plugIF, mappedInputs_.data(), frames, inputCount, true);
    } else if (plugIF) {
        CSampleBuffer& outputs = plugIF->Outputs();
        for (int c = 0; c < outputs.Channels(); ++c)
            std::fill_n(outputs.FloatChannel(c), std::min(frames, outputs.Frames()), 0.0f);
    }

    if (plugIF) {
        CSampleBuffer& outputs = plugIF->Outputs();
        const int outputCount = std::min(plugIF->GetNumOutputs(), outputs.Channels());
        const int outputFrames = std::min(frames, outputs.Frames());
        // What the plug-in made reaches the recorders, the meters and the device only as numbers.
        if (locked)
            for (int c = outputs.Channels() - 1; c >= 0; --c)
                SilenceNonFinite(outputs.FloatChannel(c), outputFrames);
        if (!recInput && RecorderActive(player_))
            player_.ProcessAdd(outputs.FloatPointers(), outputCount, outputFrames);
        // The events go back to the ring only now, after the plug-in has finished with them. This
        // Unlock() pairs with the TryLock() above.
        if (locked) {
            ring_.FreeListed(pending_.get());
            pending_->numEvents = 0;
            plugIF->Unlock();
        }
        // Runs before the soft clip, so the recording holds the unclipped signal, including a
        // player mixed into the outputs.
        if (RecorderActive(recorder_))
            recorder_.ProcessAdd(outputs.FloatPointers(), outputCount, outputFrames);
        if (softClip_.load(std::memory_order_relaxed))
            for (int c = outputCount - 1; c >= 0; --c)
                g_converters.SoftClipFloat(outputs.FloatChannel(c), outputFrames);
        // Measured after the soft clip. Outputs without a buffer channel get a peak of 0, so their
        // meters decay.
        for (int c = std::min(plugIF->GetNumOutputs(), kMaxChannels) - 1; c >= 0; --c)
            UpdateMeter(c, c < outputCount ? g_converters.PeakFloat(outputs.FloatChannel(c), outputFrames)
                                           : 0.0);
        if (meters_.Pointers()) {
            const int metered = std::clamp(plugIF->GetNumOutputs(), 0, kMaxChannels);
            double peak = 0;
            for (int c = 0; c < metered; ++c)
                peak = std::max(peak, std::abs(meters_.Pointers()[0][c]));
            double held = outputPeak_.load(std::memory_order_relaxed);
            // Raises the held peak without undoing a concurrent reset: a failed exchange reloads
            // held, and the loop ends once held is at least peak.
            while (peak > held && !outputPeak_.compare_exchange_weak(held, peak, std::memory_order_relaxed)) {
            }
        }
    }
    // The player may have played into inputs fed with silence: the silence is kept for the next.
    if (recInput && silent)
        std::fill_n(silent, frames, 0.0f);
    if (calcBpm_)
        timeInfo_.samplePos += frames;
    // Cleared last, so a change raised by SetTempo() or UpdateTransport() is still visible during
    // the plug-in call.
    timeInfo_.flags &= ~TimeInfo::kTransportChanged;
}

bool CSpecPlugInHost::StopTransport(IRecordingSaveDialog& dialog)
{
    bool result = true;
    if (RecorderActive(player_))
        result = player_.Stop();
    if (!RecorderActive(recorder_))
        return result;
    result = recorder_.Stop();
    recorder_.SetFileName("");
    struct stat info
    {};
    // Without a temporary path or a file there, the user is not asked anything.
    if (!temporaryPath_.empty() && ::lstat(temporaryPath_.c_str(), &info) == 0) {
        if (dialog.AskToSaveRecording()) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            char initial[64];
            // tm_year counts from 1900 and tm_mon from 0, hence the additions.
            std::snprintf(initial, sizeof initial, "AS%04d%02d%02d_%02d%02d%02d.wav", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
            std::string chosen;
            if (dialog.ChooseRecordingName(initial, chosen) && !chosen.empty() &&
                !MoveRecordingFile(temporaryPath_, chosen)) {
                // The recording stays at the temporary path after a failed move; returning here
                // skips the removal below.
                dialog.ReportMoveFailure(temporaryPath_, chosen);
                recorder_.SetFileName(temporaryPath_);
                return false;
            }
        }
        // Reached after a refusal, a cancelled or empty name, and a successful move, when the file
        // is normally gone already.
        std::remove(temporaryPath_.c_str());
    }
    recorder_.SetFileName(temporaryPath_);
    return result;
}
