#include "sdk/fft/Fft.h"

#include <fftw3.h>

#if defined(__SSE3__)
#include <immintrin.h>
#endif

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace fft {

namespace {

// FFTW's planner keeps global state: every plan is made and destroyed under this lock.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

fftwf_plan asPlan(void* p)
{
    return static_cast<fftwf_plan>(p);
}
fftwf_complex* asComplex(float* p)
{
    return reinterpret_cast<fftwf_complex*>(p);
}
fftwf_complex* asComplex(const float* p)
{
    // FFTW's new-array functions take non-const input; forward out-of-place plans keep it intact.
    return reinterpret_cast<fftwf_complex*>(const_cast<float*>(p));
}

// A set-up starts with estimated plans, made at once. Measured plans run 1.1 to 2 times as fast
// (forward 256 points and backward 2,048 points near twice), but measuring takes 0.1 to 2 s per
// size: MeasuredPlans makes them in the background and keeps them as FFTW wisdom in a file.
constexpr unsigned kEstimateFlags = FFTW_ESTIMATE;
constexpr unsigned kMeasureFlags = FFTW_MEASURE;
// Bounds one measured plan, so that a set-up requested meanwhile waits at most this long.
constexpr double kMeasureSecondsPerPlan = 0.25;

using SetupMap = std::map<std::pair<int, Kind>, std::unique_ptr<Setup>>;

// Made on first use, under the set-up lock. The set-ups live until the process ends, or until
// releaseAllSetups() at the module's last exit: they are handed out as plain pointers and may be
// used by static objects during shutdown.
SetupMap* allSetups = nullptr;

// Guards the map only, never held while planning: finding a set-up that is already made does not
// wait for a plan being measured meanwhile. Taken after the planner lock where both are held.
std::mutex& setupLock()
{
    static std::mutex lock;
    return lock;
}

SetupMap& setups()
{
    if (allSetups == nullptr)
        allSetups = new SetupMap();
    return *allSetups;
}

// Background measuring armed by measureInBackground(), started by the first set-up requested.
struct ArmedMeasuring
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string wisdomPath;
    std::vector<std::pair<int, Kind>> sizes;
    std::unique_ptr<MeasuredPlans> running;
};

ArmedMeasuring& armedMeasuring()
{
    static ArmedMeasuring armed;
    return armed;
}

void startArmedMeasuring()
{
    ArmedMeasuring& a = armedMeasuring();
    if (!a.armed.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(a.lock);
    if (!a.armed.exchange(false))
        return;
    try {
        a.running = std::make_unique<MeasuredPlans>(std::move(a.wisdomPath), std::move(a.sizes));
    } catch (...) {
        // No thread: the estimated plans serve.
    }
}

}  // namespace

void measureInBackground(std::string wisdomPath, std::vector<std::pair<int, Kind>> sizes)
{
    ArmedMeasuring& a = armedMeasuring();
    std::lock_guard<std::mutex> guard(a.lock);
    if (a.running != nullptr)
        return;
    a.wisdomPath = std::move(wisdomPath);
    a.sizes = std::move(sizes);
    a.armed.store(true, std::memory_order_release);
}

void stopMeasuringInBackground()
{
    ArmedMeasuring& a = armedMeasuring();
    std::unique_ptr<MeasuredPlans> running;
    {
        std::lock_guard<std::mutex> guard(a.lock);
        a.armed.store(false, std::memory_order_relaxed);
        running = std::move(a.running);
    }
    running.reset();  // joins after the set-up in hand
}

void releaseAllSetups()
{
    stopMeasuringInBackground();
    std::lock_guard<std::mutex> guard(plannerLock());
    std::lock_guard<std::mutex> mapGuard(setupLock());
    delete allSetups;
    allSetups = nullptr;
    fftwf_cleanup();
}

float* alignedAlloc(std::size_t count)
{
    std::size_t bytes = (count * sizeof(float) + kAlignment - 1) / kAlignment * kAlignment;
    if (bytes == 0)
        bytes = kAlignment;
    void* p = std::aligned_alloc(kAlignment, bytes);
    if (p != nullptr)
        std::memset(p, 0, bytes);
    return static_cast<float*>(p);
}

void alignedFree(float* p)
{
    std::free(p);
}

bool isAligned(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % kAlignment == 0;
}

AlignedBuffer::AlignedBuffer(std::size_t count)
{
    resize(count);
}

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept
{
    if (this != &other) {
        clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

AlignedBuffer::~AlignedBuffer()
{
    clear();
}

void AlignedBuffer::resize(std::size_t count)
{
    if (count == size_ && data_ != nullptr) {
        std::memset(data_, 0, count * sizeof(float));
        return;
    }
    clear();
    if (count == 0)
        return;
    data_ = alignedAlloc(count);
    if (data_ == nullptr)
        throw std::bad_alloc();
    size_ = count;
}

void AlignedBuffer::clear()
{
    alignedFree(data_);
    data_ = nullptr;
    size_ = 0;
}

const Setup* Setup::get(int n, Kind kind)
{
    if (n < 1 || n > kMaxSize)
        return nullptr;
    if (kind == Kind::Real && (n < 2 || n % 2 != 0))
        return nullptr;
    startArmedMeasuring();
    const auto key = std::make_pair(n, kind);
    {
        std::lock_guard<std::mutex> mapGuard(setupLock());
        auto found = setups().find(key);
        if (found != setups().end())
            return found->second.get();
    }
    std::lock_guard<std::mutex> guard(plannerLock());
    {
        // Another thread may have made it while this one waited for the planner.
        std::lock_guard<std::mutex> mapGuard(setupLock());
        auto found = setups().find(key);
        if (found != setups().end())
            return found->second.get();
    }
    std::unique_ptr<Setup> setup(new Setup(n, kind));
    void* plans[4] = {nullptr, nullptr, nullptr, nullptr};
    if (!setup->makePlans(kEstimateFlags, plans))
        return nullptr;
    for (int i = 0; i < 4; ++i)
        setup->plans_[i].store(plans[i], std::memory_order_relaxed);
    std::lock_guard<std::mutex> mapGuard(setupLock());
    return setups().emplace(key, std::move(setup)).first->second.get();
}

Setup::Setup(int n, Kind kind) : n_(n), kind_(kind) {}

Setup::~Setup()
{
    for (auto& p : plans_)
        if (void* plan = p.load(std::memory_order_relaxed))
            fftwf_destroy_plan(asPlan(plan));
    for (void* p : retired_)
        if (p != nullptr)
            fftwf_destroy_plan(asPlan(p));
}

bool Setup::measured() const
{
    return measured_.load(std::memory_order_acquire);
}

// Called with the planner lock held. Threads running the estimated plans meanwhile keep them:
// they stay alive, retired, as long as the set-up.
bool Setup::measure()
{
    if (measured_.load(std::memory_order_relaxed))
        return true;
    void* plans[4] = {nullptr, nullptr, nullptr, nullptr};
    if (!makePlans(kMeasureFlags, plans))
        return false;
    for (int i = 0; i < 4; ++i)
        retired_[i] = plans_[i].exchange(plans[i], std::memory_order_acq_rel);
    measured_.store(true, std::memory_order_release);
    return true;
}

std::size_t Setup::floatCount() const
{
    return kind_ == Kind::Real ? std::size_t(n_) : 2 * std::size_t(n_);
}

std::size_t Setup::workFloatCount() const
{
    return kind_ == Kind::Real ? std::size_t(n_) + 2 : 0;
}

// Called with the planner lock held. The planning arrays are aligned like the buffers callers
// must pass, so the plans may run on any such buffers through FFTW's new-array functions. On
// failure destroys what it made.
bool Setup::makePlans(unsigned flags, void* plans[4]) const
{
    AlignedBuffer a(2 * std::size_t(n_) + 2);
    AlignedBuffer b(2 * std::size_t(n_) + 2);
    int count = 4;
    if (kind_ == Kind::Real) {
        count = 2;
        plans[0] = fftwf_plan_dft_r2c_1d(n_, a.data(), asComplex(b.data()), flags);
        plans[1] = fftwf_plan_dft_c2r_1d(n_, asComplex(b.data()), a.data(), flags);
    } else {
        fftwf_complex* ca = asComplex(a.data());
        fftwf_complex* cb = asComplex(b.data());
        plans[0] = fftwf_plan_dft_1d(n_, ca, cb, FFTW_FORWARD, flags | FFTW_PRESERVE_INPUT);
        plans[1] = fftwf_plan_dft_1d(n_, ca, ca, FFTW_FORWARD, flags);
        plans[2] = fftwf_plan_dft_1d(n_, ca, cb, FFTW_BACKWARD, flags | FFTW_PRESERVE_INPUT);
        plans[3] = fftwf_plan_dft_1d(n_, ca, ca, FFTW_BACKWARD, flags);
    }
    bool ok = true;
    for (int i = 0; i < count; ++i)
        ok = ok && plans[i] != nullptr;
    if (!ok) {
        for (int i = 0; i < count; ++i) {
            if (plans[i] != nullptr)
                fftwf_destroy_plan(asPlan(plans[i]));
            plans[i] = nullptr;
        }
    }
    return ok;
}

// r2c gives n/2 + 1 complex bins (n + 2 floats) with zero imaginary parts at DC and Nyquist;
// the packed layout keeps bins 1 .. n/2 - 1 where r2c puts them and stores the Nyquist real
// part in the DC bin's imaginary slot.
void Setup::realForward(const float* in, float* out, float* work) const
{
    assert(work != nullptr && isAligned(work) && isAligned(in) && isAligned(out));
    fftwf_execute_dft_r2c(asPlan(plans_[0].load(std::memory_order_acquire)), const_cast<float*>(in),
                          asComplex(work));
    work[1] = work[n_];
    std::memcpy(out, work, std::size_t(n_) * sizeof(float));
}

void Setup::realBackward(const float* in, float* out, float* work) const
{
    assert(work != nullptr && isAligned(work) && isAligned(in) && isAligned(out));
    std::memcpy(work, in, std::size_t(n_) * sizeof(float));
    work[n_] = in[1];
    work[n_ + 1] = 0.0f;
    work[1] = 0.0f;
    // c2r overwrites its input, which is the caller's scratch here.
    fftwf_execute_dft_c2r(asPlan(plans_[1].load(std::memory_order_acquire)), asComplex(work), out);
}

void Setup::complexTransform(const float* in, float* out, Direction direction) const
{
    assert(isAligned(in) && isAligned(out));
    int index = (direction == Direction::Forward ? 0 : 2) + (in == out ? 1 : 0);
    fftwf_execute_dft(asPlan(plans_[index].load(std::memory_order_acquire)), asComplex(in), asComplex(out));
}

void Setup::transform(const float* in, float* out, float* work, Direction direction) const
{
    if (kind_ == Kind::Complex)
        complexTransform(in, out, direction);
    else if (direction == Direction::Forward)
        realForward(in, out, work);
    else
        realBackward(in, out, work);
}

void Setup::transformOrdered(const float* in, float* out, float* work, Direction direction) const
{
    // The internal layout is the ordered one.
    transform(in, out, work, direction);
}

void Setup::reorder(const float* in, float* out, Direction) const
{
    if (in != out)
        std::memmove(out, in, floatCount() * sizeof(float));
}

void Setup::convolveAccumulate(const float* a, const float* b, float* ab, float scale) const
{
    std::size_t first = 0;
    if (kind_ == Kind::Real) {
        // DC and Nyquist are real.
        ab[0] += a[0] * b[0] * scale;
        ab[1] += a[1] * b[1] * scale;
        first = 1;
    }
    std::size_t pairs = floatCount() / 2;
    std::size_t k = first;
#if defined(__SSE3__)
    // Two complex bins per vector: (ar br - ai bi, ai br + ar bi) from one add-subtract.
    const __m128 s = _mm_set1_ps(scale);
    for (; k + 2 <= pairs; k += 2) {
        __m128 va = _mm_loadu_ps(a + 2 * k);
        __m128 vb = _mm_loadu_ps(b + 2 * k);
        __m128 direct = _mm_mul_ps(va, _mm_moveldup_ps(vb));
        __m128 crossed = _mm_mul_ps(_mm_shuffle_ps(va, va, _MM_SHUFFLE(2, 3, 0, 1)), _mm_movehdup_ps(vb));
        __m128 product = _mm_addsub_ps(direct, crossed);
        _mm_storeu_ps(ab + 2 * k, _mm_add_ps(_mm_loadu_ps(ab + 2 * k), _mm_mul_ps(product, s)));
    }
#endif
    for (; k < pairs; ++k) {
        float ar = a[2 * k], ai = a[2 * k + 1];
        float br = b[2 * k], bi = b[2 * k + 1];
        ab[2 * k] += (ar * br - ai * bi) * scale;
        ab[2 * k + 1] += (ar * bi + ai * br) * scale;
    }
}

MeasuredPlans::MeasuredPlans(std::string wisdomPath, std::vector<std::pair<int, Kind>> sizes)
    : wisdomPath_(std::move(wisdomPath)), sizes_(std::move(sizes))
{
    thread_ = std::thread([this] { run(); });
}

MeasuredPlans::~MeasuredPlans()
{
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
}

void MeasuredPlans::wait()
{
    if (thread_.joinable())
        thread_.join();
}

void MeasuredPlans::run()
{
    bool learned = false;
    {
        std::lock_guard<std::mutex> guard(plannerLock());
        // A missing or unreadable file only means measuring anew.
        if (!wisdomPath_.empty())
            loadedWisdom_ = fftwf_import_wisdom_from_filename(wisdomPath_.c_str()) != 0;
        fftwf_set_timelimit(kMeasureSecondsPerPlan);
    }
    // Every size's estimated set-up first (a moment each), so that an instance asking for one of
    // them while a plan is measured finds it made instead of waiting for the planner.
    for (const auto& [n, kind] : sizes_)
        Setup::get(n, kind);
    for (const auto& [n, kind] : sizes_) {
        if (stop_.load(std::memory_order_relaxed))
            break;
        const Setup* setup = Setup::get(n, kind);
        if (setup == nullptr)
            continue;
        // One set-up at a time: a set-up requested meanwhile waits for one size at most.
        std::lock_guard<std::mutex> guard(plannerLock());
        const bool wasMeasured = setup->measured();
        if (const_cast<Setup*>(setup)->measure() && !wasMeasured)
            learned = true;
    }
    // Kept even when stopped early, so that the next start goes on where this one ended.
    if (learned && !wisdomPath_.empty()) {
        // Written beside the file and renamed over it, so that a reader never sees half a file.
        const std::string temporary = wisdomPath_ + ".part";
        std::lock_guard<std::mutex> guard(plannerLock());
        if (fftwf_export_wisdom_to_filename(temporary.c_str()) != 0)
            savedWisdom_ = std::rename(temporary.c_str(), wisdomPath_.c_str()) == 0;
        else
            std::remove(temporary.c_str());
    }
}

}  // namespace fft
