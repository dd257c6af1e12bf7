// The module's class factory: the synthesizer and its effect variant, each as processor and
// controller.
#pragma once

#include "sdk/vst3/pluginfactory.h"

#include <string_view>

namespace norva_ids {
// Class ids: the ASCII codes of these texts, the first two padded with two zero bytes.
inline const vst3::Uid kInstrumentProcessor = vst3::Uid::fromBytes("KTRWjghAlosk 7\0\0");
inline const vst3::Uid kInstrumentController = vst3::Uid::fromBytes("KTRWjghBlosk 7\0\0");
inline const vst3::Uid kEffectProcessor = vst3::Uid::fromBytes("KTRWjghElosk 7 x");
inline const vst3::Uid kEffectController = vst3::Uid::fromBytes("KTRWjghFlosk 7 x");
}  // namespace norva_ids

class N2PluginFactory : public vst3::CPluginFactory
{
public:
    N2PluginFactory();
    ~N2PluginFactory() override;

    // Only the first two classes (the instrument) are reported when true; the effect classes'
    // indices stay valid for the class-info calls and createInstance.
    bool hideFX = false;

    vst3::int32 countClasses() override;

    // Builds the singleton on the first call; every call returns one new reference.
    static vst3::IPluginFactory* getFactory();

    // True when the preference asks to hide the effect from the one host that lists it twice and
    // the given executable path is that host's.
    static bool shouldHideFX(bool preferenceOn, const char* executablePath);

private:
    void registerClasses();
};
