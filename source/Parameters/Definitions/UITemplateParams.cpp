/*
 * Describes the parameters of the editor templates and converts between parameter ids and
 * template, instance and index. Two rule lists, written with parameter names, are resolved into
 * one record per parameter when the template table is first needed; the table is then shared by
 * all threads until the module's last exit. Each template owns a fixed block of ids, which module
 * templates divide among instances, so lookups are arithmetic and not searches.
 * createTemplateParameters walks one template's records and adds a matching parameter object for
 * each valid id.
 */
#include "source/Parameters/Definitions/UITemplateParams.h"

#include "sdk/vst3/moduleinit.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Core/State/ReflectiveEnum.h"
#include "source/Core/State/UIParamSets.h"
#include "source/Parameters/GainParameter.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ScaledParameter.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// Ids are formed as idBase + instance x 1000 + index in module templates, so a block holds 1000
// instances of up to 1000 parameters before it would run into the next template's block.
constexpr ParamID kTemplateBlockSize = 1000000u;
constexpr ParamID kInstanceStride = 1000u;

// A three-position switch: down, rest, up.
constexpr TemplateParamSpec kRocker{0.5, -1.0, 1.0, 1.0, 2, 1, 0};
// A switch kept with the preset and the controller state.
constexpr TemplateParamSpec kStoredSwitch{0.0, 0.0, 1.0, 1.0, 1, 0, 1};
constexpr TemplateParamSpec kContinuous{0.0, 0.0, 1.0, 1.0, 0, 0, 0};

// A choice of n + 1 positions 0..n.
constexpr TemplateParamSpec choice(int32_t n, double defaultNormalized = 0.0)
{
    // The plain value is the position itself: choice(32, 0.09375) starts at 0.09375 x 32 = 3.
    // Mapping 1 makes makeTemplateParameter build a ScaledParameter even for choice(1), whose
    // range is 0..1.
    return {defaultNormalized, 0.0, static_cast<double>(n), 1.0, n, 1, 0};
}

// One range rule: the record of the named parameters of the named templates. Names are
// separated by ','; "A..B" names every parameter from A to B in list order.
struct RecordRule
{
    const char* templates;
    const char* params;
    // Replaces the whole record, default, steps and flags included; nothing is merged from an
    // earlier rule.
    TemplateParamSpec record;
};

const char* const kFXModuleTemplates = "FXBode,FXChorus,FXCompressor,FXConv,FXDelay,FXDistortion,FXEQ,"
                                       "FXFilter,FXFlanger,FXHyper,FXPhaser,FXReverb,"
                                       "FXSplit,FXSplit3,FXSplitMS,FXUtils";

// Continuous parameters (menus, meters, scroll and drag positions); every other record
// starts as a 0..1 switch.
const RecordRule kContinuousRules[] = {
    {"Arp,ClipPlayer",
     "kUIParamClipLength,kUIParamPianoRollScroll,kUIParamAutomationLaneMenu,kUIParamAutomationLaneHeight,"
     "kUIParamClipMenu,kUIParamBankMenu",
     kContinuous},
    {"CurveEditor", "kUIParamShapeMenu,kUIParamContextMenu", kContinuous},
    {kFXModuleTemplates, "kUIParamFXPresetMenu", kContinuous},
    {"FXConv", "kUIParamImpulseMenu", kContinuous},
    {"FXDelay,FXDistortion", "kUIParamFilterGraph", kContinuous},
    {"GlobalPage",
     "kUIParamTuningFileName,kUIParamTuningMenu,kUIParamUnisonDualDrag1..kUIParamUnisonDualDrag5,"
     "kUIParamBuildString,kUIParamDateString,kUIParamLockPoly",
     kContinuous},
    {"GranularOsc,MultiSampleOsc,SampleOsc,WTOsc", "kUIParamTableMenu", kContinuous},
    {"SpectralOsc", "kUIParamTableMenu,kUIParamFilterTableMenu", kContinuous},
    {"OscPage", "kUIParamNoiseMenu", kContinuous},
    {"VoicePanel", "kUIParamStyleMenu", kContinuous},
    {"MatrixPage", "kUIParamMatrixOptionsMenu", kContinuous},
    {"MainUI",
     "kUIParamPresetMenu,kUIParamPresetOptionsMenu,kUIParamWindowZoomSizeMenu,"
     "kUIParamsVULeft..kUIParamsVUDirectRight",
     kContinuous},
    {"ModSlot", "kUIParamMainSourceMenu..kUIParamReset", kContinuous},
    {"ModSources", "kUIParamEnvZoom,kUIParamLFOShapeMenu,kUIParamLFOContextMenu", kContinuous},
    {"PresetBrowser", "kUIParamPresetBrowserMenu,kUIParamCategoryMenu..kUIParamInspectorDate", kContinuous},
    {"NorvaGUI", "kUIParamResize,kUIParamDragResizeTag,kUIParamDialogNotifier,kUIParamContextMenu",
     kContinuous},
    {"WTEditor",
     "kUIParamTableSelect,kUIParamNudgeBothZooms,kUIParamWTThumbs,kUIParamRecalcWTThumbs,"
     "kUIParamActionMenu..kUIParamActionMenuLast",
     kContinuous},
    {"PZEditor", "kUIParamGain", kContinuous},
};

// Records with their own range, steps, default or storage; applied after the rules above.
const RecordRule kRecordRules[] = {
    {"Arp,ClipPlayer", "kUIParamGridDivision", choice(32, 0.09375)},
    {"Arp,ClipPlayer", "kUIParamPianoRollNoteFold", choice(2)},
    {"Arp", "kUIParamAutomationLaneHeight", {0.338762, 0.0, 1.0, 1.0, 0, 0, 0}},
    {"ClipPlayer", "kUIParamAutomationLaneHeight", {0.213992, 0.0, 1.0, 1.0, 0, 0, 0}},
    {"Arp",
     "kUIParamClipRockerSwitch,kUIParamBankRockerSwitch,kUIParamArpShapeRockerSwitch,"
     "kUIParamTransposeShapeRockerSwitch",
     kRocker},
    {"ClipPlayer", "kUIParamClipRockerSwitch,kUIParamBankRockerSwitch", kRocker},
    {"ClipPlayer", "kUIParamSelectedClip", {0.0, 0.0, 11.0, 1.0, 11, 1, 1}},
    {"ClipPlayer", "kUIParamPianoRollNotePreview", {1.0, 0.0, 1.0, 1.0, 1, 0, 3}},
    {"ClipPlayer", "kUIParamPreviewClip", {0.0, -1.0, 11.0, 1.0, 12, 1, 1}},
    {"ClipPlayer", "kUIParamFocusMacro", {0.0, 0.0, 8.0, 1.0, 9, 1, 0}},
    {"CurveEditor", "kUIParamGrid", choice(16, 0.5)},
    {"Filter", "kUIParamSelectedFilter", choice(1)},
    {"Filter,FXFilter", "kUIParamRockerSwitch", kRocker},
    {"Filter,FXFilter", "kUIParamFilterViewMode", choice(2)},
    {"Filter,FXBode,FXChorus,FXCompressor,FXConv,FXDelay,FXDistortion,FXFilter,FXFlanger,FXPhaser,FXReverb,"
     "FXUtils",
     "kUIParamMixOrGain", kStoredSwitch},
    {"FXHyper", "kUIParamMixOrGainHyper,kUIParamMixOrGainDimE", kStoredSwitch},
    {"FXConv", "kUIParamImpulseRockerSwitch", kRocker},
    {"FXDelay,FXDistortion,FXReverb", "kUIParamRockerSwitch", kRocker},
    {"FXPage", "kUIParamSelectedBus", choice(2)},
    {"FXSplit,FXSplitMS", "kUIParamSelectedBand", choice(1)},
    {"FXSplit3", "kUIParamSelectedBand", choice(2)},
    {"GranularOsc,MultiSampleOsc,SampleOsc,SpectralOsc,WTOsc", "kUIParamTableRockerSwitch", kRocker},
    {"GranularOsc", "kUIParamWindowShapeRocker", kRocker},
    {"GranularOsc,SpectralOsc", "kUIParamDisplayXYInput", kStoredSwitch},
    {"Keyboard", "kUIParamScaleMenuMouseWheel", kRocker},
    {"MainUI", "kUIParamPresetRockerSwitch", kRocker},
    {"MainUI", "kUIParamMainArea", choice(3)},
    {"MainUI", "kUIParamRoutingPopover", choice(7)},
    {"ModSources", "kUIParamSelectedEnv", choice(3)},
    {"ModSources", "kUIParamSelectedLFO", choice(9)},
    {"ModSources", "kUIParamSelectedScalarCurve", choice(1)},
    {"ModSources", "kUIParamSelectedModSource", choice(59)},
    {"ModSources", "kUIParamEnvZoom", {0.689, 0.0, 1.0, 1.0, 0, 0, 0}},
    {"ModSources", "kUIParamLFOLeftClickTool,kUIParamSNHZoom", choice(3)},
    {"ModSources", "kUIParamSelectedLFOType", choice(4)},
    {"ModSources", "kUIParamLFOShapeRockerSwitch", kRocker},
    {"MultiSampleOsc", "kUIParamMultiSampleOverviewMouseTag", kStoredSwitch},
    {"Osc", "kUIParamShowMarkerAnimations,kUIParamZoomToStartEnd,kUIParamAutoSyncSlicing", kStoredSwitch},
    {"Osc", "kUIParamIndicatorSnap", choice(4)},
    {"OscPage", "kUIParamNoiseRockerSwitch", kRocker},
    {"PresetBrowser", "kUIParamRatingFilterMenu", choice(6)},
    {"PZEditor", "kUIParamABCD", choice(3)},
    {"PZEditor", "kUIParamGain", {0.5, 0.0, 1.0, 1.0, 0, 1, 0}},
    {"NorvaGUI", "kUIParamPage", choice(3)},
    {"NorvaGUI", "kUIParamResize", {1.0, 0.5, 4.0, 1.0, 0, 1, 0}},
    {"NorvaGUI", "kUIParamShowKeyboard", {1.0, 0.0, 1.0, 1.0, 1, 0, 1}},
    {"NorvaGUI", "kUIParamShowMidiOut", kStoredSwitch},
    {"NorvaGUI", "kUIParamMidiOutputDisplayScrollSpeed", choice(2, 0.5)},
    {"SpectralOsc", "kUIParamShowWaveformDisplay", kStoredSwitch},
    {"Splash", "kUIParamSplashButton,kUIParamSplashButton2", choice(128)},
    {"SynthUI", "kUIParamSynthUIUpperPage", choice(6)},
    {"SynthUI", "kUIParamSynthUILowerPage", choice(1)},
    {"VoicePanel", "kUIParamSelectedModulator", choice(5)},
    {"WTEditor", "kUIParamFFTZoomWidth", {0.375, 1.0, 8.0, 1.0, 7, 1, 0}},
    {"WTEditor", "kUIParamShapeDrawSel", choice(11)},
    {"WTEditor", "kUIParamGridSizeX,kUIParamGridSizeY", choice(64, 0.125)},
    {"WTEditor", "kUIParamNudgeTime,kUIParamNudgeAmp,kUIParamIncOrDecTables", kRocker},
    {"WTEditor", "kUIParamWTThumbs,kUIParamRecalcWTThumbs", {0.0, 0.0, 10004.0, 1.0, 0, 1, 0}},
    {"WTEditor", "kUIParamWaveToFFT", {1.0, 0.0, 1.0, 1.0, 1, 0, 0}},
    {"WTEditor", "kUIParamFocusOsc", choice(2)},
    {"WTOsc", "kUIParamWTOverviewMouseTag", kStoredSwitch},
    {"WTOsc", "kUIParamTablePos", {0.0, 1.0, 256.0, 1.0, 0, 1, 0}},
};

// Calls f for each item of a ','-separated list.
template <typename F>
void forEachItem(std::string_view list, F&& f)
{
    // An empty list makes no calls. For A,B the loop passes A, drops it with its comma, passes B
    // and stops. Spaces are not trimmed, so one after a comma would become part of the name.
    while (!list.empty()) {
        const size_t comma = list.find(',');
        f(list.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
}

int32_t indexOfName(const ReflectiveEnum& names, std::string_view name)
{
    const auto& params = names.params();
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

bool listsTemplate(std::string_view templates, std::string_view name)
{
    // Whole items are compared, so Filter does not match FXFilter, nor FXSplit match FXSplit3.
    bool found = false;
    forEachItem(templates, [&](std::string_view item) { found = found || item == name; });
    return found;
}

void applyRule(const RecordRule& rule, std::string_view templateName, const ReflectiveEnum& names,
               std::vector<TemplateParamSpec>& specs)
{
    if (!listsTemplate(rule.templates, templateName))
        return;
    forEachItem(rule.params, [&](std::string_view item) {
        const size_t dots = item.find("..");
        // Without dots the whole item is looked up and last equals first. A range follows
        // positions in the name list, so a name inserted between its ends is covered too.
        const int32_t first = indexOfName(names, item.substr(0, dots));
        const int32_t last =
            dots == std::string_view::npos ? first : indexOfName(names, item.substr(dots + 2));
        // A name the template lacks, or a range that ends before it starts, is skipped silently.
        // The return leaves just the lambda, so the rule's other items still apply.
        if (first < 0 || last < first)
            return;
        for (int32_t k = first; k <= last; ++k)
            specs[static_cast<size_t>(k)] = rule.record;
    });
}

std::vector<TemplateParamSpec> buildRecords(std::string_view templateName, const ReflectiveEnum& names)
{
    std::vector<TemplateParamSpec> specs(static_cast<size_t>(names.paramCount()), TemplateParamSpec{});
    for (const RecordRule& rule : kContinuousRules)
        applyRule(rule, templateName, names, specs);
    // Must run second, because later records overwrite earlier ones: the Arp lane height is first
    // made continuous and then gets its default of 0.338762, which the other order would lose.
    for (const RecordRule& rule : kRecordRules)
        applyRule(rule, templateName, names, specs);
    return specs;
}

template <typename T>
std::unique_ptr<UITemplateParams> makeTemplate(int32_t number)
{
    // number must have a parameter set, since the result is used without a null check. The set's
    // name decides which rules apply.
    const UIParamSet* set = uiParamSet(number);
    return std::make_unique<T>(number, set->name, set->paramNames, buildRecords(set->name, *set->paramNames));
}

using TemplateTable = std::array<std::unique_ptr<UITemplateParams>, kNumUITemplates>;

TemplateTable* buildTemplates()
{
    auto* t = new TemplateTable;
    // n counts the entries of the include list, so an entry's place there is its template number
    // and fixes its id block. Moving an entry changes ids and the numbers kFXTemplateNumbers must
    // hold.
    int32_t n = 0;
#define NORVA_UI_TEMPLATE(Name) (*t)[static_cast<size_t>(n)] = makeTemplate<Name##TemplateParams>(n), ++n;
// Module entries draw their number from the same counter, so both kinds form one sequence.
#define NORVA_MODULE_TEMPLATE(Name) NORVA_UI_TEMPLATE(Name)
#include "source/Parameters/Definitions/UITemplateList.inc"
#undef NORVA_UI_TEMPLATE
#undef NORVA_MODULE_TEMPLATE
    return t;
}

// Null before first use and again after the table is freed. Building and freeing take the mutex;
// reading a finished table does not.
std::atomic<TemplateTable*> gTemplates{nullptr};
std::mutex gTemplatesMutex;

// Built on first use from any thread and kept while the module is entered, so parameters
// released during the module's own teardown still reach their template. The module's last exit
// frees the table (its host has released every parameter by then); a later entry builds it again.
constexpr vst3::uint32 kFreeTemplatesOrder = 2147483000;
vst3::ModuleTerminator gFreeTemplates(
    [] {
        std::lock_guard<std::mutex> lock(gTemplatesMutex);
        // Exchanging in null lets a later templates() call build afresh. If the table was never
        // built, this deletes null, which does nothing.
        delete gTemplates.exchange(nullptr, std::memory_order_acq_rel);
    },
    kFreeTemplatesOrder);

const TemplateTable& templates()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished records without locking.
    if (const TemplateTable* table = gTemplates.load(std::memory_order_acquire))
        return *table;
    std::lock_guard<std::mutex> lock(gTemplatesMutex);
    // Checked again because another thread may have built the table while this one waited; without
    // the check a second table would replace the first. Relaxed order is enough here, as the mutex
    // already orders the two threads.
    if (!gTemplates.load(std::memory_order_relaxed))
        gTemplates.store(buildTemplates(), std::memory_order_release);
    return *gTemplates.load(std::memory_order_acquire);
}

// Indexed by effect type, with template numbers as values: type 0 leads to template 16. The
// numbers are places in the include list and must follow it.
constexpr int32_t kFXTemplateNumbers[kNumFXModuleTypes] = {
    16,  // FXDistortion
    19,  // FXFlanger
    22,  // FXPhaser
    12,  // FXChorus
    15,  // FXDelay
    13,  // FXCompressor
    23,  // FXReverb
    17,  // FXEQ
    18,  // FXFilter
    20,  // FXHyper
    11,  // FXBode
    14,  // FXConv
    29,  // FXUtils
    26,  // FXSplit
    27,  // FXSplit3
    28,  // FXSplitMS
};

}  // namespace

// Template 16, for example, starts 16 million ids above kUITemplateParamBase. The name list is
// held by pointer and must outlive this object, while the records are moved in.
UITemplateParams::UITemplateParams(int32_t number, const char* templateName, const ReflectiveEnum* names,
                                   std::vector<TemplateParamSpec> records)
    : idBase(kUITemplateParamBase + static_cast<ParamID>(number) * kTemplateBlockSize), name(templateName),
      paramNames(names), specs(std::move(records))
{}

const char* UITemplateParams::paramName(int32_t index) const
{
    return paramNames ? paramNames->paramNameAt(index) : nullptr;
}

int32_t UITemplateParams::indexOfParamID(ParamID id) const
{
    const ParamID offset = id - idBase;  // ids below the block wrap to large numbers
    // One unsigned comparison tests both ends: idBase - 1 wraps to the largest ParamID and fails
    // just like an id past the last parameter.
    return offset < static_cast<ParamID>(paramCount()) ? static_cast<int32_t>(offset) : -1;
}

int32_t UITemplateParams::offsetIndexOfParamID(ParamID id) const
{
    return indexOfParamID(id);
}

// A plain template has a single set of parameters, so the instance is ignored.
ParamID UITemplateParams::paramIDOfIndex(int32_t index, int32_t) const
{
    return index >= 0 && index < paramCount() ? idBase + static_cast<ParamID>(index) : kNoParamID;
}

int32_t UITemplateParams::instanceOfParamID(ParamID) const
{
    return 0;
}

int32_t ModuleTemplateParams::indexOfParamID(ParamID id) const
{
    // The block is checked first because the remainder below would fold an id from another block
    // into a valid-looking index.
    if (id < idBase || id - idBase >= kTemplateBlockSize)
        return -1;
    // Offset 2005 is instance 2, index 5. A remainder past the last parameter falls in the unused
    // part of an instance's thousand and gives -1.
    const ParamID index = (id - idBase) % kInstanceStride;
    return index < static_cast<ParamID>(paramCount()) ? static_cast<int32_t>(index) : -1;
}

int32_t ModuleTemplateParams::offsetIndexOfParamID(ParamID id) const
{
    const int32_t index = indexOfParamID(id);
    // Adds 1000 whatever the instance: index 5 becomes 1005 for instance 0 and instance 2 alike.
    return index < 0 ? -1 : index + static_cast<int32_t>(kInstanceStride);
}

ParamID ModuleTemplateParams::paramIDOfIndex(int32_t index, int32_t instance) const
{
    // Instances stop at 999 because instance 1000 would start exactly on the next template's
    // block.
    if (index < 0 || index >= paramCount() || instance < 0 ||
        instance >= static_cast<int32_t>(kInstanceStride))
        return kNoParamID;
    return idBase + static_cast<ParamID>(instance) * kInstanceStride + static_cast<ParamID>(index);
}

int32_t ModuleTemplateParams::instanceOfParamID(ParamID id) const
{
    // Makes no range check, so the id must already be known to lie in this block; a lower one
    // wraps and gives a meaningless number.
    return static_cast<int32_t>((id - idBase) / kInstanceStride);
}

const UITemplateParams* getUITemplateParams(int32_t t)
{
    if (t < 0 || t >= kNumUITemplates)
        return nullptr;
    // The first call builds the whole table. The table owns the object, so callers must not delete
    // it or keep the pointer past the module's last exit.
    return templates()[static_cast<size_t>(t)].get();
}

const UITemplateParams* getFXTemplateParams(int32_t fxType)
{
    if (fxType < 0 || fxType >= kNumFXModuleTypes)
        return nullptr;
    return getUITemplateParams(kFXTemplateNumbers[fxType]);
}

int32_t uiTemplateIndexFromParamID(ParamID id)
{
    if (id < kUITemplateParamBase || id > 499999999u)
        return -1;
    // An id 16002003 above the base gives template 16. If that is a module template, its own check
    // then reduces 2003 to index 3. A number past the last template yields null below, and so -1.
    const auto t = static_cast<int32_t>((id - kUITemplateParamBase) / kTemplateBlockSize);
    const UITemplateParams* templ = getUITemplateParams(t);
    return templ && templ->indexOfParamID(id) != -1 ? t : -1;
}

const char* const* uiTemplateNames()
{
    // Reads the parameter sets directly instead of templates(), so it neither builds the template
    // table nor is affected when that is freed.
    static const std::array<const char*, kNumUITemplates> names = [] {
        std::array<const char*, kNumUITemplates> list{};
        for (int32_t t = 0; t < kNumUITemplates; ++t)
            list[static_cast<size_t>(t)] = uiParamSet(t)->name;
        return list;
    }();
    return names.data();
}

namespace {

// The special case below goes by position and not by name, so this number must follow any
// reordering of the PZEditor parameters.
constexpr int32_t kPZEditorGainIndex = 2;

NorvaParameter* makeTemplateParameter(const UITemplateParams& templ, int32_t index, const std::string& title,
                                      ParamID id)
{
    const TemplateParamSpec& record = templ.spec(index);
    if (std::string_view(templ.name) == "PZEditor" && index == kPZEditorGainIndex) {
        // Stands in for the record from the rules. Both defaults are set by hand because specRow,
        // which would derive the plain one, is not used.
        ModuleParamSpec gainRange;
        gainRange.defaultNormalized = 0.5;
        gainRange.defaultPlain = 0.5;
        gainRange.steps = 0;
        return new GainParameter(title, id, gainRange, -std::numeric_limits<double>::infinity(), 6.0, 1.0,
                                 false, 0, vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsHidden);
    }
    // kContinuous and kStoredSwitch keep the range 0..1 with mapping 0 and become a
    // NorvaParameter; a rocker, with its -1..1 range, becomes a ScaledParameter.
    if (record.minValue != 0.0 || record.maxValue != 1.0 || record.curve != 1.0 || record.mapping == 1)
        return new ScaledParameter(title, id, record);
    return new NorvaParameter(title, id, record);
}

}  // namespace

void createTemplateParameters(vst3::ParameterContainer* container, const UITemplateParams* templ,
                              int32_t instance)
{
    if (!container || !templ)
        return;
    for (int32_t k = 0; k < templ->paramCount(); ++k) {
        std::string title = templ->paramName(k);
        // Instance 3 of a module template gets titles ending in 3 and ids 3000 above those of
        // instance 0. For a plain template the instance changes neither.
        if (instance >= 0 && templ->isModuleTemplate())
            title += std::to_string(instance);
        const ParamID id = templ->paramIDOfIndex(k, instance);
        // With a negative instance a module template yields no valid id at all, so the call adds
        // nothing.
        if (id == kNoParamID)
            continue;
        container->addParameter(makeTemplateParameter(*templ, k, title, id));
    }
}
