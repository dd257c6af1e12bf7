// The convolution effect's tone control on one channel: a trapezoidal state-variable band-pass
// scaled to unity at its centre, crossfaded with the unfiltered signal. Centred, the control
// leaves the signal untouched; away from the centre it fades within a few percent of travel to a
// band-pass that narrows and moves towards 40 Hz or 18 kHz. Both mix weights glide per sample.
#pragma once

class ToneFilter
{
public:
    void setRate(float rate) { rate_ = rate; }
    // h: the tone knob 0..1 (centre frequency); b: 0.95 - 1.9 |h - 0.5| (bandwidth and mix).
    void setTone(double h, double b);
    // States to zero and the glides at their targets.
    void clear()
    {
        s1_ = s2_ = 0.0f;
        bandMix_ = bandTarget_;
        dryMix_ = dryTarget_;
    }

    float process(float y)
    {
        bandMix_ += (bandTarget_ - bandMix_) * 0.001f;
        dryMix_ += (dryTarget_ - dryMix_) * 0.001f;
        const float band = ((y - s2_) * g_ + s1_) * a_;
        s1_ = 2.0f * band - s1_;
        s2_ += 2.0f * g_ * band;
        return band * bandMix_ + dryMix_ * y;
    }

    float bandTarget() const { return bandTarget_; }
    float dryTarget() const { return dryTarget_; }

private:
    float s1_ = 0.0f, s2_ = 0.0f;
    float a_ = 1.0f, g_ = 0.0f;
    float bandTarget_ = 0.0f, dryTarget_ = 1.0f;
    float rate_ = 44100.0f;
    float bandMix_ = 0.0f, dryMix_ = 1.0f;
};
