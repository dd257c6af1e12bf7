/*
 * Opens an ASIO driver by its listed name, settles buffer size and sample rate with it, creates
 * buffers for the selected channels and receives its callbacks. Open does this under a fault guard
 * through OpenDriver and takes everything down again on failure. The driver's callbacks are static
 * and find their host through current_, which is set while a host has buffers, so one host at a
 * time can stream. Apart from that, LoadDriverList and DetectDriverProperties collect what the
 * installed drivers can do.
 */
#include "host/audio/asio/AsioHost.h"

#include "host/audio/HostAppLink.h"
#include "host/audio/guard/SEHandler.h"
#include "host/midi/devices/MidiDeviceList.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

// ASIO callbacks carry no context argument, so this pointer is how they reach an object.
// CreateBuffers sets it and DisposeBuffers clears it.
std::atomic<CAsioHost*> CAsioHost::current_{nullptr};

// Static, because the driver is given its address and may use it for as long as the buffers exist.
const AsioCallbacks CAsioHost::kCallbacks = {&CAsioHost::OnBufferSwitch, &CAsioHost::OnSampleRateDidChange,
                                             &CAsioHost::OnAsioMessage, &CAsioHost::OnBufferSwitchTimeInfo};

namespace {

// One bit for each channel, lowest bit first: channel 10 is bit 2 of byte 1. A null mask selects
// every channel, and any other must hold a bit for each channel asked about.
bool maskSelects(const uint8_t* mask, int channel)
{
    return mask == nullptr || (mask[channel / 8] & (1u << (channel % 8))) != 0;
}

// The buffer size the driver's granularity allows for a request.
int32_t fitBufferSize(int32_t size, int32_t minimum, int32_t maximum, int32_t preferred, int32_t granularity)
{
    if (size < 1)
        size = preferred;
    // Granularity -1 stands for powers of two in ASIO. The size is rounded up to a multiple of its
    // own highest bit, which gives the next power: 300 has 256 as its highest bit and becomes 512,
    // while 256 stays 256.
    if (granularity == -1) {
        int highest = -1;
        for (int bit = 18; bit >= 0; --bit)
            if (size & (1 << bit)) {
                highest = bit;
                break;
            }
        if (highest < 0) {
            // Reached when none of the bits 0 to 18 is set, as with a preferred size of 0; the
            // clamp below still applies.
            size = 4;
        } else {
            const int32_t h = 1 << highest;
            size = (size + h - 1) & ~(h - 1);
        }
    } else if (granularity == 0) {
        // Granularity 0 leaves no choice, so the request is dropped. The ASIOForcePreferred
        // setting uses this branch.
        size = preferred;
    } else if (granularity > 1) {
        // Rounds up to a multiple of the granularity, counted from zero and not from the minimum:
        // 500 with steps of 64 becomes 563 and then 512. The sum is 64-bit so that a large size
        // cannot overflow it.
        const int64_t raised = static_cast<int64_t>(size) + granularity - 1;
        size = static_cast<int32_t>(raised - raised % granularity);
    }
    // The limits come last and win over the rounding. std::clamp needs its low bound not above the
    // high one, hence the inner max.
    return std::clamp(size, minimum, std::max(minimum, maximum));
}

}  // namespace

CAsioHost::CAsioHost(IAsioDriverRegistry& registry, platform::SettingsStore* profile)
    : AsioDriverList(registry), profile_(profile), driver_(registry)
{}

CAsioHost::~CAsioHost()
{
    // Buffers go before the driver. DisposeBuffers also takes this object out of current_, so that
    // later callbacks do not find a destroyed host.
    if (buffersCreated_)
        CAsioHost::DisposeBuffers();
    if (driver_.IsLoaded())
        driver_.Unload();
    infos_.clear();
}

bool CAsioHost::ForcesPreferred(const std::string& driverName) const
{
    return profile_ != nullptr && profile_->getInt("ASIOForcePreferred", driverName, 0) != 0;
}

void CAsioHost::RecomputeBlockDuration()
{
    // Nanoseconds, the unit of the driver's system time: 512 frames at 48000 Hz last about
    // 10666667. An unknown rate gives 0.
    blockDuration_ = sampleRate_ > 0 ? blockSize_ * 1e9 / sampleRate_ : 0;
}

// Expects that no driver is loaded, because a refused second load would still be reported as
// loaded. The first matching name ends the search, even when its driver fails to load.
bool CAsioHost::LoadByName(const char* driverName)
{
    const std::string wanted = driverName != nullptr ? driverName : "";
    for (int32_t id = 0; id < GetCount(); ++id) {
        char name[kNameLength + 1];
        if (GetDriverName(id, name, sizeof(name)) != kAsioOk)
            continue;
        std::string listed = name;
        // Spaces are trimmed from the listed name only, so the wanted name has to come without
        // trailing ones.
        while (!listed.empty() && listed.back() == ' ')
            listed.pop_back();
        if (listed != wanted)
            continue;
        std::string classId;
        if (GetDriverClsid(id, &classId) == kAsioOk)
            driver_.Load(classId);
        break;
    }
    return driver_.IsLoaded();
}

// Runs inside Open's guard. A false return may leave a loaded driver or created buffers behind,
// which Open then removes. The buffer size and sample rate are read as requests and overwritten
// with what was settled.
bool CAsioHost::OpenDriver(const char* driverName, int32_t* bufferSize, int32_t* sampleRate,
                           const uint8_t* inputMask, const uint8_t* outputMask, bool createBuffers)
{
    if (!LoadByName(driverName) || !InitDriver())
        return false;
    // One direction is enough: a driver with only inputs or only outputs is accepted.
    if (!GetChannels(&inputs_, &outputs_) || (inputs_ <= 0 && outputs_ <= 0))
        return false;
    if (!GetBufferSize(&minimumSize_, &maximumSize_, &preferredSize_, &granularity_))
        return false;
    if (ForcesPreferred(driverName))
        granularity_ = 0;
    blockSize_ = fitBufferSize(bufferSize != nullptr ? *bufferSize : 0, minimumSize_, maximumSize_,
                               preferredSize_, granularity_);
    if (bufferSize != nullptr)
        *bufferSize = blockSize_;

    const int32_t requested = sampleRate != nullptr ? *sampleRate : 0;
    double wanted = 44100;
    // A refused rate is turned into no request, so the comparison below cannot fail because of it.
    // With 96000 refused and the driver at 48000, the driver keeps 48000 and the caller gets 48000
    // back.
    if (requested > 0) {
        if (CanSampleRate(requested))
            wanted = requested;
        else if (sampleRate != nullptr)
            *sampleRate = 0;
    }
    double current = 0;
    if (!GetSampleRate(&current))
        return false;
    const int32_t callerRate = sampleRate != nullptr ? *sampleRate : 0;
    // Zero forces the change below: with 96000 accepted and the driver at 48000, the rate is set
    // to 96000.
    if (current > 0 && callerRate > 0 && current != callerRate)
        current = 0;
    // Without a request, the driver's present rate is kept if it lies above 0 and up to 192000;
    // otherwise 44100 is set. The rate is then read back, so the caller learns what the driver
    // really uses.
    if (current <= 0 || current > 192000) {
        if (!SetSampleRate(wanted) || !GetSampleRate(&current))
            return false;
    }
    if (sampleRate != nullptr)
        *sampleRate = static_cast<int32_t>(current);
    // GetSampleRate stores the rate but not the block duration, and the block size is new as well.
    RecomputeBlockDuration();
    if (!outputReady_)
        outputReady_ = OutputReady();
    return !createBuffers || CreateBuffers(blockSize_, inputMask, outputMask);
}

bool CAsioHost::Open(const char* driverName, int32_t* bufferSize, int32_t* sampleRate,
                     const uint8_t* inputMask, const uint8_t* outputMask, bool createBuffers)
{
    CAsioHost* current = CurrentHost();
    // Another host's buffers are in use, and the callbacks can serve one host only.
    if (current != nullptr && current != this)
        return false;
    if (driver_.IsLoaded())
        Close();
    bool opened = false;
    try {
        CSEHandler guard;
        // A fault skips this assignment, so opened stays false and the clean-up below runs.
        opened = guard.Call([&] {
            return OpenDriver(driverName, bufferSize, sampleRate, inputMask, outputMask, createBuffers);
        });
    } catch (...) {
    }
    if (!opened) {
        // CreateBuffers can fail after the driver has made its buffers, so the flag decides here
        // and not the result.
        if (buffersCreated_)
            DisposeBuffers();
        driver_.Unload();
    }
    return driver_.IsLoaded();
}

// False when no driver was loaded or when a fault interrupted the shutdown.
bool CAsioHost::Close()
{
    if (!driver_.IsLoaded())
        return false;
    try {
        CSEHandler guard;
        guard.Call([&] {
            Stop();
            ExitDriver();
        });
        return true;
    } catch (...) {
        return false;
    }
}

bool CAsioHost::CreateBuffers(int32_t bufferSize, const uint8_t* inputMask, const uint8_t* outputMask)
{
    CAsioHost* current = CurrentHost();
    if (current != nullptr && current != this)
        return false;
    if (buffersCreated_)
        DisposeBuffers();
    createdInputs_ = createdOutputs_ = 0;
    int count = 0;
    // Inputs fill the front of bufferInfos_ and outputs follow directly. GetChannelNumber depends
    // on this layout.
    for (int i = 0; i < std::min(inputs_, kMaxChannels); ++i)
        if (maskSelects(inputMask, i)) {
            bufferInfos_[static_cast<size_t>(count++)] = AsioBufferInfo{1, i, {nullptr, nullptr}};
            ++createdInputs_;
        }
    for (int i = 0; i < std::min(outputs_, kMaxChannels); ++i)
        if (maskSelects(outputMask, i)) {
            bufferInfos_[static_cast<size_t>(count++)] = AsioBufferInfo{0, i, {nullptr, nullptr}};
            ++createdOutputs_;
        }
    // Set before the call, because a driver may already send messages while it creates the
    // buffers.
    current_.store(this, std::memory_order_release);
    if (driver_.createBuffers(bufferInfos_.data(), count, bufferSize, &kCallbacks) != kAsioOk) {
        current_.store(nullptr, std::memory_order_release);
        return false;
    }
    // Set before the channel queries, so that buffers are still disposed of when one of those
    // fails.
    buffersCreated_ = true;
    blockSize_ = bufferSize;
    for (int k = 0; k < count; ++k) {
        AsioChannelInfo& info = channelInfos_[static_cast<size_t>(k)];
        info = AsioChannelInfo{};
        info.channel = bufferInfos_[static_cast<size_t>(k)].channelNum;
        info.isInput = bufferInfos_[static_cast<size_t>(k)].isInput;
        if (driver_.getChannelInfo(&info) != kAsioOk)
            return false;
    }
    RecomputeBlockDuration();
    // Latencies depend on the buffer size, so they are read after the buffers exist.
    return GetLatencies(&inputLatency_, &outputLatency_);
}

bool CAsioHost::DisposeBuffers()
{
    // Buffers must not be freed while the driver streams through them, so a started driver is
    // stopped first.
    if (driver_.IsStarted()) {
        Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool disposed = driver_.disposeBuffers() == kAsioOk;
    buffersCreated_ = false;
    // The exchange clears the pointer only if it names this host, and overwrites its first
    // argument when it does not, hence the local copy.
    CAsioHost* self = this;
    current_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    return disposed;
}

bool CAsioHost::InitDriver()
{
    return driver_.Init(GetSysHandle()) == kAsioOk;
}

bool CAsioHost::ExitDriver()
{
    if (buffersCreated_)
        DisposeBuffers();
    driver_.Unload();
    return true;
}

bool CAsioHost::Start()
{
    // Otherwise the first block would be measured against the last one before the pause and get a
    // predicted time.
    previousBlockTime_ = 0;
    return driver_.start() == kAsioOk;
}

bool CAsioHost::Stop()
{
    return driver_.stop() == kAsioOk;
}

bool CAsioHost::GetChannels(int32_t* inputs, int32_t* outputs)
{
    return driver_.getChannels(inputs, outputs) == kAsioOk;
}

bool CAsioHost::GetLatencies(int32_t* input, int32_t* output)
{
    return driver_.getLatencies(input, output) == kAsioOk;
}

bool CAsioHost::GetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity)
{
    return driver_.getBufferSize(minimum, maximum, preferred, granularity) == kAsioOk;
}

bool CAsioHost::CanSampleRate(double rate)
{
    return driver_.canSampleRate(rate) == kAsioOk;
}

bool CAsioHost::GetSampleRate(double* rate)
{
    if (driver_.getSampleRate(rate) != kAsioOk)
        return false;
    sampleRate_ = *rate;
    return true;
}

bool CAsioHost::SetSampleRate(double rate)
{
    // The stored rate and block duration change only after the driver has accepted the new rate.
    if (driver_.setSampleRate(rate) != kAsioOk)
        return false;
    sampleRate_ = rate;
    RecomputeBlockDuration();
    return true;
}

bool CAsioHost::GetClockSources(AsioClockSource* clocks, int32_t* count)
{
    return driver_.getClockSources(clocks, count) == kAsioOk;
}

bool CAsioHost::SetClockSource(int32_t reference)
{
    return driver_.setClockSource(reference) == kAsioOk;
}

bool CAsioHost::GetSamplePosition(int64_t* position, int64_t* systemTimeNs)
{
    return driver_.getSamplePosition(position, systemTimeNs) == kAsioOk;
}

bool CAsioHost::GetChannelInfo(AsioChannelInfo* info)
{
    return driver_.getChannelInfo(info) == kAsioOk;
}

bool CAsioHost::OutputReady()
{
    return driver_.outputReady() == kAsioOk;
}

bool CAsioHost::ControlPanel()
{
    return driver_.controlPanel() == kAsioOk;
}

bool CAsioHost::Future(int32_t selector, void* parameter)
{
    return driver_.future(selector, parameter) == kAsioOk;
}

bool CAsioHost::EnableTimeCodeRead(bool on)
{
    return driver_.future(on ? 1 : 2, nullptr) == kAsioSuccess;
}

bool CAsioHost::SetInputMonitor(void* parameter)
{
    return driver_.future(3, parameter) == kAsioSuccess;
}

// The counts are written even without a loaded driver; the return value tells whether one is
// there. Either pointer may be null.
bool CAsioHost::GetCreatedChannels(int32_t* inputs, int32_t* outputs) const
{
    if (inputs != nullptr)
        *inputs = createdInputs_;
    if (outputs != nullptr)
        *outputs = createdOutputs_;
    return driver_.IsLoaded();
}

// Translates a position among the created channels into the device's channel number. With inputs 0
// and 2 and outputs 4 and 5 created, output 1 is slot 2 + 1 and gives 5. A position out of range
// gives -1.
int32_t CAsioHost::GetChannelNumber(bool isInput, int32_t index) const
{
    const int32_t created = isInput ? createdInputs_ : createdOutputs_;
    if (!driver_.IsLoaded() || index < 0 || index >= created)
        return -1;
    return bufferInfos_[static_cast<size_t>(isInput ? index : createdInputs_ + index)].channelNum;
}

bool CAsioHost::GetCreatedChannelInfo(AsioChannelInfo* info)
{
    const int32_t channel = GetChannelNumber(info->isInput != 0, info->channel);
    if (channel < 0)
        return false;
    // On entry the field counts created channels; the driver needs the device's own number.
    info->channel = channel;
    return GetChannelInfo(info);
}

// Both buffer callbacks end here. It works out a steady time for the block and reports changes of
// rate or clock source.
AsioTime* CAsioHost::BufferSwitchTimeInfo(AsioTime* time, int32_t, int32_t)
{
    double blockTime = 0;
    // Joins the two 32-bit halves into nanoseconds; the factor is 2 to the power of 32.
    if (time->flags & AsioTime::kSystemTimeValid)
        blockTime = static_cast<double>(time->systemTimeHi) * 4294967296.0 + time->systemTimeLo;
    // Zero stands for no time. Such a block leaves previousBlockTime_ alone, so the next valid
    // time is compared with the last valid one.
    if (blockTime != 0) {
        if (previousBlockTime_ != 0) {
            const double predicted = previousBlockTime_ + blockDuration_;
            // A time that does not advance, or is more than half a block off, is replaced by the
            // prediction rounded up to a whole microsecond. After 50000000 with blocks of
            // 10000000, a reported 64000000 is kept, but 66000000 becomes 60000000.
            if (blockTime <= previousBlockTime_ || std::abs(blockTime - predicted) > blockDuration_ / 2)
                blockTime = std::floor((predicted + 999) / 1000) * 1000;
        }
        // The corrected time is stored, so one bad report does not shift the next prediction.
        previousBlockTime_ = blockTime;
    }
    blockTime_ = blockTime;
    // Both bits are needed: the rate must be valid and marked as changed.
    constexpr uint32_t rateChange = AsioTime::kSampleRateValid | AsioTime::kSampleRateChanged;
    if ((time->flags & rateChange) == rateChange && time->sampleRate != sampleRate_)
        SampleRateDidChange(time->sampleRate);
    if (time->flags & AsioTime::kClockSourceChanged)
        ClockSourceChanged();
    return nullptr;
}

void CAsioHost::SampleRateDidChange(double rate)
{
    // The driver has already changed its rate, so only the stored values follow and nothing is set
    // on it.
    sampleRate_ = rate;
    RecomputeBlockDuration();
}

int32_t CAsioHost::IsSelectorSupported(int32_t selector)
{
    // Selector 9 gives 0 and selector 10 gives 1, for instance.
    return (selector >= 1 && selector <= 8) || selector == 10 || selector == 15 ? 1 : 0;
}

int32_t CAsioHost::LatenciesChanged()
{
    GetLatencies(&inputLatency_, &outputLatency_);
    return 1;
}

int32_t CAsioHost::AsioMessage(int32_t selector, int32_t value, void*, double*)
{
    switch (selector) {
    case kAsioSelectorSupported:
        // For this question the value holds the selector being asked about.
        return IsSelectorSupported(value);
    case kAsioEngineVersion:
        return EngineVersion();
    case kAsioResetRequest:
        return ResetRequest();
    case kAsioBufferSizeChange:
        return BufferSizeChange(value);
    case kAsioResyncRequest:
        return ResyncRequest();
    case kAsioLatenciesChanged:
        return LatenciesChanged();
    case kAsioSupportsTimeInfo:
        return SupportsTimeInfo();
    case kAsioSupportsTimeCode:
        return SupportsTimeCode();
    default:
        return 0;
    }
}

// Serves drivers that call without time information: the time is built from the sample position,
// so both kinds of driver share one path.
void CAsioHost::OnBufferSwitch(int32_t bufferIndex, int32_t directProcess)
{
    CAsioHost* host = CurrentHost();
    if (host == nullptr)
        return;
    AsioTime time;
    int64_t position = 0;
    int64_t systemTime = 0;
    if (host->GetSamplePosition(&position, &systemTime)) {
        time.samplePosition = position;
        // Made unsigned before the shift, so the halves are plain bit patterns that
        // BufferSwitchTimeInfo can join again.
        time.systemTimeHi = static_cast<uint32_t>(static_cast<uint64_t>(systemTime) >> 32);
        time.systemTimeLo = static_cast<uint32_t>(static_cast<uint64_t>(systemTime));
        time.flags = AsioTime::kSystemTimeValid | AsioTime::kSamplePositionValid;
    }
    host->BufferSwitchTimeInfo(&time, bufferIndex, directProcess);
}

void CAsioHost::OnSampleRateDidChange(double rate)
{
    if (CAsioHost* host = CurrentHost())
        host->SampleRateDidChange(rate);
}

int32_t CAsioHost::OnAsioMessage(int32_t selector, int32_t value, void* message, double* parameter)
{
    CAsioHost* host = CurrentHost();
    // Without a current host the answer is 0, the same as for an unknown selector.
    return host != nullptr ? host->AsioMessage(selector, value, message, parameter) : 0;
}

AsioTime* CAsioHost::OnBufferSwitchTimeInfo(AsioTime* time, int32_t bufferIndex, int32_t directProcess)
{
    CAsioHost* host = CurrentHost();
    return host != nullptr ? host->BufferSwitchTimeInfo(time, bufferIndex, directProcess) : nullptr;
}

int32_t CAsioHost::LoadDriverList(bool detect)
{
    // A filled list is returned as it is, so a later call with detect set does not examine its
    // entries. An empty list is built again.
    if (!infos_.empty())
        return static_cast<int32_t>(infos_.size());
    const bool debugged = CMidiDeviceList::DebuggerAttached();
    for (int32_t id = 0; id < GetCount(); ++id) {
        char name[kNameLength + 1];
        std::string classId;
        if (GetDriverName(id, name, sizeof(name)) != kAsioOk || GetDriverClsid(id, &classId) != kAsioOk)
            continue;
        // ASIOIgnore hides a driver at all times, ASIOIgnoreDebug only while a debugger is
        // attached. Both are looked up by the driver's name.
        if (profile_ != nullptr && (profile_->getInt("ASIOIgnore", name, 0) != 0 ||
                                    (debugged && profile_->getInt("ASIOIgnoreDebug", name, 0) != 0)))
            continue;
        auto info = std::make_unique<AsioDriverInfo>();
        info->name = name;
        info->classId = classId;
        // With detection on, a driver that fails it is left out of the list.
        if (detect && !DetectDriverProperties(info.get()))
            continue;
        infos_.push_back(std::move(info));
    }
    return static_cast<int32_t>(infos_.size());
}

// The entries are allocated singly, so a returned pointer stays valid while the list grows. The
// list keeps ownership.
AsioDriverInfo* CAsioHost::FindDriverInfo(const std::string& name)
{
    for (auto& info : infos_)
        if (info->name == name)
            return info.get();
    return nullptr;
}

bool CAsioHost::DetectDriverProperties(AsioDriverInfo* info)
{
    if (info == nullptr || info->name.empty())
        return false;
    if (info->detected)
        return true;
    // Declared outside the guarded call, so it is destroyed when the function returns, also after
    // a fault.
    std::unique_ptr<CAsioDriver> temporary;
    try {
        CSEHandler guard;
        return guard.Call([&] {
            CAsioDriver* driver = &driver_;
            // A driver that is already open is queried directly; any other is loaded into a
            // temporary object for the length of this call.
            if (!driver_.IsLoaded() || driver_.ClassId() != info->classId) {
                temporary = std::make_unique<CAsioDriver>(Registry());
                if (temporary->Load(info->classId) != kAsioOk || temporary->Init(GetSysHandle()) != kAsioOk)
                    return false;
                driver = temporary.get();
            }
            info->driverVersion = driver->Information().driverVersion;
            info->sampleRates.clear();
            for (uint32_t rate : kStandardRates)
                if (driver->canSampleRate(rate) == kAsioOk)
                    info->sampleRates.push_back(rate);
            // A driver that accepts none of the standard rates is listed with its present rate,
            // cut to a whole number.
            if (info->sampleRates.empty()) {
                double rate = 0;
                if (driver->getSampleRate(&rate) == kAsioOk && rate > 0)
                    info->sampleRates.push_back(static_cast<uint32_t>(rate));
            }
            driver->getBufferSize(&info->minimumSize, &info->maximumSize, &info->preferredSize,
                                  &info->granularity);
            if (ForcesPreferred(info->name))
                info->granularity = 0;
            driver->getChannels(&info->inputs, &info->outputs);
            if (info->inputs == 0 && info->outputs == 0)
                return false;
            // Latencies are read with buffers in place. Up to two inputs and two outputs are
            // created for that, on the temporary driver only, because the open one may be
            // streaming through its own.
            if (temporary) {
                std::array<AsioBufferInfo, 4> buffers{};
                int count = 0;
                for (int i = 0; i < std::min(info->inputs, 2); ++i)
                    buffers[static_cast<size_t>(count++)] = AsioBufferInfo{1, i, {nullptr, nullptr}};
                for (int i = 0; i < std::min(info->outputs, 2); ++i)
                    buffers[static_cast<size_t>(count++)] = AsioBufferInfo{0, i, {nullptr, nullptr}};
                temporary->createBuffers(buffers.data(), count, info->preferredSize, &kCallbacks);
            }
            driver->getLatencies(&info->inputLatency, &info->outputLatency);
            if (temporary) {
                temporary->disposeBuffers();
                temporary->Unload();
            }
            // Set last, so that a detection that failed partway is tried again on the next call.
            info->detected = true;
            return true;
        });
    } catch (const CSEHException& fault) {
        char text[2048];
        std::snprintf(text, sizeof(text),
                      "%s\nwhile detecting the properties of the ASIO driver called \"%s\"!",
                      CSEHException::FormatDescription("Exception", fault.record, fault.context, true),
                      info->name.c_str());
        // The message is shown only when the application has registered its link; the result is
        // false either way.
        if (IHostAppLink* link = HostAppLink())
            link->ShowError(text);
        return false;
    } catch (...) {
        return false;
    }
}
