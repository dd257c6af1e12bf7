// The editor template parameters the controller registers: non-module templates once, the clip
// slots for 12 instances, the mod slots for 64 and other module templates for none.
#pragma once

#include "sdk/vst3/parameter.h"
#include "source/Parameters/Definitions/UITemplateParams.h"

#include <string>

namespace testsupport {

inline int32_t registeredInstancesOf(const UITemplateParams& templ)
{
    const std::string name = templ.name;
    if (!templ.isModuleTemplate())
        return 1;
    if (name == "ModSlot")
        return 64;
    return name == "ArpClipSlot" || name == "MidiClipSlot" ? 12 : 0;
}

// Creates every registered template parameter in the container; returns how many that makes.
inline int32_t registerAllTemplateParameters(vst3::ParameterContainer& container)
{
    int32_t count = 0;
    for (int32_t t = 0; t < kNumUITemplates; ++t) {
        const UITemplateParams* templ = getUITemplateParams(t);
        const int32_t instances = registeredInstancesOf(*templ);
        for (int32_t i = 0; i < instances; ++i)
            createTemplateParameters(&container, templ, i);
        count += instances * templ->paramCount();
    }
    return count;
}

}  // namespace testsupport
