/*
 * Draws two LFO pictures from states that arrive once per tick, filling in the motion between them
 * by simulation. In both graphs `update` checks and stores a state and marks the view dirty, while
 * the simulation runs later, inside `draw`. Afterwards the published state replaces the simulated
 * position, so errors do not build up from tick to tick. The step graph keeps timed points in a
 * history and draws lines through them; the attractor graph keeps no points, only a bitmap that is
 * faded and plotted into again.
 */
#include "source/GUI/Views/ModulationGraphs.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/frame/IPlatformFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vgui;

namespace {

constexpr double kPi = 3.14159265358979323846;
// This is 2^31 - 1, the modulus of the multiplicative generator in `drawNextValue`.
constexpr uint64_t kModulus = 2147483647u;

// Brings a published state into 1..kModulus - 1. Zero is replaced by 1 because a multiplicative
// generator would stay at zero forever. A negative input is read as unsigned first: -1 is
// 4294967295, which leaves 1.
uint32_t generatorState(int32_t published)
{
    const auto s = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(published)) % kModulus);
    return s == 0 ? 1u : s;
}

// Uses the low ten bits, so values run from 0 to 1023/1024 and never reach 1; a state of 512 gives
// 0.5.
double stepValue(uint32_t state)
{
    return static_cast<double>(state & 1023u) / 1024.;
}

// The attractors stay within a few tens of units; a published state beyond this is no state of
// theirs.
constexpr float kChaosBound = 10000.f;

bool finiteWithin(float v, float bound)
{
    return std::isfinite(v) && std::fabs(v) <= bound;
}

// One plotted point: a brightened centre and its four direct neighbours.
constexpr uint8_t kCentreAdd[4] = {247, 175, 1, 255};
constexpr uint8_t kRimAdd[4] = {148, 105, 0, 255};

struct Pixels
{
    uint8_t* address;
    uint32_t bytesPerRow;
    int32_t width;
    int32_t height;

    // Halves the old byte and then adds, capped at 255, so repeated hits level off instead of
    // growing without end. A green byte of 100 at a centre becomes 50 + 175 = 225. The bounds
    // check lets `plot` pass neighbours that fall outside the bitmap.
    void brighten(int32_t x, int32_t y, const uint8_t (&add)[4]) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = address + static_cast<size_t>(y) * bytesPerRow + static_cast<size_t>(x) * 4;
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(std::min(255, ((p[i] * 128) >> 8) + add[i]));
    }

    void plot(double px, double py) const
    {
        const double fx = width * px;
        const double fy = height * (1. - py);
        // Written as negated comparisons so that NaN is refused too. Without the limit, the casts
        // to int32_t below could be undefined for huge values.
        if (!(std::fabs(fx) < 1e9) || !(std::fabs(fy) < 1e9))
            return;
        const auto x = static_cast<int32_t>(fx);
        const auto y = static_cast<int32_t>(fy);
        brighten(x, y, kCentreAdd);
        brighten(x - 1, y, kRimAdd);
        brighten(x + 1, y, kRimAdd);
        brighten(x, y - 1, kRimAdd);
        brighten(x, y + 1, kRimAdd);
    }

    // Every byte scaled by factor / 256.
    void scale(int32_t factor) const
    {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = address + static_cast<size_t>(y) * bytesPerRow;
            for (int32_t i = 0; i < width * 4; ++i)
                row[i] = static_cast<uint8_t>((row[i] * factor) >> 8);
        }
    }

    void clear() const
    {
        // Clears row by row and touches just the visible width, as a row may occupy more bytes
        // than its pixels need.
        for (int32_t y = 0; y < height; ++y)
            std::memset(address + static_cast<size_t>(y) * bytesPerRow, 0, static_cast<size_t>(width) * 4);
    }
};

}  // namespace

SNHGraph::SNHGraph(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag),
      lineColor_(listener ? listener->getUIColor("LFOLineColor") : kWhiteCColor)
{
    setAllowPopText(false);
}

// Follows half a cosine wave from 0 to 1 during the first `smooth` part of a step, then holds 1.
// With smooth 0.5 and a length of 1000, phase 250 gives 0.5 and everything from 500 on gives 1.
// With smooth 0 a phase of 0 or more takes the second branch, which avoids a division by zero.
double SNHGraph::glideOf(double phase, double length) const
{
    const double e = smooth * length;
    return phase < e ? (1. - std::cos(kPi * phase / e)) / 2. : 1.;
}

void SNHGraph::restart(const State& s)
{
    // The step length is still 0 at the first state, so the graph goes on waiting and the next
    // accepted state restarts it once more. The test must come before `simStepLength_` is
    // overwritten.
    restartPending_ = simStepLength_ == 0.;
    simPhase_ = s.phase;
    simStepLength_ = s.stepLength;
    simTime_ = s.time;
    randomState_ = generatorState(s.randomState);
    previous_ = s.value;
    history_.clear();
    // The current step's target is derived from the generator state, while the published value is
    // the one the glide comes from.
    target_ = stepValue(static_cast<uint32_t>(s.randomState));
    const double g = s.stepLength > 0. ? (1. - std::cos(kPi * s.phase / s.stepLength)) / 2. : 1.;
    current_ = previous_ + (target_ - previous_) * g;
    history_.push_back({s.time, static_cast<float>(current_)});
}

void SNHGraph::update(const State& s)
{
    // The negated comparisons also turn away NaN, which would otherwise spread into the history.
    if (!std::isfinite(s.phase) || !(s.stepLength >= 0.) || !std::isfinite(s.stepLength) ||
        !(s.value >= 0.) || !(s.value <= 1.))
        return;
    snapshot_ = s;
    // A time that runs backwards means the old points no longer fit the time axis, so the history
    // starts afresh.
    if (s.time < simTime_ || restartPending_)
        restart(s);
    setDirty();
}

void SNHGraph::drawNextValue()
{
    // The product needs 64 bits, since a state near 2^31 times 48271 overflows 32. From state 1
    // the next is 48271, whose low ten bits are 143, giving about 0.14.
    randomState_ = static_cast<uint32_t>(uint64_t{randomState_} * 48271u % kModulus);
    target_ = stepValue(randomState_);
}

void SNHGraph::advance()
{
    const int64_t now = snapshot_.time;
    const double width = getWidth();
    // Keeps the last point older than the window and everything after it.
    const double cutoff = static_cast<double>(now) - window;
    // Points are in time order, so the last match is the newest one that is too old. With a cutoff
    // of 100 and points at 40, 90 and 120, only the one at 40 goes; the one at 90 gives the line
    // its height at the left edge.
    size_t keepFrom = 0;
    for (size_t i = 0; i < history_.size(); ++i)
        if (static_cast<double>(history_[i].time) < cutoff)
            keepFrom = i;
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(keepFrom));

    const bool runs = std::isfinite(window) && window > 0. && width > 0. && std::isfinite(simStepLength_) &&
                      simStepLength_ > 0.;
    if (runs && now > simTime_) {
        // Samples older than the window would be trimmed at once: after a long pause only the
        // window is simulated.
        const int64_t span = now - simTime_;
        const int64_t from = span > window ? now - static_cast<int64_t>(window) : simTime_;
        // Two points per pixel of width: a window of 176000 samples over 200 pixels records one
        // every 440 samples.
        const double perPoint = window / (2. * width);
        // Starts one short of full, so the first gliding sample already records a point.
        double accumulator = perPoint - 1.;
        for (int64_t t = from; t < now; ++t) {
            simPhase_ += 1.;
            if (simPhase_ >= simStepLength_) {
                simPhase_ -= simStepLength_;
                // The old target becomes the start of the next glide, so it has to be saved before
                // a new one is drawn.
                previous_ = target_;
                drawNextValue();
                // Hard steps need just one point per change, because `draw` holds the level
                // between points.
                if (smooth == 0.) {
                    current_ = target_;
                    history_.push_back({t, static_cast<float>(current_)});
                }
            }
            if (smooth != 0.) {
                current_ = previous_ + (target_ - previous_) * glideOf(simPhase_, simStepLength_);
                accumulator += 1.;
                if (accumulator >= perPoint) {
                    // Carries the remainder over, which keeps the average spacing right when
                    // `perPoint` is not a whole number.
                    accumulator = std::fmod(accumulator, perPoint);
                    history_.push_back({t, static_cast<float>(current_)});
                }
            }
        }
    }
    // Takes over the published phase, step length and generator state even when nothing was
    // simulated, so the next tick continues from the real LFO.
    simPhase_ = snapshot_.phase;
    simStepLength_ = snapshot_.stepLength;
    simTime_ = now;
    randomState_ = generatorState(snapshot_.randomState);
}

void SNHGraph::draw(CDrawContext* context)
{
    if (restartPending_) {
        setDirty(false);
        return;
    }
    advance();
    const CRect& r = getViewSize();
    const double width = r.getWidth();
    const double height = r.getHeight();
    if (history_.empty() || !(window > 0.) || !std::isfinite(window)) {
        setDirty(false);
        return;
    }
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineStyle(CLineStyle());
    context->setLineWidth(1.6);
    context->setFrameColor(lineColor_);
    const auto now = static_cast<double>(snapshot_.time);
    // The newest time lies at the right edge. With a window of 1000 samples and a width of 200, a
    // point 250 samples old lands at 750 * 200 / 1000 = 150.
    auto xOf = [&](const Point& p) {
        return r.left + std::trunc(static_cast<double>(p.time) + window - now) * width / window;
    };
    auto yOf = [&](const Point& p) { return r.top + (1. - p.value) * height; };
    CPoint last(xOf(history_.front()), yOf(history_.front()));
    context->drawLine(CPoint(r.left, last.y), last);
    for (size_t i = 1; i < history_.size(); ++i) {
        const CPoint next(xOf(history_[i]), yOf(history_[i]));
        // Points more than a pixel apart are treated as a held level followed by a jump; closer
        // ones belong to a glide and are joined directly.
        if (next.x - last.x > 1.) {
            context->drawLine(last, CPoint(next.x, last.y));
            context->drawLine(CPoint(next.x, last.y), next);
        } else {
            context->drawLine(last, next);
        }
        last = next;
    }
    context->drawLine(last, CPoint(r.right, last.y));
    setDirty(false);
}

ChaosGraph::ChaosGraph(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    setAllowPopText(false);
}

void ChaosGraph::setProjection(int32_t kind)
{
    // Each row holds scale and offset pairs for x, y and z in that order, as `project` reads them.
    // Lorenz is seen in x and z, Rössler in x and y, with the unused axis zeroed. For Lorenz, x =
    // 0 lands at 0.5 across and z = 25 at about 0.45 up.
    static constexpr float kLorenzProjection[6] = {0.025085f, 0.5f, 0.f, 0.f, 0.020068f, -0.05f};
    static constexpr float kRoesslerProjection[6] = {0.028785f, 0.45f, 0.028785f, 0.52f, 0.f, 0.f};
    static constexpr float kNone[6] = {};
    const float* p = kind == kLorenz ? kLorenzProjection : kind == kRoessler ? kRoesslerProjection : kNone;
    std::copy(p, p + 6, projection_);
}

void ChaosGraph::project(float x, float y, float z, double& px, double& py) const
{
    px = static_cast<double>(x) * projection_[0] + projection_[1];
    py = static_cast<double>(z) * projection_[4] + projection_[5] + static_cast<double>(y) * projection_[2] +
         projection_[3];
}

void ChaosGraph::step(int32_t kind, float h, int32_t n, float& x, float& y, float& z)
{
    if (kind == kLorenz) {
        for (int32_t i = 0; i < n; ++i) {
            // All three slopes are taken before any coordinate moves; using an updated x for dy
            // would change the method. From (1, 1, 1) the slopes are 0, 26 and -1.666, so h = 0.01
            // leads to (1, 1.26, 0.98334).
            const float dx = 10.f * (y - x);
            const float dy = x * (28.f - z) - y;
            const float dz = x * y - 2.666f * z;
            x += h * dx;
            y += h * dy;
            z += h * dz;
        }
    } else if (kind == kRoessler) {
        for (int32_t i = 0; i < n; ++i) {
            const float dx = -(y + z);
            const float dy = x + 0.15f * y;
            const float dz = 0.2f + z * (x - 10.f);
            x += h * dx;
            y += h * dy;
            z += h * dz;
        }
    }
}

void ChaosGraph::plot(uint8_t* pixels, uint32_t bytesPerRow, int32_t width, int32_t height, double px,
                      double py)
{
    Pixels{pixels, bytesPerRow, width, height}.plot(px, py);
}

void ChaosGraph::update(const State& s, int32_t kind)
{
    // Besides refusing NaN, the upper limit on dt bounds the halving loop in `draw`: dt = 1 ends
    // at 128 sub-steps.
    if (!finiteWithin(s.x, kChaosBound) || !finiteWithin(s.y, kChaosBound) ||
        !finiteWithin(s.z, kChaosBound) || !(s.dt >= 0.f) || !(s.dt <= 1.f))
        return;
    state_ = s;
    // A new attractor starts from its own state; a restarted LFO is joined to nothing.
    if (kind != kind_) {
        kind_ = kind;
        setProjection(kind);
        clearPending_ = true;
        previous_ = s;
    }
    // Without this the elapsed time would be negative and the fade factor would rise above 256.
    if (s.time < previous_.time)
        previous_ = s;
    setDirty();
}

void ChaosGraph::setViewSize(const CRect& rect, bool invalid)
{
    VellControl::setViewSize(rect, invalid);
    double scale = 1.;
    if (auto* frame = getFrame(); frame && isAttached() && frame->getPlatformFrame())
        scale = frame->getPlatformFrame()->getScaleFactor();
    else if (trail_ && trail_->getPlatformBitmap())
        scale = trail_->getPlatformBitmap()->getScaleFactor();
    // Keeps at least two bitmap pixels per unit, even when the frame or the old trail reports
    // less.
    scale = std::max(scale, 2.);
    const CPoint size = rect.getSize();
    if (!(size.x >= 1.) || !(size.y >= 1.))
        return;
    // A resize stretches the existing picture into the new bitmap, so the trail survives; if that
    // rendering fails, the old bitmap stays in use.
    if (trail_) {
        auto old = trail_;
        auto stretched = renderBitmapOffscreen(size, scale, [&](CDrawContext& context) {
            context.drawBitmapScaled(*old, CRect(0., 0., old->getWidth(), old->getHeight()),
                                     CRect(0., 0., size.x, size.y));
        });
        if (stretched)
            trail_ = stretched;
        return;
    }
    trail_ = makeOwned<CBitmap>(size, scale);
    clearPending_ = true;
}

void ChaosGraph::draw(CDrawContext* context)
{
    if (!trail_)
        setViewSize(getViewSize(), false);
    auto access = trail_ ? CBitmapPixelAccess::create(trail_.get()) : nullptr;
    if (!access) {
        setDirty(false);
        return;
    }
    const Pixels pixels{access->getAddress(), access->getBytesPerRow(),
                        static_cast<int32_t>(access->getBitmapWidth()),
                        static_cast<int32_t>(access->getBitmapHeight())};
    const int64_t elapsed = state_.time - previous_.time;
    float h = previous_.dt;
    int64_t steps = std::max<int64_t>(elapsed, 0);
    if (clearPending_) {
        h = 0.001f;
        pixels.clear();
        steps = kRedrawSteps;
    } else {
        // The factor shrinks with elapsed samples: 735 of them give 256 * 0.9921875 = 254, turning
        // a byte of 200 into 198. No elapsed time gives 256, and the scaling is skipped.
        const auto fade =
            static_cast<int32_t>(256. * std::pow(0.9921875, static_cast<double>(elapsed) / 735.));
        if (fade <= 255)
            pixels.scale(std::max(fade, 0));
    }
    // After a long pause the trail runs on for the most steps of a tick, then starts again at
    // the published state.
    const bool draws = kind_ == kLorenz || kind_ == kRoessler;
    const bool reanchor = !clearPending_ && steps > kRedrawSteps;
    if (!draws)
        steps = 0;
    steps = std::min(steps, kRedrawSteps);
    int32_t n = 1;
    // Splits a large step into smaller ones covering the same time, since explicit Euler can run
    // away with a coarse step. A dt of 0.03 becomes four sub-steps of 0.0075.
    while (h > 0.01f) {
        h *= 0.5f;
        n *= 2;
    }
    float x = previous_.x;
    float y = previous_.y;
    float z = previous_.z;
    double px = 0.;
    double py = 0.;
    // Sets the starting point for the join below, even when no step is simulated.
    project(x, y, z, px, py);
    for (int64_t i = 0; i < steps; ++i) {
        step(kind_, h, n, x, y, z);
        project(x, y, z, px, py);
        pixels.plot(px, py);
    }
    // Bridges the gap between where the simulation ended and the published state. After a long
    // pause the two are unrelated, and a join would draw a stray line.
    if (draws && state_.time != previous_.time && !reanchor) {
        double qx = 0.;
        double qy = 0.;
        project(state_.x, state_.y, state_.z, qx, qy);
        const double dx = pixels.width * (qx - px);
        const double dy = pixels.height * (qy - py);
        // Dots beyond the bitmap are skipped: a join longer than its outline draws no more.
        const double limit = 2. * (pixels.width + pixels.height);
        const double length = std::ceil(std::min(std::sqrt(dx * dx + dy * dy), limit));
        if (length > 0.) {
            // Two dots per pixel leave no holes: a length of 3 gives i from 0 to 6 and t in sixths
            // from 0 to 1.
            const auto dots = static_cast<int32_t>(2. * length);
            for (int32_t i = 0; i <= dots; ++i) {
                const double t = i / (2. * length);
                pixels.plot(px + (qx - px) * t, py + (qy - py) * t);
            }
        }
    }
    // Dims the burst drawn after a clear, 255 to 39, so that it looks like an old trail; this must
    // follow the plotting.
    if (clearPending_)
        pixels.scale(40);
    previous_ = state_;
    clearPending_ = false;
    // Gives up pixel access before the bitmap is drawn, so the direct writes are finished by then.
    access = nullptr;
    context->drawBitmap(*trail_, getViewSize(), {}, 1.f);
    setDirty(false);
}
