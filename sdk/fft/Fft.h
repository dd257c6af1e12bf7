#pragma once
// Real and complex FFTs of one size, shared by every thread of the process.
//
// A Setup is made once per (size, kind) and lives until the process ends. Making it takes the
// planner lock (FFTW's planner is not thread-safe); running it takes no lock and allocates
// nothing, so any number of threads may transform their own buffers with the same Setup at once.
//
// Buffers passed to a Setup must be aligned to kAlignment bytes (alignedAlloc and AlignedBuffer
// give such buffers), except that offsets of a whole spectrum or block within an aligned buffer
// keep that alignment as long as they are multiples of 16 floats.
//
// Layouts of a real transform of n points (n floats in the frequency domain):
//   ordered:  [DC, Nyquist, re(1), im(1), re(2), im(2), ..., re(n/2 - 1), im(n/2 - 1)]
//   internal: the layout transform() produces and convolveAccumulate() works on. Code must treat
//             it as opaque and convert with reorder(); in this implementation it happens to be
//             the ordered layout, so reorder() is a copy.
// A complex transform of n points holds n interleaved (re, im) pairs in both layouts.
// Forward transforms use e^(-2 pi i k t / n); no transform scales, so backward(forward(x)) = n x.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fft {

inline constexpr std::size_t kAlignment = 64;

enum class Kind
{
    Real,
    Complex
};
enum class Direction
{
    Forward,
    Backward
};

// count zero-filled floats at a kAlignment boundary, or nullptr when memory is short.
float* alignedAlloc(std::size_t count);
void alignedFree(float* p);
bool isAligned(const void* p);

// An owned, zero-filled, aligned float array.
class AlignedBuffer
{
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t count);
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    ~AlignedBuffer();

    // Reallocates only when count differs from the current size; the contents become zero.
    void resize(std::size_t count);
    void clear();

    float* data() { return data_; }
    const float* data() const { return data_; }
    std::size_t size() const { return size_; }
    float& operator[](std::size_t i) { return data_[i]; }
    const float& operator[](std::size_t i) const { return data_[i]; }

private:
    float* data_ = nullptr;
    std::size_t size_ = 0;
};

class Setup
{
public:
    // The shared set-up for n-point transforms of the kind, made on first request. Real
    // transforms take an even n >= 2, complex ones n >= 1, both at most kMaxSize; other sizes,
    // or a planner failure, give nullptr.
    static const Setup* get(int n, Kind kind);
    static constexpr int kMaxSize = 1 << 24;

    int size() const { return n_; }
    Kind kind() const { return kind_; }
    // Floats of one time block or spectrum: n for real transforms, 2n for complex ones.
    std::size_t floatCount() const;
    // Floats of the scratch buffer the transforms need: n + 2 for real, 0 for complex.
    std::size_t workFloatCount() const;

    // Transform into the internal layout (forward) or from it (backward). in and out may be the
    // same buffer; work is a scratch of workFloatCount() floats (may be null for complex).
    void transform(const float* in, float* out, float* work, Direction direction) const;
    // The same with the ordered layout on the frequency side.
    void transformOrdered(const float* in, float* out, float* work, Direction direction) const;
    // Converts a spectrum from the internal to the ordered layout (Forward) or back
    // (Backward). in and out may be the same buffer.
    void reorder(const float* in, float* out, Direction direction) const;
    // ab += a * b * scale, bin by bin, on spectra in the internal layout.
    void convolveAccumulate(const float* a, const float* b, float* ab, float scale) const;

    // True once the set-up runs measured plans (see MeasuredPlans).
    bool measured() const;

    ~Setup();
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

private:
    friend class MeasuredPlans;
    Setup(int n, Kind kind);
    bool makePlans(unsigned flags, void* plans[4]) const;
    bool measure();
    void realForward(const float* in, float* out, float* work) const;
    void realBackward(const float* in, float* out, float* work) const;
    void complexTransform(const float* in, float* out, Direction direction) const;

    int n_;
    Kind kind_;
    // Real: [0] r2c out of place, [1] c2r out of place.
    // Complex: [0] forward out of place, [1] forward in place, [2] backward out of place,
    // [3] backward in place.
    // Swapped once from the estimated to the measured plans; the estimated ones are retired, not
    // destroyed, since another thread may be running them.
    std::atomic<void*> plans_[4] = {nullptr, nullptr, nullptr, nullptr};
    void* retired_[4] = {nullptr, nullptr, nullptr, nullptr};
    std::atomic<bool> measured_{false};
};

// Replaces the estimated plans of the given sizes by measured ones, on a thread of its own: loads
// FFTW wisdom from wisdomPath (empty: none), measures what it lacks, one set-up at a time under
// the planner lock, and writes the wisdom back when it learned something. Transforms go on
// meanwhile on whichever plans a set-up holds. Destroying it stops after the set-up in hand and
// keeps what was measured so far.
class MeasuredPlans
{
public:
    MeasuredPlans(std::string wisdomPath, std::vector<std::pair<int, Kind>> sizes);
    ~MeasuredPlans();
    MeasuredPlans(const MeasuredPlans&) = delete;
    MeasuredPlans& operator=(const MeasuredPlans&) = delete;

    // Waits until every size is measured and the wisdom written.
    void wait();
    // After wait(): whether the file gave wisdom, and whether new wisdom was written to it.
    bool loadedWisdom() const { return loadedWisdom_; }
    bool savedWisdom() const { return savedWisdom_; }

private:
    void run();

    std::string wisdomPath_;
    std::vector<std::pair<int, Kind>> sizes_;
    std::atomic<bool> stop_{false};
    bool loadedWisdom_ = false;
    bool savedWisdom_ = false;
    std::thread thread_;
};

// Arms one MeasuredPlans for the process, started by the first set-up requested afterwards (a
// process that transforms nothing measures nothing); ignored while one runs.
void measureInBackground(std::string wisdomPath, std::vector<std::pair<int, Kind>> sizes);
// Stops and joins it (before the code that runs it goes away).
void stopMeasuringInBackground();

// Destroys every set-up and FFTW's planner state. Only for the module's last exit, once nothing
// transforms any more and the background measuring has stopped: pointers handed out before are
// invalid afterwards, and the next get() makes a new set-up.
void releaseAllSetups();

}  // namespace fft
