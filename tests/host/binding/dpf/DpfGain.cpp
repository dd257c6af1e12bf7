// A stereo gain with bypass on DPF: "Gain" from 0 to 2 (default 1) and DPF's bypass parameter.
// DPF keeps both in the plug-in's VST3 state.

#include "DistrhoPlugin.hpp"

// Parameter writes and audio meet in two members: setParameterValue stores gain_ and bypass_, and
// run turns them into one factor for the block. A new value is therefore heard from the start of
// the next block that run computes. The enum order fixes the indexes used here, and createPlugin
// gives DPF each new instance.
START_NAMESPACE_DISTRHO

class DpfGain : public Plugin
{
public:
    // The two zeros declare no programs and no states, in line with DISTRHO_PLUGIN_WANT_STATE 0.
    DpfGain() : Plugin(kParameterCount, 0, 0) {}

protected:
    enum Parameters : uint32_t
    {
        kGain,
        kBypass,
        kParameterCount
    };

    const char* getLabel() const override { return "DpfGain"; }
    const char* getDescription() const override { return "A stereo gain with bypass."; }
    const char* getMaker() const override { return "Test Maker"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return d_version(1, 0, 0); }
    int64_t getUniqueId() const override { return d_cconst('D', 'G', 'a', 'n'); }

    void initParameter(uint32_t index, Parameter& parameter) override
    {
        if (index == kGain) {
            parameter.hints = kParameterIsAutomatable;
            parameter.name = "Gain";
            parameter.symbol = "gain";
            parameter.ranges.def = 1.0f;
            parameter.ranges.min = 0.0f;
            parameter.ranges.max = 2.0f;
        } else if (index == kBypass) {
            // The designation fills in name, symbol, range and hints, so nothing is set by hand.
            parameter.initDesignation(kParameterDesignationBypass);
        }
    }

    float getParameterValue(uint32_t index) const override
    {
        return index == kGain ? gain_ : index == kBypass ? (bypass_ ? 1.0f : 0.0f) : 0.0f;
    }

    void setParameterValue(uint32_t index, float value) override
    {
        if (index == kGain)
            gain_ = value;
        else if (index == kBypass)
            bypass_ = value >= 0.5f;
    }

    void run(const float** inputs, float** outputs, uint32_t frames) override
    {
        // Bypass wins over the gain without changing it, so switching it off brings the old gain
        // back. With gain 2, a sample of 0.25 leaves as 0.5, or as 0.25 when bypassed.
        const float factor = bypass_ ? 1.0f : gain_;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                outputs[c][i] = inputs[c][i] * factor;
    }

private:
    float gain_ = 1.0f;
    bool bypass_ = false;
};

Plugin* createPlugin()
{
    return new DpfGain();
}

END_NAMESPACE_DISTRHO
