#pragma once

// The views of the LFO kinds without an editable shape. Their owner hands them the display
// voice's LFO state once per animation tick; they re-simulate the motion between two ticks with
// the engine's own rules, so the picture runs on although the state is sampled once per tick.
#include "sdk/gui/draw/CBitmap.h"
#include "source/GUI/Views/VellControl.h"

#include <cstdint>
#include <vector>

// The recent history of a random sample-and-hold LFO as a scrolling step graph.
class SNHGraph : public VellControl
{
public:
    // The LFO's published state: position in its step and the step's length (samples), the value
    // of the step before, the generator's state and the engine time (samples).
    struct State
    {
        double phase = 0.;
        double stepLength = 0.;
        double value = 0.;
        int32_t randomState = 0;
        int64_t time = 0;
    };
    struct Point
    {
        int64_t time;
        float value;
    };

    SNHGraph(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // A state that is no number or out of range is ignored (the graph waits for the next one).
    void update(const State& state);
    void draw(vgui::CDrawContext* context) override;
    // Trims the history and simulates up to the last state (the first steps of draw).
    void advance();

    bool waiting() const { return restartPending_; }
    const std::vector<Point>& history() const { return history_; }
    vgui::CColor getLineColor() const { return lineColor_; }

    // Time span across the view (samples) and glide as a fraction of a step (0 hard steps); set
    // by the owner.
    double window = 176000.;
    double smooth = 1.;

private:
    void restart(const State& state);
    void drawNextValue();
    double glideOf(double phase, double length) const;

    State snapshot_;
    double simPhase_ = 0.;
    double simStepLength_ = 0.;
    double current_ = 0.;
    double target_ = 0.;
    double previous_ = 0.;
    int64_t simTime_ = 0;
    bool restartPending_ = true;
    uint32_t randomState_ = 1;
    std::vector<Point> history_;
    vgui::CColor lineColor_;
};

// A Lorenz or Rössler attractor as a glowing trail that fades over time, accumulated in a bitmap
// whose pixels are written directly.
class ChaosGraph : public VellControl
{
public:
    struct State
    {
        float x = 0.5f;
        float y = 0.5f;
        float z = 0.5f;
        float dt = 0.f;
        int64_t time = 0;
    };
    static constexpr int32_t kLorenz = 2;
    static constexpr int32_t kRoessler = 3;
    // Steps drawn at once after a clear, and the most steps one tick simulates.
    static constexpr int64_t kRedrawSteps = 44100;

    ChaosGraph(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // A state that is no number or lies far outside both attractors is ignored.
    void update(const State& state, int32_t kind);
    void draw(vgui::CDrawContext* context) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;

    vgui::CBitmap* trail() const { return trail_.get(); }
    int32_t kind() const { return kind_; }
    // One sample step of an attractor: n explicit Euler sub-steps of size h (other kinds stay).
    static void step(int32_t kind, float h, int32_t n, float& x, float& y, float& z);
    // Brightens the pixel of a point (fractions of the bitmap, y up) and its four direct
    // neighbours in 32-bit pixels of bytes blue, green, red, alpha; pixels outside are skipped.
    static void plot(uint8_t* pixels, uint32_t bytesPerRow, int32_t width, int32_t height, double px,
                     double py);
    // The position of a point in fractions of the view (x right, y up).
    void project(float x, float y, float z, double& px, double& py) const;

private:
    void setProjection(int32_t kind);

    vgui::SharedPointer<vgui::CBitmap> trail_;
    State state_;
    State previous_;
    float projection_[6] = {};
    bool clearPending_ = false;
    int32_t kind_ = 0;
};
