// Linear glides of parameters whose value arrived as a step (an editor message, a host's single
// point, a learned controller): instead of jumping, the value the modules hear moves to the new
// target in a fixed number of samples. A step arriving mid-glide starts a new glide from where the
// value is, so steps at a steady pace blend into one even slope. Audio thread, or the message
// thread under the processing lock; no allocation after `reserve`.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

struct ModuleParam;

class ParamGlideList
{
public:
    // Room for `count` parameters (one glide each at most). Allocates: only while building.
    void reserve(size_t count) { glides_.reserve(count); }
    // A glide takes this long at every rate.
    static constexpr double kSeconds = 0.02;

    // The length of a glide in samples (at least 1).
    void setLength(int32_t samples) { length_ = samples < 1 ? 1 : samples; }
    void setSampleRate(double rate) { setLength(static_cast<int32_t>(std::lround(kSeconds * rate))); }
    int32_t length() const { return length_; }

    // `p` took a new target by a step; the modules still hear `from`. The listener is told `from`
    // again and the value glides from there. Without room the step stands.
    void start(ModuleParam& p, double from);
    // The parameter moved by other means (a host ramp): its glide, if any, ends where it is.
    void stop(const ModuleParam& p);
    // One sample of every glide; a finished glide, or one whose target was replaced (a load, a
    // reset), lands on the parameter's target and leaves the list.
    void step()
    {
        if (!glides_.empty())
            stepAll();
    }
    // Every glide lands on its target at once.
    void jumpAll();

    bool empty() const { return glides_.empty(); }
    size_t size() const { return glides_.size(); }
    // Whether a parameter glides.
    bool gliding(const ModuleParam& p) const { return find(p) != nullptr; }

private:
    struct Glide
    {
        ModuleParam* param;
        double value;
        double target;
        double increment;
        int32_t remaining;
    };

    void stepAll();
    const Glide* find(const ModuleParam& p) const;
    Glide* find(const ModuleParam& p)
    {
        return const_cast<Glide*>(static_cast<const ParamGlideList*>(this)->find(p));
    }
    void removeAt(size_t k);

    std::vector<Glide> glides_;
    int32_t length_ = 1;
};
