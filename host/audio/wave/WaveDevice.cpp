/*
 * Opens an ALSA PCM and serves it from one device thread. OpenByName configures the PCM, lets the
 * subclass prepare its buffers and only then starts the thread, which sleeps in poll() and calls
 * OnDeviceEvent after each wake-up. Capture reads whole blocks into a rotating set of buffers and
 * passes them to OnData. Playback takes blocks from a lock-free queue with one producer and one
 * consumer: Queue moves tail_, the device thread moves head_. Close joins the thread before it
 * releases the PCM, because the thread uses the handle without a lock.
 */
#include "host/audio/wave/WaveDevice.h"

#include "host/audio/guard/SEHandler.h"
#include "host/audio/wave/WaveDeviceList.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Swallows ALSA's error messages, which its default handler prints to stderr; the handler is set
// for the whole library, and callers rely on return codes.
void quietErrors(const char*, int, const char*, int, const char*, ...) {}

// The steady clock keeps the pace unaffected by changes of the system time.
double microsecondsNow()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CWaveDevice::~CWaveDevice()
{
    // A subclass closes in its own destructor; this only releases what is left.
    StopDeviceThread();
    if (pcm_ != nullptr)
        snd_pcm_close(pcm_);
}

bool CWaveDevice::OpenByName(const char* name, const SWaveFormat& format)
{
    if (open_)
        Close();
    // An empty name means the first listed device; with an empty list the open fails.
    std::string wanted = name != nullptr ? name : "";
    if (wanted.empty()) {
        CWaveDeviceList devices(Stream(), "");
        devices.Enumerate(nullptr);
        if (devices.GetSize() == 0)
            return false;
        wanted = devices.GetName(0);
    }
    if (format.bits != 16 || format.channels < 1 || format.rate == 0 || requestedFrames_ < 1 ||
        requestedCount_ < 1)
        return false;
    snd_lib_error_set_handler(quietErrors);
    // Non-blocking, so that a device in use fails the open instead of holding the caller, and
    // transfers return -EAGAIN instead of waiting.
    if (snd_pcm_open(&pcm_, wanted.c_str(), Stream(), SND_PCM_NONBLOCK) < 0) {
        pcm_ = nullptr;
        return false;
    }
    // Stored before Configure and OnOpened, which both read it.
    format_ = format;
    if (!Configure() || !OnOpened()) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        return false;
    }
    name_ = wanted;
    // Set before the thread starts: Close does nothing on a device that is not open, so a failed
    // start could not be undone otherwise.
    open_ = true;
    if (!StartDeviceThread()) {
        Close();
        return false;
    }
    return true;
}

bool CWaveDevice::Configure()
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(requestedFrames_);
    unsigned periods = static_cast<unsigned>(requestedCount_);
    // Access, format, channels and rate must be met exactly or the open fails; the period size and
    // count are only requests, and ALSA may pick the nearest it supports.
    if (snd_pcm_hw_params_any(pcm_, hw) < 0 || snd_pcm_hw_params_set_access(pcm_, hw, Access()) < 0 ||
        snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
        snd_pcm_hw_params_set_channels(pcm_, hw, static_cast<unsigned>(format_.channels)) < 0 ||
        snd_pcm_hw_params_set_rate(pcm_, hw, format_.rate, 0) < 0 ||
        snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr) < 0 ||
        snd_pcm_hw_params_set_periods_near(pcm_, hw, &periods, nullptr) < 0 ||
        snd_pcm_hw_params(pcm_, hw) < 0)
        return false;
    periodFrames_ = static_cast<int>(period);
    snd_pcm_uframes_t buffer = 0;
    if (snd_pcm_hw_params_get_buffer_size(hw, &buffer) < 0)
        buffer = period * periods;
    pace_.SetLayout(periodFrames_, static_cast<int>(buffer), format_.rate);
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // The thread is woken once a requested block is available. Playback starts when one block is
    // written; for a PCM that must be started explicitly, the threshold is set out of reach.
    const auto block = static_cast<snd_pcm_uframes_t>(requestedFrames_);
    return snd_pcm_sw_params_current(pcm_, sw) >= 0 &&
           snd_pcm_sw_params_set_avail_min(pcm_, sw, block) >= 0 &&
           snd_pcm_sw_params_set_start_threshold(pcm_, sw, StartsOnWrite() ? block : ~0ul) >= 0 &&
           snd_pcm_sw_params(pcm_, sw) >= 0;
}

bool CWaveDevice::Close()
{
    if (!open_)
        return false;
    // The thread must be gone first, as it may be inside a call on this PCM.
    StopDeviceThread();
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    name_.clear();
    open_ = false;
    return true;
}

void CWaveDevice::Wake()
{
    if (wakeFd_ >= 0) {
        // The event counts up, so several wake-ups before the thread reads it merge into one.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof(one));
    }
}

bool CWaveDevice::Recover(int error)
{
    // -EPIPE is ALSA's code for an overrun or underrun; other errors are recovered without being
    // counted.
    if (error == -EPIPE)
        xruns_.fetch_add(1, std::memory_order_relaxed);
    return snd_pcm_recover(pcm_, error, 1) >= 0;
}

bool CWaveDevice::PaceAllows() const
{
    return pace_.Allows(microsecondsNow());
}

void CWaveDevice::Moved(int frames)
{
    pace_.Moved(frames, microsecondsNow());
}

bool CWaveDevice::StartDeviceThread()
{
    StopDeviceThread();
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        return false;
    stop_.store(false, std::memory_order_release);
    try {
        thread_ = std::thread([this] { DeviceThreadLoop(); });
    } catch (...) {
        ::close(wakeFd_);
        wakeFd_ = -1;
        return false;
    }
    return true;
}

void CWaveDevice::StopDeviceThread()
{
    if (thread_.joinable()) {
        // The flag is set before the wake-up, so the woken thread finds it and leaves its loop.
        stop_.store(true, std::memory_order_release);
        Wake();
        thread_.join();
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

void CWaveDevice::DeviceThreadLoop()
{
    CSEHandler::PrepareThread();
    const int pcmCount = snd_pcm_poll_descriptors_count(pcm_);
    // Entry 0 is the wake-up event and the PCM's descriptors follow, so polling just one entry
    // leaves the PCM out.
    std::vector<pollfd> fds(static_cast<size_t>(std::max(pcmCount, 0)) + 1);
    fds[0] = pollfd{wakeFd_, POLLIN, 0};
    if (pcmCount > 0)
        snd_pcm_poll_descriptors(pcm_, fds.data() + 1, static_cast<unsigned>(pcmCount));
    bool watched = false;
    while (!stop_.load(std::memory_order_acquire)) {
        // The PCM is watched only while the device has work for it: a playback PCM with nothing
        // queued is always writable.
        bool watchPcm = WantsPcm();
        // The pace restarts only on the change from idle to watching, not on each pass.
        if (watchPcm && !watched)
            pace_.Restart(microsecondsNow());
        watched = watchPcm;
        int timeout = -1;
        bool waitsForPcm = false;
        if (watchPcm) {
            // A PCM that does not block waits here for its next period, woken only by an event.
            const double delay = pace_.Delay(microsecondsNow());
            if (delay > 0) {
                watchPcm = false;
                // Microseconds to whole milliseconds, always at least one: 2500 gives 3 and 400
                // gives 1.
                timeout = static_cast<int>(delay / 1000) + 1;
            } else {
                // A look without waiting: if nothing is ready, the poll below really has to wait
                // for the PCM, and the pace restarts after it.
                waitsForPcm = ::poll(fds.data(), fds.size(), 0) == 0;
            }
        }
        if (::poll(fds.data(), watchPcm ? fds.size() : 1, timeout) < 0 && errno != EINTR)
            break;
        if (stop_.load(std::memory_order_acquire))
            break;
        if (waitsForPcm)
            pace_.Restart(microsecondsNow());
        // Reading resets the event; left set, it would end every later poll at once.
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof(count));
        }
        OnDeviceEvent();
    }
}

bool CWaveInDevice::OnOpened()
{
    try {
        buffers_.assign(static_cast<size_t>(RequestedCount()) * static_cast<size_t>(RequestedFrames()) *
                            static_cast<size_t>(Format().channels),
                        0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    nextBuffer_ = 0;
    return true;
}

bool CWaveInDevice::Start()
{
    if (!IsOpen() || IsStarted())
        return false;
    // After a drop the PCM has to be prepared again before it can start.
    snd_pcm_prepare(Pcm());
    if (snd_pcm_start(Pcm()) < 0)
        return false;
    // Reset before started_ is published, because the device thread reads it once it sees the
    // flag.
    framesRead_ = 0;
    started_.store(true, std::memory_order_release);
    // While capture is stopped the thread sleeps on the event alone and would not notice the flag.
    Wake();
    return true;
}

bool CWaveInDevice::Stop()
{
    if (!IsOpen() || !IsStarted())
        return false;
    started_.store(false, std::memory_order_release);
    Wake();
    snd_pcm_drop(Pcm());
    return true;
}

bool CWaveInDevice::Close()
{
    if (!IsOpen())
        return false;
    Stop();
    return CWaveDevice::Close();
}

void CWaveInDevice::OnDeviceEvent()
{
    const int frames = RequestedFrames();
    const int channels = Format().channels;
    // At most one round of the buffers per wake-up, so the loop gets back to its stop check even
    // when data keeps coming.
    for (int blocks = 0; blocks < RequestedCount() && IsStarted(); ++blocks) {
        const snd_pcm_sframes_t available = snd_pcm_avail_update(Pcm());
        if (available < 0) {
            // A recovered capture PCM is only prepared, and its start threshold is out of reach,
            // so it is started by hand.
            if (Recover(static_cast<int>(available)))
                snd_pcm_start(Pcm());
            return;
        }
        if (available < frames || !PaceAllows())
            return;
        int16_t* buffer =
            buffers_.data() + static_cast<size_t>(nextBuffer_) * static_cast<size_t>(frames * channels);
        const snd_pcm_sframes_t read = snd_pcm_readi(Pcm(), buffer, static_cast<snd_pcm_uframes_t>(frames));
        if (read == -EAGAIN)
            return;
        if (read < 0) {
            if (Recover(static_cast<int>(read)))
                snd_pcm_start(Pcm());
            return;
        }
        Moved(static_cast<int>(read));
        // Time of the block's first frame, taken before the count grows: the first block gets 0,
        // and after 4410 frames at 44100 Hz the next gets 100.
        const auto stamp = static_cast<uint32_t>(framesRead_ * 1000 / Format().rate);
        framesRead_ += read;
        nextBuffer_ = (nextBuffer_ + 1) % RequestedCount();
        if (read > 0)
            OnData(buffer, static_cast<int>(read), stamp);
    }
}

bool CWaveInDevice::WantsPcm() const
{
    return IsStarted();
}

bool CWaveOutDevice::Queue(int index, const int16_t* samples, int frames)
{
    const int tail = tail_.load(std::memory_order_relaxed);
    // One entry stays empty to tell full from empty: with head 0 and tail 1024, next is 0 and the
    // queue is full at 1024 blocks.
    const int next = (tail + 1) % (kQueueSize + 1);
    if (next == head_.load(std::memory_order_acquire))
        return false;
    // Only the pointer is stored, so the samples must stay unchanged until OnDone. The entry is
    // complete before tail_ makes it visible.
    queue_[tail] = Block{index, samples, frames};
    tail_.store(next, std::memory_order_release);
    Wake();
    return true;
}

bool CWaveOutDevice::WantsPcm() const
{
    return head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_acquire);
}

void CWaveOutDevice::Reset()
{
    // The device thread does the dropping, since only it may move head_; the caller waits at most
    // about a second for the queue to empty.
    dropping_.store(true, std::memory_order_release);
    Wake();
    for (int step = 0; step < 21 && WantsPcm(); ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dropping_.store(false, std::memory_order_release);
}

void CWaveOutDevice::OnDeviceEvent()
{
    const int channels = Format().channels;
    for (;;) {
        const int head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return;
        const Block& block = queue_[head];
        bool done = dropping_.load(std::memory_order_acquire);
        if (!done) {
            if (!PaceAllows())
                return;
            // A write may take only part of a block: after 1000 of 4410 stereo frames, the next
            // one starts 2000 samples in.
            const snd_pcm_sframes_t written =
                snd_pcm_writei(Pcm(), block.samples + static_cast<ptrdiff_t>(written_) * channels,
                               static_cast<snd_pcm_uframes_t>(block.frames - written_));
            if (written == -EAGAIN)
                return;
            if (written < 0) {
                if (Recover(static_cast<int>(written)))
                    return;  // written again from its start once the PCM runs
                // A PCM that cannot be recovered gives the block up, so its buffer is still
                // reported done.
                done = true;
            } else {
                Moved(static_cast<int>(written));
                written_ += static_cast<int>(written);
                done = written_ >= block.frames;
            }
        }
        if (!done)
            return;
        written_ = 0;
        // Copied first: block refers to the queue entry, which Queue may reuse as soon as head_
        // moves.
        const int index = block.index;
        head_.store((head + 1) % (kQueueSize + 1), std::memory_order_release);
        OnDone(index);
    }
}
