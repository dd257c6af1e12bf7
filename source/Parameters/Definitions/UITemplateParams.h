#pragma once

#include "sdk/vst3/parameter.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/Definitions/TemplateParamSpec.h"

#include <cstdint>
#include <vector>

class ReflectiveEnum;

// The parameters of one editor template (a page or panel of the editor): its names, range
// records and id block 400,000,000 + t * 1,000,000. Template objects are process-wide
// constants made on first use.
class UITemplateParams
{
public:
    UITemplateParams(int32_t number, const char* templateName, const ReflectiveEnum* names,
                     std::vector<TemplateParamSpec> records);
    virtual ~UITemplateParams() = default;
    UITemplateParams(const UITemplateParams&) = delete;
    UITemplateParams& operator=(const UITemplateParams&) = delete;

    // The index of an id of this block, or -1.
    virtual int32_t indexOfParamID(ParamID id) const;
    virtual int32_t offsetIndexOfParamID(ParamID id) const;
    // The id of an index (and instance, for module templates), or kNoParamID.
    virtual ParamID paramIDOfIndex(int32_t index, int32_t instance) const;
    virtual int32_t instanceOfParamID(ParamID id) const;
    virtual bool isModuleTemplate() const { return false; }

    int32_t paramCount() const { return static_cast<int32_t>(specs.size()); }
    const TemplateParamSpec& spec(int32_t index) const { return specs[static_cast<size_t>(index)]; }
    const char* paramName(int32_t index) const;

    const ParamID idBase;
    const char* const name;
    const ReflectiveEnum* const paramNames;

protected:
    std::vector<TemplateParamSpec> specs;
};

// A template whose page exists once per module instance: id = idBase + instance * 1,000 + index.
class ModuleTemplateParams : public UITemplateParams
{
public:
    using UITemplateParams::UITemplateParams;

    int32_t indexOfParamID(ParamID id) const override;
    int32_t offsetIndexOfParamID(ParamID id) const override;
    ParamID paramIDOfIndex(int32_t index, int32_t instance) const override;
    int32_t instanceOfParamID(ParamID id) const override;
    bool isModuleTemplate() const override { return true; }
};

inline constexpr int32_t kNumUITemplates = 71;

// FX module types in the order of the FX racks.
enum FXModuleType : int32_t
{
    kFXDistortion = 0,
    kFXFlanger,
    kFXPhaser,
    kFXChorus,
    kFXDelay,
    kFXCompressor,
    kFXReverb,
    kFXEQ,
    kFXFilter,
    kFXHyper,
    kFXBode,
    kFXConv,
    kFXUtils,
    kFXSplit,
    kFXSplit3,
    kFXSplitMS,
    kNumFXModuleTypes
};

// Template t = 0..70, else null.
const UITemplateParams* getUITemplateParams(int32_t t);
// The template of an FX module type, else null.
const UITemplateParams* getFXTemplateParams(int32_t fxType);
// The template number of a UI parameter id whose index exists, else -1.
int32_t uiTemplateIndexFromParamID(ParamID id);
// The names of the 71 templates in template order (the JSON keys of stored template values).
const char* const* uiTemplateNames();

// Creates the parameters of one template (or of one instance of a module template) and adds
// them to the container, which owns them. A null template or container does nothing.
void createTemplateParameters(vst3::ParameterContainer* container, const UITemplateParams* templ,
                              int32_t instance);

// One class per template, named after it; they add nothing to their bases.
#define NORVA_UI_TEMPLATE_CLASS(Name, Base)                                                                  \
    class Name##TemplateParams : public Base                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    };
#define NORVA_UI_TEMPLATE(Name) NORVA_UI_TEMPLATE_CLASS(Name, UITemplateParams)
#define NORVA_MODULE_TEMPLATE(Name) NORVA_UI_TEMPLATE_CLASS(Name, ModuleTemplateParams)
#include "source/Parameters/Definitions/UITemplateList.inc"
#undef NORVA_UI_TEMPLATE
#undef NORVA_MODULE_TEMPLATE
#undef NORVA_UI_TEMPLATE_CLASS
