#pragma once

#include "host/audio/dll/Mpg123.h"
#include "host/audio/recorder/AlignedBuffer.h"
#include "host/audio/recorder/RecorderFile.h"
#include "host/audio/recorder/RecorderFileThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// A tape-machine transport over one sound file: fed with the engine's blocks it records them into
// a WAV file, or plays a WAV or MP3 file into them at any speed and in either direction, with
// winding, pause, repeat and a gain per channel for each mode.
//
// The engine thread never touches the disk, locks or allocates: the recorder keeps two halves of
// one second each, and while the engine uses one, the shared disk thread loads or writes the other.
// A block found in neither half plays silence while its load is requested. The transport, the file
// and the settings belong to the user-interface thread, which waits for a block in progress to end
// before it changes the file or the halves.
class CRecorder : public IRecorderDiskClient
{
public:
    enum State : int
    {
        kStopped = 0,
        kRecording = 1,
        kPlaying = 2,
        kWinding = 3,
        kPaused = 0x80,
        kRecordingPaused = kRecording | kPaused,
        kPlayingPaused = kPlaying | kPaused,
    };
    static constexpr int kMaxChannels = CRecorderFile::kMaxChannels;
    static constexpr uint32_t kDefaultRate = 44100;
    // The end of the transport that runs without a file.
    static constexpr double kFreeRunningEnd = 4294967295.0;
    static constexpr double kSilence = 1e-10;

    CRecorder();
    ~CRecorder() override;
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // Engine thread: one block. The channels beyond the file's are left alone.
    virtual bool Process(float* const* channels, int channelCount, int frames, bool replace);
    virtual bool ProcessAdd(float* const* channels, int channelCount, int frames)
    {
        return Process(channels, channelCount, frames, false);
    }
    virtual bool ProcessReplace(float* const* channels, int channelCount, int frames)
    {
        return Process(channels, channelCount, frames, true);
    }

    // Settings.
    bool SetFormat(uint32_t rate, int channels, int bits, bool isFloat);
    const WaveFormat& Format() const { return format_; }
    // One channel's gain, or all 32 for channel -1.
    void SetRecordLevel(int channel, double gain) { SetLevel(recordLevels_, channel, gain); }
    void SetPlayLevel(int channel, double gain) { SetLevel(playLevels_, channel, gain); }
    void SetWindLevel(int channel, double gain) { SetLevel(windLevels_, channel, gain); }
    void SetPlayerSync(bool on) { playerSync_.store(on); }
    bool PlayerSync() const { return playerSync_.load(); }
    void SetAutoRepeat(bool on) { autoRepeat_.store(on); }
    bool AutoRepeat() const { return autoRepeat_.load(); }
    void SetAutoRepeatWind(bool on) { autoRepeatWind_.store(on); }
    bool AutoRepeatWind() const { return autoRepeatWind_.load(); }
    // Channel 0's gains, as the recorder configuration shows them.
    double RecordLevel() const { return recordLevels_[0].load(std::memory_order_relaxed); }
    double PlayLevel() const { return playLevels_[0].load(std::memory_order_relaxed); }
    double WindLevel() const { return windLevels_[0].load(std::memory_order_relaxed); }

    // The file: the same name again (in any letter case) does nothing; an empty one closes it.
    bool SetFileName(const std::string& path);
    // Off: the file is opened only when no symbolic link stands in its place.
    void SetFollowLinks(bool follow) { followLinks_ = follow; }
    const std::string& FileName() const { return fileName_; }
    bool OpenFile(bool forWriting);
    void CloseFile();
    // Why the file could not be opened.
    const std::string& LastError() const { return error_; }

    // Transport.
    bool Play(double speed, bool paused = false);
    bool Record(bool paused = false);
    bool Stop();
    bool TogglePause();
    // Winding at the speed, or with a speed of 0 or less a jump to the start or the last frame.
    bool Rewind(double speed) { return Wind(speed, false); }
    bool Forward(double speed) { return Wind(speed, true); }
    bool Locate(double position);
    // The position, or with the flag the length, as "h:mm:ss.mmm", "m:ss.mmm" or "s.mmm".
    std::string FormatTime(bool length) const;

    int GetState() const { return state_.load(); }
    double GetPosition() const { return position_.load(); }
    double GetSpeed() const { return speed_.load(); }
    double GetLength() const { return length_; }
    uint32_t GetFileSampleRate() const;
    int GetFileChannels() const;
    bool IsWriting() const { return writing_.load(); }
    // The error number of a write that failed while recording (a full disk, a file size limit),
    // 0 while every write went through. After a failure the recording stops and the file keeps
    // what was written before it; the next recording clears it.
    int WriteErrno() const { return writeErrno_.load(std::memory_order_acquire); }
    const CRecorderFile* File() const { return file_.get(); }

    void HandleDiskRequest(int kind, int half, int64_t startFrame, uint32_t sequence) override;

    // The disk thread all recorders share; null while no recorder exists.
    static CRecorderFileThread* DiskThread();

private:
    struct Half
    {
        TAlignedBuf<float> samples;
        std::array<float*, kMaxChannels> channels{};
        std::atomic<int64_t> start{-1};  // file frame of the first sample, -1: nothing loaded
        std::atomic<int> valid{0};
        std::atomic<uint32_t> posted{0};  // the last request's number, and the last one handled
        std::atomic<uint32_t> done{0};
        int64_t requested = -1;  // the block the last load asked for
        bool handed = true;      // a recorded half's frames went to the disk (or it holds none)
        bool Idle() const
        {
            return posted.load(std::memory_order_relaxed) == done.load(std::memory_order_acquire);
        }
    };
    using Levels = std::array<std::atomic<double>, kMaxChannels>;

    static void SetLevel(Levels& levels, int channel, double gain);
    // Play or Record while already in that mode: only the pause follows the request.
    bool KeepMode(int mode, bool paused);
    // A file with frames, or the transport running without one.
    bool Playable() const;
    bool Wind(double speed, bool forwards);
    bool AllocateBuffers();
    bool LoadHalf(bool synchronous, int half, int64_t startFrame);
    bool WriteHalf(bool synchronous, int half);
    bool PostHalf(int kind, int half, int64_t startFrame, bool fromEngine);
    void LoadNow(Half& half, int64_t startFrame);
    bool WriteNow(Half& half);
    int64_t BlockOf(double position) const;
    int64_t Neighbour(int64_t block, bool forwards) const;
    double Rate() const;
    double End() const;
    void WaitForEngine() const;
    void WaitForDisk();
    bool EngineActive() const;
    void Reset();

    // Engine thread.
    void RecordBlock(float* const* channels, int channelCount, int frames);
    void PlayBlock(float* const* channels, int channelCount, int frames, const Levels& levels, bool repeat);
    // Adds `run` frames that need no checks; answers the position after them.
    static double AddRun(float* const* channels, int first, int run, const float* const* sources, int outputs,
                         const double* gain, double position, double speed, int64_t blockStart);
    void Advance(int frames, bool repeat);
    // The sources of the half holding the block of `position`, or null (silence) while it loads.
    const float* const* EngineLocate(double position, int64_t& blockStart);
    void EndRecording();

    WaveFormat format_;
    std::atomic<int> formatChannels_{2};  // the engine's copy: the format changes while it plays
    std::array<Half, 2> halves_;
    int allocFrames_ = 0;
    int allocChannels_ = 0;
    int framesPerHalf_ = kDefaultRate;
    int halfChannels_ = 0;
    int current_ = 0;
    std::atomic<double> position_{0.0};
    std::atomic<double> speed_{0.0};
    double length_ = 0.0;
    int64_t maxRecordFrames_ = 0;
    std::atomic<bool> playerSync_{false};
    std::atomic<bool> autoRepeat_{false};
    std::atomic<bool> autoRepeatWind_{false};
    Levels recordLevels_;
    Levels playLevels_;
    Levels windLevels_;
    std::string fileName_;
    bool followLinks_ = true;
    std::string error_;
    std::atomic<int> state_{kStopped};
    std::atomic<bool> writing_{false};
    std::atomic<int> writeErrno_{0};
    std::atomic<bool> processing_{false};
    std::unique_ptr<CRecorderFile> file_;
    CMpg123 mpg123_;
};
