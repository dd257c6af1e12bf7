/*
 * Moves stepped parameter values to their targets one sample at a time. Starting a glide adds or
 * restarts an entry, each step tells the listener the next value, and landing removes the entry.
 * The parameter's own target is never written here.
 */
#include "source/DSP/Smoothing/ParamGlideList.h"

#include "source/Core/State/ModuleParam.h"

namespace {

// The modules hear `value`; the parameter keeps its target.
void tell(ModuleParam& p, double value)
{
    p.notified = value;
    if (p.listener)
        p.listener->paramChanged(&p, value);
}

}  // namespace

void ParamGlideList::start(ModuleParam& p, double from)
{
    const double target = p.normalized;
    Glide* g = find(p);
    if (from == target) {
        if (g)
            removeAt(static_cast<size_t>(g - glides_.data()));
        return;
    }
    if (!g) {
        // Checking the capacity first means the push never reallocates.
        if (glides_.size() == glides_.capacity())
            return;
        glides_.push_back({&p, from, target, 0.0, 0});
        g = &glides_.back();
    }
    g->value = from;
    g->target = target;
    // From 0.2 to 0.8 over 3 samples the increment is 0.2: two steps tell 0.4 and 0.6, the third
    // lands.
    g->increment = (target - from) / length_;
    g->remaining = length_;
    tell(p, from);
}

void ParamGlideList::stop(const ModuleParam& p)
{
    if (const Glide* g = find(p))
        removeAt(static_cast<size_t>(g - glides_.data()));
}

void ParamGlideList::stepAll()
{
    size_t k = 0;
    while (k < glides_.size()) {
        Glide& g = glides_[k];
        ModuleParam& p = *g.param;
        // Landing tells the stored target itself, so summed rounding errors vanish. The index
        // stays put because removal moves the last glide into this place.
        if (p.normalized != g.target || --g.remaining == 0) {
            tell(p, p.normalized);
            removeAt(k);
            continue;
        }
        g.value += g.increment;
        tell(p, g.value);
        ++k;
    }
}

void ParamGlideList::jumpAll()
{
    for (Glide& g : glides_)
        tell(*g.param, g.param->normalized);
    glides_.clear();
}

const ParamGlideList::Glide* ParamGlideList::find(const ModuleParam& p) const
{
    for (const Glide& g : glides_)
        if (g.param == &p)
            return &g;
    return nullptr;
}

void ParamGlideList::removeAt(size_t k)
{
    glides_[k] = glides_.back();
    glides_.pop_back();
}
