// The voice's two filters: per-voice model instances that follow the "VoiceFilter" modules with
// this voice's modulated values and key tracking.
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Voices/Voice.h"

#include <algorithm>

namespace {

// Lies far outside any key-track value a played note gives, so the first filterToRender after a
// reset sees a difference and hands the current value over.
constexpr double kKeyTrackUnset = -1e300;

}  // namespace

void Voice::createFilters()
{
    if (binding_.filters == nullptr)
        return;
    for (int32_t f = 0; f < kNumFilters; ++f) {
        VellFilter* module = binding_.filters[f];
        if (module == nullptr)
            continue;
        auto& filter = filters_[static_cast<size_t>(f)];
        filter = std::make_unique<VellFilter>(f, module->typeName);
        // The filter runs at the voice's sub-sampled rate: 48000 Hz with subSamples_ at 2 gives
        // 96000 Hz.
        filter->setSampleRate(static_cast<float>(sampleRate_ * subSamples_));
        module->addFollower(filter.get());
    }
    resetFilters();
}

void Voice::publishFilters(std::vector<PublisherEntry>& entries)
{
    if (binding_.filters == nullptr)
        return;
    for (int32_t f = 0; f < kNumFilters; ++f)
        if (filters_[static_cast<size_t>(f)] && binding_.filters[f] != nullptr)
            entries.push_back({&filterValues_[static_cast<size_t>(f)], binding_.filters[f]});
}

// Key tracking is sent only when it differs from the value this filter last received, so a held
// pitch costs one comparison per call. Null means there is nothing to render.
VellFilter* Voice::filterToRender(int32_t f)
{
    VellFilter* filter = this->filter(f);
    if (filter == nullptr)
        return nullptr;
    const auto i = static_cast<size_t>(f);
    if (keyTrackValue_ != filterKeyTrack_[i]) {
        filterKeyTrack_[i] = keyTrackValue_;
        filter->setKeyTrackValue(keyTrackValue_);
    }
    return filter;
}

// Values published for this voice win; without them the module's own values are used, which needs
// a bound module at f.
const double* Voice::filterValues(int32_t f) const
{
    const double* values = filterValues_[static_cast<size_t>(f)].values;
    return values != nullptr ? values : binding_.filters[f]->valuesData;
}

// Copies at most the buffer's size. A shorter block overwrites only the front and leaves older
// samples behind it.
void Voice::keepFilterOutput(int32_t f, const float* left, const float* right, int32_t count)
{
    FilterOutput& out = filterOutputs_[static_cast<size_t>(f)];
    const int32_t kept = std::min(count, static_cast<int32_t>(out.left.size()));
    std::copy(left, left + kept, out.left.begin());
    std::copy(right, right + kept, out.right.begin());
}

// Filters in place, so the copy kept afterwards is the filtered signal.
void Voice::renderFilter(int32_t f, float* left, float* right, int32_t count)
{
    if (count <= 0)
        return;
    VellFilter* filter = filterToRender(f);
    if (filter == nullptr)
        return;
    filter->renderVoice(left, right, count, filterValues(f));
    keepFilterOutput(f, left, right, count);
}

void Voice::resetFilters()
{
    for (size_t f = 0; f < filters_.size(); ++f) {
        if (filters_[f])
            filters_[f]->clear();
        filterOutputs_[f] = FilterOutput{};
        filterKeyTrack_[f] = kKeyTrackUnset;
    }
}
