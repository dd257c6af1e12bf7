/*
 * Plays and records audio files through two buffer halves, so that the engine thread works on one
 * while the disk thread loads or writes the other. Process sends a block to PlayBlock or
 * RecordBlock; these move through the current half and post requests for the other, which come
 * back on the disk thread in HandleDiskRequest. Each request carries a sequence number, stored as
 * posted when accepted and as done when finished. Closing stops the transport, then waits for the
 * engine and after it for the disk, before it touches the halves.
 */
#include "host/audio/recorder/Recorder.h"

#include "host/audio/recorder/RecorderFileMP3.h"
#include "host/audio/recorder/RecorderFileWav.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <thread>

namespace {

// The disk thread lives while any recorder does; recorders come and go on the main thread.
int recorderCount = 0;
std::unique_ptr<CRecorderFileThread> diskThread;

}  // namespace

CRecorderFileThread* CRecorder::DiskThread()
{
    return diskThread.get();
}

CRecorder::CRecorder()
{
    // The start format is two channels of 32 bits, hence 8 bytes per frame and 8 times the rate in
    // bytes per second.
    format_.formatTag = WaveFormat::kPcm;
    format_.channels = 2;
    format_.samplesPerSec = kDefaultRate;
    format_.bitsPerSample = 32;
    format_.blockAlign = 8;
    format_.avgBytesPerSec = kDefaultRate * 8;
    for (int c = 0; c < kMaxChannels; ++c) {
        recordLevels_[c].store(1.0);
        playLevels_[c].store(1.0);
        windLevels_[c].store(0.0);
    }
    if (!diskThread)
        diskThread = std::make_unique<CRecorderFileThread>();
    ++recorderCount;
}

CRecorder::~CRecorder()
{
    // CloseFile returns at once when there is no file, so the wait for the disk is repeated here:
    // queued requests hold a pointer to this recorder. Only then may the last recorder take the
    // thread down.
    CloseFile();
    WaitForDisk();
    if (--recorderCount == 0)
        diskThread.reset();
}

void CRecorder::SetLevel(Levels& levels, int channel, double gain)
{
    // Channel -1 sets every channel; other numbers outside the range are ignored.
    if (channel == -1) {
        for (auto& level : levels)
            level.store(gain, std::memory_order_relaxed);
    } else if (channel >= 0 && channel < kMaxChannels) {
        levels[channel].store(gain, std::memory_order_relaxed);
    }
}

bool CRecorder::SetFormat(uint32_t rate, int channels, int bits, bool isFloat)
{
    // A bare file object serves as a calculator, so the derived fields of the format come from the
    // same code that the files use.
    CRecorderFile shape;
    shape.SetFormat(rate, std::clamp(channels, 1, kMaxChannels), bits, isFloat);
    // A file playing while the device's rate changes keeps its own speed.
    const uint32_t previousRate = format_.samplesPerSec;
    // speed_ counts file frames per device frame, so it changes inversely to the device's rate.
    // Going from 44100 to 88200 turns a speed of 1.0 into 0.5. The mask lets a paused playback
    // count as well.
    if ((state_.load() & ~kPaused) == kPlaying && previousRate != 0 && rate != 0)
        speed_.store(speed_.load() * previousRate / rate);
    format_ = shape.WantedFormat();
    formatChannels_.store(format_.channels, std::memory_order_relaxed);
    return AllocateBuffers();
}

uint32_t CRecorder::GetFileSampleRate() const
{
    return file_ && file_->IsOpen() ? file_->GetFileSampleRate() : kDefaultRate;
}

int CRecorder::GetFileChannels() const
{
    return file_ && file_->IsOpen() ? file_->GetFileChannels() : 2;
}

double CRecorder::Rate() const
{
    return double(GetFileSampleRate());
}

bool CRecorder::EngineActive() const
{
    const int s = state_.load();
    return s != kStopped && (s & kPaused) == 0;
}

void CRecorder::WaitForEngine() const
{
    // Waits for the block under way and does not keep the next one out. A caller that needs the
    // engine gone sets the state to stopped first, as CloseFile does.
    while (processing_.load())
        std::this_thread::yield();
}

void CRecorder::WaitForDisk()
{
    while (diskThread && diskThread->HasPending(this))
        std::this_thread::yield();
}

bool CRecorder::AllocateBuffers()
{
    const bool open = file_ && file_->IsOpen();
    // A half holds one second of the file: 48000 frames for a file at 48000 Hz, and at least one
    // frame even if the file reports a rate of 0.
    const int frames = open ? int(std::max<uint32_t>(1, file_->GetFileSampleRate())) : int(kDefaultRate);
    const int channels = open ? std::min(file_->GetFileChannels(), kMaxChannels) : 2;
    // The same shape keeps the halves and what they hold (a rate change of the device while a file
    // plays or records); only a new shape drops them.
    if (allocFrames_ != 0 && frames == framesPerHalf_ && channels == halfChannels_)
        return true;
    // The engine and the disk thread must be done with the old halves.
    WaitForEngine();
    WaitForDisk();
    // The store only grows. A shape with no more frames and no more channels than the allocated
    // one fits into what is there.
    if (frames > allocFrames_ || channels > allocChannels_) {
        bool ok = true;
        // SetSize stands on the left of the && so that the second half is resized even if the
        // first one failed.
        for (Half& half : halves_)
            ok = half.samples.SetSize(size_t(frames) * size_t(channels)) && ok;
        allocFrames_ = ok ? frames : 0;
        allocChannels_ = ok ? channels : 0;
    }
    framesPerHalf_ = frames;
    halfChannels_ = channels;
    for (Half& half : halves_) {
        // Samples are stored channel after channel, not interleaved. With 44100 frames per half,
        // channel 1 starts at sample 44100 and channel 2 at 88200.
        half.channels.fill(nullptr);
        if (allocFrames_ > 0)
            for (int c = 0; c < channels; ++c)
                half.channels[c] = half.samples.Data() + size_t(c) * size_t(frames);
        // Marks the half as empty: start -1 means no block is held, requested -1 none asked for,
        // and handed means nothing is waiting to be written.
        half.start.store(-1);
        half.valid.store(0);
        half.requested = -1;
        half.handed = true;
    }
    // allocFrames_ doubles as the ready flag that Locate, PlayBlock and RecordBlock test. Without
    // an open file, or without the file's own buffer, it returns to 0 even though the halves keep
    // their memory.
    if (!open || !file_->EnsureBuffer(frames))
        allocFrames_ = 0;
    return allocFrames_ != 0;
}

// ---- files ----

bool CRecorder::SetFileName(const std::string& path)
{
    // Names that differ only in letter case count as the same, and then the open file and its
    // position are left alone.
    if (::strcasecmp(path.c_str(), fileName_.c_str()) == 0)
        return true;
    fileName_ = path;
    if (path.empty()) {
        CloseFile();
        return true;
    }
    return OpenFile(false);
}

bool CRecorder::OpenFile(bool forWriting)
{
    error_.clear();
    if (fileName_.empty()) {
        error_ = "no file name";
        return false;
    }
    // The old file goes first, because closing writes out what a recording still holds in the
    // halves, and opening reshapes them.
    CloseFile();
    const size_t dot = fileName_.rfind('.');
    // Only the text after the last dot decides, in either case: "take.MP3" gets the MP3 class, and
    // a name without a dot the WAV class.
    const bool mp3 = dot != std::string::npos && ::strcasecmp(fileName_.c_str() + dot + 1, "mp3") == 0;
    if (mp3)
        file_ = std::make_unique<CRecorderFileMP3>();
    else
        file_ = std::make_unique<CRecorderFileWav>();
    file_->SetFormat(format_);
    file_->SetFollowLinks(followLinks_);
    // A failed open leaves file_ set but not open, which is why the other methods test both the
    // pointer and IsOpen.
    if (!file_->Open(fileName_.c_str(), forWriting)) {
        if (auto* wav = dynamic_cast<CRecorderFileWav*>(file_.get()))
            error_ = wav->LastError();
        else if (forWriting)
            error_ = fileName_ + ": MP3 files cannot be recorded";
        else if (!static_cast<CRecorderFileMP3*>(file_.get())->HasDecoder())
            error_ = "MP3 files cannot be played: the MPEG decoding library is missing";
        else
            error_ = fileName_ + ": not a playable MP3 file";
        return false;
    }
    length_ = double(file_->GetLength());
    if (!AllocateBuffers()) {
        error_ = "no memory for the file's buffers";
        CloseFile();
        return false;
    }
    if (forWriting) {
        // Keeps header and samples together within a 32-bit byte count. With 8 bytes per frame
        // this allows a little under 536,870,912 frames; RecordBlock ends the recording there.
        const int64_t limit = 0xFFFFFFFFLL - CRecorderFileWav::kHeaderBytes - 1;
        maxRecordFrames_ = limit / std::max(1, file_->GetFileBlockAlign());
        writing_.store(true);
        return true;
    }
    writing_.store(false);
    // Both halves are read before playing starts, so the first two seconds need no disk request.
    // The second starts at the file's rate in frames, which is the length of one half.
    LoadHalf(true, 0, 0);
    LoadHalf(true, 1, file_->GetFileSampleRate());
    current_ = 0;
    return Locate(0);
}

void CRecorder::CloseFile()
{
    if (!file_)
        return;
    // The order matters: stopping keeps new blocks out, the engine wait lets the running one
    // finish and post its last request, and the disk wait then drains what was posted.
    state_.store(kStopped);
    WaitForEngine();
    WaitForDisk();
    if (writing_.load()) {
        // What the engine recorded and did not hand to the disk yet, in the order of the file.
        const int first = halves_[0].start.load() <= halves_[1].start.load() ? 0 : 1;
        for (int half : {first, 1 - first})
            if (!halves_[half].handed && halves_[half].valid.load() > 0)
                WriteHalf(true, half);
        writing_.store(false);
    }
    file_->Flush();
    file_->Close();
    file_.reset();
    Reset();
}

void CRecorder::Reset()
{
    halfChannels_ = 0;  // the next file shapes the halves anew
    position_.store(0.0);
    length_ = 0.0;
    for (Half& half : halves_) {
        half.start.store(-1);
        half.valid.store(0);
        half.requested = -1;
        half.handed = true;
    }
}

// ---- halves ----

bool CRecorder::PostHalf(int kind, int half, int64_t startFrame, bool fromEngine)
{
    Half& h = halves_[half];
    const uint32_t sequence = h.posted.load(std::memory_order_relaxed) + 1;
    // The engine posts with a wait of 0, since it must not block in the middle of an audio block;
    // other callers may wait for room in the queue.
    if (!diskThread->Post(this, kind, half, startFrame, sequence,
                          fromEngine ? 0 : CRecorderFileThread::kPostWaitMs))
        return false;
    // Stored only once the request is accepted. After a refusal the old number stands, so nobody
    // waits for a completion that will not come.
    h.posted.store(sequence, std::memory_order_relaxed);
    return true;
}

bool CRecorder::LoadHalf(bool synchronous, int half, int64_t startFrame)
{
    if (!file_)
        return false;
    // Queued, true means only that the request was accepted. The direct path below reads on the
    // calling thread and answers whether the block holds frames; it needs the half free of engine
    // and disk.
    if (!synchronous && diskThread) {
        if (!PostHalf(CRecorderFileThread::kLoad, half, startFrame, false))
            return false;
        halves_[half].requested = startFrame;
        return true;
    }
    halves_[half].requested = startFrame;
    LoadNow(halves_[half], startFrame);
    return halves_[half].start.load() >= 0;
}

bool CRecorder::WriteHalf(bool synchronous, int half)
{
    if (!file_)
        return false;
    Half& h = halves_[half];
    if (!synchronous && diskThread) {
        // A refused post leaves handed false, and that is how RecordBlock or CloseFile knows the
        // half still has to be written.
        if (!PostHalf(CRecorderFileThread::kWrite, half, h.start.load(), true))
            return false;
        h.handed = true;
        return true;
    }
    h.handed = true;
    return WriteNow(h);
}

bool CRecorder::WriteNow(Half& half)
{
    // After a failed write the file keeps what it had: later halves would leave a gap.
    if (writeErrno_.load(std::memory_order_relaxed) != 0)
        return false;
    int written = 0;
    // Cleared so that a failure which sets no errno is not reported under an older one; it becomes
    // EIO instead.
    errno = 0;
    if (file_->Write(half.channels.data(), half.valid.load(std::memory_order_relaxed), &written))
        return true;
    writeErrno_.store(errno != 0 ? errno : EIO, std::memory_order_release);
    return false;
}

void CRecorder::LoadNow(Half& half, int64_t startFrame)
{
    int read = 0;
    if (startFrame >= 0 && file_->Seek(startFrame))
        file_->Read(half.channels.data(), framesPerHalf_, &read);
    // The end of the file may give fewer frames than a half holds, and valid keeps the real
    // number. A negative start, a failed seek or an empty read leaves the half marked as holding
    // nothing.
    half.valid.store(read, std::memory_order_relaxed);
    half.start.store(read > 0 ? startFrame : -1, std::memory_order_relaxed);
}

void CRecorder::HandleDiskRequest(int kind, int half, int64_t startFrame, uint32_t sequence)
{
    Half& h = halves_[half];
    if (kind == CRecorderFileThread::kLoad) {
        LoadNow(h, startFrame);
    } else {
        WriteNow(h);
    }
    // Comes last and with release order, so a thread that acquires this number also sees the
    // samples, valid and start, which are written without ordering of their own.
    h.done.store(sequence, std::memory_order_release);
}

int64_t CRecorder::BlockOf(double position) const
{
    // An unknown or zero length counts as one frame, so the clamp below has a valid range and the
    // result is block 0.
    const double last = std::max(0.0, (length_ > 0 ? length_ : 1.0) - 1.0);
    const auto p = int64_t(std::clamp(position, 0.0, last));
    // Rounds down to the start of a half. With 44100 frames per half, position 100000 lies 11800
    // frames into its block and gives 88200.
    return p - p % framesPerHalf_;
}

int64_t CRecorder::Neighbour(int64_t block, bool forwards) const
{
    const auto length = int64_t(length_);
    // Wraps at both ends, so that a repeat finds its next block already loaded. For 100000 frames
    // and halves of 44100, forwards from 88200 gives 0, and backwards from 0 gives 88200.
    if (forwards)
        return block + framesPerHalf_ < length ? block + framesPerHalf_ : 0;
    if (block > 0)
        return block - framesPerHalf_;
    const int64_t last = std::max<int64_t>(0, length - 1);
    return last - last % framesPerHalf_;
}

bool CRecorder::Locate(double position)
{
    if (writing_.load())
        return false;
    // Without a file, a synchronised transport is a bare clock: the position is simply set, but
    // not below 0.
    if (!file_ || !file_->IsOpen()) {
        if (!playerSync_.load())
            return false;
        position_.store(std::max(position, 0.0));
        return true;
    }
    if (EngineActive() || allocFrames_ == 0) {
        // The engine finds (or requests) the block itself at its next one.
        position_.store(position);
        return true;
    }
    WaitForEngine();
    WaitForDisk();
    const int64_t b = BlockOf(position);
    const bool forwards = speed_.load() >= 0;
    Half& cur = halves_[current_];
    Half& other = halves_[1 - current_];
    if (cur.start.load() == b) {
        // The current half already has the block; the other is filled only if it is empty, so a
        // useful neighbour is not thrown away.
        if (other.start.load() == -1)
            LoadHalf(false, 1 - current_, Neighbour(b, forwards));
    } else {
        const int64_t oldStart = cur.start.load();
        // The target is loaded into the other half while the caller waits. The old current half is
        // then queued for the block beyond it, in the direction of the jump, before the index is
        // flipped.
        if (other.start.load() != b)
            LoadHalf(true, 1 - current_, b);
        LoadHalf(false, current_, Neighbour(b, b > oldStart));
        current_ = 1 - current_;
    }
    position_.store(position);
    return true;
}

// ---- engine thread ----

bool CRecorder::Process(float* const* channels, int channelCount, int frames, bool replace)
{
    // Raised before the state is read. A thread that stores a new state and then watches this flag
    // either sees the block running or can be sure that the block sees the new state.
    processing_.store(true);
    const int state = state_.load();
    if (state == kStopped || frames <= 0 || !channels) {
        processing_.store(false);
        return false;
    }
    const bool repeat = state == kWinding ? autoRepeatWind_.load(std::memory_order_relaxed)
                                          : autoRepeat_.load(std::memory_order_relaxed);
    const int usable = GetFileChannels();
    const int count = std::clamp(channelCount, 0, usable);
    const bool recording = state == kRecording && writing_.load(std::memory_order_relaxed);
    // Playing adds to the channels, so they start from zero when asked. While recording they are
    // the input, and clearing them would erase it. The paused states match no branch below, which
    // gives silence with true as the answer.
    if (replace && !recording)
        for (int c = 0; c < count; ++c)
            std::fill_n(channels[c], frames, 0.0f);
    if (recording)
        RecordBlock(channels, count, frames);
    else if (state == kPlaying)
        PlayBlock(channels, count, frames, playLevels_, repeat);
    else if (state == kWinding)
        PlayBlock(channels, count, frames, windLevels_, repeat);
    processing_.store(false, std::memory_order_release);
    return true;
}

double CRecorder::End() const
{
    return playerSync_.load(std::memory_order_relaxed) && length_ == 0 ? kFreeRunningEnd : length_;
}

const float* const* CRecorder::EngineLocate(double position, int64_t& blockStart)
{
    const int64_t b = BlockOf(position);
    // Set even when no half holds the block, because the caller uses it to notice when the
    // position leaves that block.
    blockStart = b;
    const bool forwards = speed_.load(std::memory_order_relaxed) >= 0;
    Half& cur = halves_[current_];
    Half& other = halves_[1 - current_];
    auto request = [&](int half, int64_t block) {
        Half& h = halves_[half];
        // One request per block; a post the busy ring refused is tried again at the next block.
        if (h.Idle() && h.requested != block && h.start.load(std::memory_order_relaxed) != block &&
            PostHalf(CRecorderFileThread::kLoad, half, block, true))
            h.requested = block;
    };
    if (cur.Idle() && cur.start.load(std::memory_order_relaxed) == b) {
        request(1 - current_, Neighbour(b, forwards));
        return cur.channels.data();
    }
    if (other.Idle() && other.start.load(std::memory_order_relaxed) == b) {
        // The neighbour is chosen by the direction of the move. When a repeat wraps from the last
        // block to 0, b > oldStart is false and the last block is asked for, which that half still
        // holds, so nothing is posted. The next call takes the branch above and asks by the sign
        // of the speed.
        const int64_t oldStart = cur.start.load(std::memory_order_relaxed);
        current_ = 1 - current_;
        request(1 - current_, Neighbour(b, b > oldStart));
        return other.channels.data();
    }
    // Neither half has the block: it is requested without waiting, and the caller gets null and
    // stays silent until a later call finds it loaded.
    request(1 - current_, b);
    return nullptr;
}

void CRecorder::PlayBlock(float* const* channels, int channelCount, int frames, const Levels& levels,
                          bool repeat)
{
    const double end = End();
    if (playerSync_.load(std::memory_order_relaxed) && length_ == 0) {
        Advance(frames, repeat);
        return;
    }
    const int played = std::min(GetFileChannels(), formatChannels_.load(std::memory_order_relaxed));
    double gain[kMaxChannels];
    bool audible = false;
    for (int c = 0; c < played; ++c) {
        gain[c] = levels[c].load(std::memory_order_relaxed);
        audible = audible || std::fabs(gain[c]) >= kSilence;
    }
    // With every gain below the silence limit, or without buffers, only the position moves on, so
    // that time keeps running for the listener.
    if (!audible || allocFrames_ == 0) {
        Advance(frames, repeat);
        return;
    }
    const int outputs = std::min(played, channelCount);
    const double speed = speed_.load(std::memory_order_relaxed);
    double position = position_.load(std::memory_order_relaxed);
    int64_t blockStart = 0;
    const float* const* sources = EngineLocate(position, blockStart);
    // The last block of a file is usually shorter than a half; frames past valid are not file data
    // and must not be heard.
    int64_t valid = sources ? halves_[current_].valid.load(std::memory_order_relaxed) : 0;
    const double last = std::max(0.0, end - 1.0);
    for (int i = 0; i < frames; ++i) {
        // A run of frames that stay inside the loaded part of the block and short of the end needs
        // none of the checks below; the margin of one frame covers the rounding of the position.
        if (sources && speed != 0) {
            const double lo = double(std::max<int64_t>(blockStart, 0));
            const double hi = std::min(double(blockStart + valid), end);
            if (position >= lo && position < hi) {
                // Counts the steps that fit before the edge in the direction of play. At speed 1
                // from frame 44000 with the edge at 44100, room is 100 and the run is 99 frames;
                // the rest goes through the checked path below.
                const double room = speed > 0 ? (hi - position) / speed : (position - lo) / -speed;
                const int run = int(std::min(double(frames - i), std::floor(room) - 1));
                if (run > 0) {
                    position = AddRun(channels, i, run, sources, outputs, gain, position, speed, blockStart);
                    // The frame after the run is handled by the code below in the same pass, so
                    // the loop may go on only if one is left.
                    i += run;
                    if (i == frames)
                        break;
                }
            }
        }
        if (position >= 0 && position < end && sources) {
            // The fraction is cut off, not interpolated. Limiting to the last frame first keeps a
            // position between the last frame and the end on that last frame.
            const int64_t at = int64_t(std::min(position, last)) - blockStart;
            if (at >= 0 && at < valid)
                for (int c = 0; c < outputs; ++c)
                    channels[c][i] += float(double(sources[c][at]) * gain[c]);
        }
        // Moves on even when the block was missing, so a late disk costs sound but not time.
        position += speed;
        if (speed >= 0 && position >= end) {
            // Without repeat the transport stops on the last frame, and the rest of the block is
            // left as it was. With repeat the overshoot is kept: 100000.5 in a file of 100000
            // frames becomes 0.5.
            if (!repeat) {
                position = last;
                state_.store(kStopped, std::memory_order_relaxed);
                break;
            }
            position -= end;
        } else if (speed < 0 && position < 0) {
            if (!repeat) {
                position = 0;
                state_.store(kStopped, std::memory_order_relaxed);
                break;
            }
            position += end;
        }
        const auto p = int64_t(std::clamp(position, 0.0, last));
        // Compares with the full half, not with valid, so a short or unloaded block is not looked
        // up again for each frame.
        if (p < blockStart || p >= blockStart + framesPerHalf_) {
            sources = EngineLocate(position, blockStart);
            valid = sources ? halves_[current_].valid.load(std::memory_order_relaxed) : 0;
        }
    }
    position_.store(position, std::memory_order_relaxed);
}

double CRecorder::AddRun(float* const* channels, int first, int run, const float* const* sources, int outputs,
                         const double* gain, double position, double speed, int64_t blockStart)
{
    if (speed == 1.0) {
        // The file's own rate: the frames follow each other, and the adds vectorise.
        const int64_t from = int64_t(position) - blockStart;
        for (int c = 0; c < outputs; ++c) {
            const float* in = sources[c] + from;
            float* out = channels[c] + first;
            const double g = gain[c];
            for (int k = 0; k < run; ++k)
                out[k] += float(double(in[k]) * g);
        }
        // The caller continues from the returned position, so both paths must move it by exactly
        // run steps.
        return position + run;
    }
    // Any other speed: the frames' indices first, then each channel gathers them.
    constexpr int kChunk = 128;
    // The indices are worked out once per chunk and shared by all channels. They fit in 32 bits
    // because they count from the start of a half, whose length is an int.
    int32_t at[kChunk];
    for (int done = 0; done < run; done += kChunk) {
        const int n = std::min(kChunk, run - done);
        for (int k = 0; k < n; ++k) {
            at[k] = int32_t(int64_t(position) - blockStart);
            position += speed;
        }
        for (int c = 0; c < outputs; ++c) {
            const float* in = sources[c];
            float* out = channels[c] + first + done;
            const double g = gain[c];
            for (int k = 0; k < n; ++k)
                out[k] += float(double(in[at[k]]) * g);
        }
    }
    return position;
}

// Moves the position a whole block in one step, by the same end rules as PlayBlock, for when
// nothing is to be heard.
void CRecorder::Advance(int frames, bool repeat)
{
    const bool freeRunning = playerSync_.load(std::memory_order_relaxed) && length_ == 0;
    const double end = End();
    const double speed = speed_.load(std::memory_order_relaxed);
    double position = position_.load(std::memory_order_relaxed);
    const int64_t before = BlockOf(position);
    position += frames * speed;
    if (speed >= 0 && position >= end) {
        if (repeat)
            position -= end;
        else {
            position = std::max(0.0, end - 1.0);
            state_.store(kStopped, std::memory_order_relaxed);
        }
    } else if (speed < 0 && position < 0) {
        // A transport running without a file does not wrap below 0: it stops there, because its
        // end is only a stand-by limit and no real length.
        if (repeat && !freeRunning)
            position += end;
        else {
            position = 0;
            state_.store(kStopped, std::memory_order_relaxed);
        }
    }
    position_.store(position, std::memory_order_relaxed);
    // Lets the halves follow a silent playback, so that the sound is ready when a gain is raised
    // again.
    if (file_ && file_->IsOpen() && allocFrames_ > 0 && BlockOf(position) != before) {
        int64_t blockStart = 0;
        EngineLocate(position, blockStart);
    }
}

void CRecorder::RecordBlock(float* const* channels, int channelCount, int frames)
{
    if (allocFrames_ == 0 || writeErrno_.load(std::memory_order_relaxed) != 0) {
        EndRecording();
        return;
    }
    const int fileChannels = std::min(GetFileChannels(), kMaxChannels);
    double gain[kMaxChannels];
    for (int c = 0; c < fileChannels; ++c)
        gain[c] = recordLevels_[c].load(std::memory_order_relaxed);
    // A full half the ring refused earlier goes now.
    Half& waiting = halves_[1 - current_];
    // This is the second chance for a post that was refused when the half became full; it comes
    // before new samples, so that the half is free when the current one fills.
    if (!waiting.handed && waiting.Idle())
        WriteHalf(false, 1 - current_);
    auto position = int64_t(position_.load(std::memory_order_relaxed));
    int done = 0;
    while (done < frames) {
        if (position >= maxRecordFrames_) {
            EndRecording();
            break;
        }
        Half& half = halves_[current_];
        const int at = half.valid.load(std::memory_order_relaxed);
        // A piece ends at the end of the input, of the half or of the allowed file length,
        // whichever is nearest. With 44000 of 44100 frames used, a block of 512 is split into 100
        // and 412.
        const int n =
            int(std::min<int64_t>({frames - done, framesPerHalf_ - at, maxRecordFrames_ - position}));
        for (int c = 0; c < fileChannels; ++c) {
            float* out = half.channels[c] + at;
            // File channels beyond the given inputs are filled with silence, since the half still
            // holds older samples there.
            if (c < channelCount) {
                const float* in = channels[c] + done;
                for (int i = 0; i < n; ++i)
                    out[i] = float(double(in[i]) * gain[c]);
            } else {
                std::fill_n(out, n, 0.0f);
            }
        }
        // From here on the half has frames that the disk lacks, and CloseFile will write them if
        // the recording ends before it is full.
        half.handed = false;
        half.valid.store(at + n, std::memory_order_relaxed);
        position += n;
        done += n;
        if (at + n == framesPerHalf_) {
            WriteHalf(false, current_);
            Half& next = halves_[1 - current_];
            if (!next.Idle() || !next.handed) {
                // The disk has not finished the other half: stop here rather than leave a gap.
                position_.store(double(position), std::memory_order_relaxed);
                EndRecording();
                return;
            }
            // The next half continues exactly where this one ends, which is also what CloseFile
            // sorts by.
            next.start.store(half.start.load(std::memory_order_relaxed) + framesPerHalf_,
                             std::memory_order_relaxed);
            next.valid.store(0, std::memory_order_relaxed);
            current_ = 1 - current_;
        }
    }
    position_.store(double(position), std::memory_order_relaxed);
}

void CRecorder::EndRecording()
{
    // The file stays marked as being written: Stop or closing writes what is left and finishes it.
    state_.store(kStopped, std::memory_order_relaxed);
}

// ---- transport ----

bool CRecorder::Stop()
{
    const int state = state_.load();
    // OpenFile closes the recording, which writes the remaining frames, and reopens the same file
    // for playing. The last condition catches a recording that the engine ended by itself:
    // stopped, but still marked as being written.
    if (state == kRecording || state == kRecordingPaused || (state == kStopped && writing_.load()))
        return OpenFile(false);
    if (state == kStopped)
        return true;
    speed_.store(0.0);
    state_.store(kStopped);
    return true;
}

bool CRecorder::TogglePause()
{
    int state = state_.load();
    if (state != kRecording && state != kPlaying && state != kRecordingPaused && state != kPlayingPaused)
        return false;
    // The engine may stop the transport at the same moment (an end reached): that stop stands.
    return state_.compare_exchange_strong(state, state ^ kPaused);
}

bool CRecorder::KeepMode(int mode, bool paused)
{
    const int state = state_.load();
    if (state != mode && state != (mode | kPaused))
        return false;
    // Only a differing pause state is toggled, so asking for the mode that already runs changes
    // nothing.
    if (((state & kPaused) != 0) != paused)
        TogglePause();
    return true;
}

bool CRecorder::Playable() const
{
    return playerSync_.load() || (file_ && file_->IsOpen() && length_ != 0);
}

bool CRecorder::Play(double speed, bool paused)
{
    const int state = state_.load();
    // Converts to file frames per device frame: a 44100 Hz file on a 48000 Hz device plays at
    // 0.91875 for a speed of 1.
    if (state == kPlaying)
        speed_.store(speed * Rate() / format_.samplesPerSec);
    // Paused in play, Play resumes at the speed it had.
    if (KeepMode(kPlaying, paused))
        return true;
    Stop();
    if (!file_ || !file_->IsOpen() || writing_.load()) {
        // A synchronised transport may go on without a file and then runs as a clock; otherwise a
        // failed open ends the call.
        if (!OpenFile(false) && !playerSync_.load())
            return false;
    }
    // Set again because Stop put the speed to 0 and the file just opened may have another rate.
    speed_.store(speed * Rate() / format_.samplesPerSec);
    if (!Playable())
        return false;
    // The state comes last: once the engine sees it, it starts to use the speed and the halves.
    state_.store(paused ? kPlayingPaused : kPlaying);
    return true;
}

bool CRecorder::Record(bool paused)
{
    if (KeepMode(kRecording, paused))
        return true;
    Stop();
    // Cleared after Stop, because finishing the previous recording can still set it, and a
    // leftover error would end the new one at its first block.
    writeErrno_.store(0);
    if (!OpenFile(true))
        return false;
    speed_.store(1.0);
    // Opening left both halves at start -1. Half 0 becomes the beginning of the file, and later
    // starts are counted from it.
    current_ = 0;
    halves_[0].start.store(0);
    halves_[0].valid.store(0);
    position_.store(0.0);
    state_.store(paused ? kRecordingPaused : kRecording);
    return true;
}

bool CRecorder::Wind(double speed, bool forwards)
{
    // While already winding, a new call only changes speed and direction; anything else is ended
    // first, including a recording.
    if (state_.load() != kWinding)
        Stop();
    if (!Playable())
        return true;
    if (speed <= 0) {
        // Full rewind or forward: to the first or the last frame.
        state_.store(kStopped);
        // With the engine out and the state stopped, Locate loads the target block itself instead
        // of leaving that to the next audio block.
        WaitForEngine();
        const double end = End();
        return Locate(forwards && end > 0 ? end - 1 : 0);
    }
    speed_.store(forwards ? speed : -speed);
    state_.store(kWinding);
    return true;
}

std::string CRecorder::FormatTime(bool length) const
{
    const bool open = file_ && file_->IsOpen();
    const double rate = open ? double(file_->GetFileSampleRate()) : double(kDefaultRate);
    // The length of a recording grows with it; a transport running without a file shows its clock.
    double frames = position_.load();
    // During a recording length_ still has the value from opening, so the position stands in for
    // the length.
    if (length && !(playerSync_.load() && (!open || length_ == 0)))
        frames = !open ? 0.0 : writing_.load() ? frames : length_;
    const double t = rate > 0 ? frames / rate : 0.0;
    // Parts are cut, not rounded, and leading units that are zero are left out. At 44100 Hz,
    // 3329550 frames are 75.5 seconds and print as 1:15.500.
    const auto h = int64_t(t / 3600);
    const auto m = int64_t(t / 60) % 60;
    const auto s = int64_t(t) % 60;
    const auto ms = int64_t(t * 1000) % 1000;
    char text[64];
    if (h != 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", (long long)h, (long long)m,
                      (long long)s, (long long)ms);
    else if (m != 0)
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", (long long)m, (long long)s, (long long)ms);
    else
        std::snprintf(text, sizeof text, "%lld.%03lld", (long long)s, (long long)ms);
    return text;
}
