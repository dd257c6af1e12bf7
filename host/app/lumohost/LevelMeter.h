// The output level the main window shows: the held peak behind the status bar's dB readout, and
// the meter bar's position with its own fall.
#pragma once

#include <string>

// 20 log10 of a linear level; -200 for 0 and below.
double LevelInDb(double level);

// The peak behind the dB readout: it takes every higher peak and falls by LevelMSecs / 2000 at
// each level tick (12 dB per tick at 500 ms; 2000 ms holds the highest peak).
class CLevelHold
{
public:
    explicit CLevelHold(int levelMilliseconds);
    // A peak read at the idle tick.
    void Offer(double peak);
    // The level tick: takes the peak, answers the readout ("-12.0 dB", "-oo dB" at -130 dB and
    // below), then decays.
    std::string Tick(double peak);
    double held() const { return held_; }
    double decay() const { return decay_; }

private:
    double held_ = 0;
    double decay_;
};

// The meter bar: -60 dB at the left end, full scale at the right. With fall steps it falls by one
// step per drawing instead of jumping down.
class CLevelMeterState
{
public:
    static constexpr float kNoBar = -1000.0f;

    explicit CLevelMeterState(int fallSteps = 0) : fallSteps_(fallSteps) {}
    void setFallSteps(int steps) { fallSteps_ = steps; }
    // A new level (linear); true when the pane must be drawn again.
    bool SetLevel(float level);
    // A new readout; it is drawn with the next level.
    void SetText(const std::string& text);
    // The bar as drawn now: its fraction of the pane (at most 1), whether it is over full scale;
    // none when the fraction is negative.
    bool HasBar() const { return fraction_ >= 0; }
    float BarFraction() const { return fraction_ > 1 ? 1.0f : fraction_; }
    bool Over() const { return fraction_ > 1; }
    float fraction() const { return fraction_; }
    const std::string& text() const { return text_; }
    // After each drawing the bar falls by one step.
    void Drawn();

private:
    std::string text_;
    bool pending_ = true;
    float floor_ = -60.0f;
    float ceiling_ = 0.0f;
    float fraction_ = kNoBar;
    int fallSteps_;
};
