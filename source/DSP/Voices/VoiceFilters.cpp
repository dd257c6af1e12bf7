// The voice's two filters: per-voice model instances that follow the "VoiceFilter" modules with
// this voice's modulated values and key tracking.
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Voices/Voice.h"

#include <algorithm>

namespace {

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

void Voice::renderFilter(int32_t f, float* left, float* right, int32_t count)
{
    VellFilter* filter = this->filter(f);
    if (filter == nullptr || count <= 0)
        return;
    const auto i = static_cast<size_t>(f);
    if (keyTrackValue_ != filterKeyTrack_[i]) {
        filterKeyTrack_[i] = keyTrackValue_;
        filter->setKeyTrackValue(keyTrackValue_);
    }
    const double* values = filterValues_[i].values;
    filter->renderVoice(left, right, count, values != nullptr ? values : binding_.filters[f]->valuesData);
    FilterOutput& out = filterOutputs_[i];
    const int32_t kept = std::min(count, static_cast<int32_t>(out.left.size()));
    std::copy(left, left + kept, out.left.begin());
    std::copy(right, right + kept, out.right.begin());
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
