/*
 * Keeps one LFO's settings and its edited curve and path, and hands the shape to the audio thread.
 * The constructor, resetShape and fromJson change curve and path first and then call
 * syncPlaybackCurve, which fills a slot of the triple buffer with a searchable copy and publishes
 * it; playback() sees an edit only after that call. resetShape and fromJson also raise both
 * changed flags for the editor. nextRandom works on generator state apart from the shape, and
 * createParams is static: it registers the parameters whose numbers the enum fixes.
 */
#include "source/DSP/Modulation/LFOState.h"

#include "sdk/vst3/parameter.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/ModulationParameters.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/TempoSyncParameters.h"

#include <algorithm>
#include <exception>
#include <random>

#include <nlohmann/json.hpp>

namespace {

// These numbers index param() and the rows of lfoParamSpecs() and go into the parameter IDs
// through makeParamID. An entry inserted in the middle would shift the ID of each one after it.
enum : int32_t
{
    kParamRate = 0,
    kParamSmooth,
    kParamRise,
    kParamDelay,
    kParamPhase,
    kParamMode,
    kParamBeatSync,
    kParamAnchored,
    kParamDotted,
    kParamTriplets,
    kParamGridX,
    kParamGridY,
    kParamMono,
    kParamType,
    kParamDirection,
    kParamTimingScale,
    kParamTimingScaleSnap,
    kParamRate10x,
    kParamSwing,
    kParamDefaultMode,
    kParamPhaseSnap,
};

constexpr int32_t kHiddenReadOnly = vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsHidden;
// Instance 0 gets unit 12 and instance 9 gets unit 21.
constexpr int32_t kFirstLFOUnit = 12;

int32_t roundedPlain(const ModuleParam& p, int32_t highest)
{
    // Rounds to the nearest integer and then clamps, so 1.4 gives 1, 1.6 gives 2, and with highest
    // = 2 a plain value of 7 gives 2.
    return std::clamp(static_cast<int32_t>(p.plain + 0.5), 0, highest);
}

}  // namespace

std::string lfoParamTitle(int32_t instance, std::string_view name)
{
    return "LFO " + std::to_string(instance + 1) + " " + std::string(name);
}

LFOState::LFOState(int32_t instance)
    : VellModule(lfoParamSpecs().data(), &LFOParamNames, static_cast<int32_t>(lfoParamSpecs().size()), "LFO",
                 instance)
{
    // A new LFOPathData has its point at the origin; reset() moves it to the middle. The sync then
    // publishes a complete shape before any state is loaded.
    path.reset();
    syncPlaybackCurve();
}

void LFOState::resetShape()
{
    curve.resetToTriangle(false);
    // The fresh object closes the path again, since reset() alone keeps isOpen.
    path = LFOPathData();
    path.reset();
    markShapeChanged(0);
    markShapeChanged(1);
    syncPlaybackCurve();
}

void LFOState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    nlohmann::json& node =
        parent[omitIndex ? std::string(typeName) : typeName + std::to_string(instanceIndex)];
    // The default triangle is written as {}, so the key is there for each LFO.
    curveToJson(curve, node["curveData"], false);
    path.toJson(node["pathData"]);
}

bool LFOState::fromJson(const nlohmann::json& parent)
{
    if (!VellModule::fromJson(parent))
        return false;
    // Types 0 and 1 go with mode 1 and types 2 to 4 with mode 0. Type 0 with mode 2 therefore
    // clears the switch, type 3 with mode 0 leaves it. This runs before the owner test, so it also
    // applies to a module whose shape is not read.
    const int32_t type = roundedPlain(param(kParamType), 4);
    const int32_t mode = roundedPlain(param(kParamMode), 2);
    if ((type <= 1 && mode != 1) || (type >= 2 && mode != 0))
        setParamNormalized(kParamDefaultMode, 0.0, 0);
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return false;
    if (owner != 0)
        return true;
    // Both shapes are read into copies and taken over together, so a good curve followed by a path
    // that throws changes neither.
    LFOCurveData readCurve = curve;
    LFOPathData readPath = path;
    try {
        // Without "curveData" the curve's keys are looked for directly in the module's object.
        const auto curveData = node.find("curveData");
        curveFromJson(readCurve, curveData != node.end() ? *curveData : node, false, false);
        if (const auto pathData = node.find("pathData"); pathData != node.end())
            readPath.fromJson(*pathData);
        else
            readPath.reset();
    } catch (const std::exception&) {
        return false;
    }
    curve = readCurve;
    path = readPath;
    // Both shapes may differ from the ones the editor shows.
    markShapeChanged(0);
    markShapeChanged(1);
    syncPlaybackCurve();
    return true;
}

void LFOState::syncPlaybackCurve()
{
    // The slot may hold an older shape, so each field that is read must be written again. Entries
    // past lastPoint keep old contents and must not be read.
    LFOPlaybackShape& shape = playback_.writeSlot();
    LFOPlaybackCurve& c = shape.curve;
    // numPoints is the index of the last point, and that point is not copied: the closing point
    // takes its place. With numPoints = 2, points 0 and 1 are copied and index 2 becomes the
    // closing point.
    const int32_t last = std::clamp(curve.numPoints, 0, kMaxCurvePoints - 1);
    double x = 0.0;
    for (int32_t i = 0; i < last; ++i) {
        // Positions stay within 0..1 and never fall, so that a segment can be searched.
        x = std::clamp(curve.xVals[i], x, 1.0);
        // Positions 0.1, 0.6, 0.4 become 0, 0.6, 0.6.
        c.x[i] = i == 0 ? 0.0 : x;
        c.y[i] = curve.yVals[i];
        c.bend[i] = curve.curveVals[i];
    }
    // A single point copied nothing in the loop. It becomes a flat line from x = 0 to 1 at its own
    // height.
    if (last == 0) {
        c.x[0] = 0.0;
        c.y[0] = curve.yVals[0];
        c.bend[0] = 0.5;
    }
    const int32_t closing = std::max(last, 1);
    c.x[closing] = 1.0;
    c.y[closing] = curve.yVals[0];
    c.bend[closing] = 0.5;
    c.lastPoint = closing;
    shape.path = path;
    shape.path.clampPointCount();
    // The index must lie below the last point, so 480 and 481 give no loopback. The position comes
    // from the copy, so that it matches the segments after clamping.
    shape.hasLoopback = curve.loopbackPointNum >= 0 && curve.loopbackPointNum < curve.numPoints;
    shape.loopbackX = shape.hasLoopback ? c.x[curve.loopbackPointNum] : 1.0;
    playback_.publish();
}

uint32_t LFOState::nextRandom()
{
    // An attached generator replaces the module's own sequence and leaves randomState alone.
    // Otherwise a linear congruential step modulo 2^64 runs; its upper half is used because the
    // low bits of such a generator repeat after short periods.
    if (randomGenerator != nullptr)
        return static_cast<uint32_t>((*randomGenerator)() >> 32);
    randomState = randomState * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(randomState >> 32);
}

void LFOState::createParams(int32_t instance, vst3::ParameterContainer* hostParams,
                            vst3::ParameterContainer* privateParams)
{
    if (instance < 0 || instance >= 10 || hostParams == nullptr || privateParams == nullptr)
        return;
    const auto& rows = lfoParamSpecs();
    const vst3::UnitID unit = kFirstLFOUnit + instance;
    auto id = [&](int32_t index) { return makeParamID("LFO", instance, index); };
    auto title = [&](std::string_view name) { return lfoParamTitle(instance, name); };
    auto addPrivate = [&](NorvaParameter* p) {
        privateParams->addParameter(p);
        return p;
    };
    auto privateSwitch = [&](std::string_view name, int32_t index) {
        return addPrivate(new NorvaParameter(title(name), id(index), rows[static_cast<size_t>(index)], {},
                                             unit, kHiddenReadOnly));
    };
    auto privateList = [&](std::string_view name, int32_t index, std::vector<std::string> items) {
        auto* list = new ListParameter(title(name), id(index), rows[static_cast<size_t>(index)], {}, unit,
                                       kHiddenReadOnly | vst3::ParameterInfo::kIsList);
        list->setItems(items);
        list->resetToDefault();
        return addPrivate(list);
    };
    auto grid = [&](std::string_view name, int32_t index) {
        auto* p = new ScaledParameter(title(name), id(index), rows[static_cast<size_t>(index)], {}, unit,
                                      kHiddenReadOnly);
        p->setMin(0.0);
        p->setMax(32.0);
        p->setCurve(1.0);
        p->setPrecision(0);
        p->setDisplayDigits(2);
        return addPrivate(p);
    };

    // The order of the items is the order of the values: fromJson relies on modes 0 to 2 here and
    // types 0 to 4 below.
    privateList("Mode", kParamMode, {"Free", "Retrig", "Envelope"});
    vst3::Parameter* sync = privateSwitch("BPM", kParamBeatSync);
    privateSwitch("Anchored", kParamAnchored);
    vst3::Parameter* dotted = privateSwitch("Dotted", kParamDotted);
    vst3::Parameter* triplets = privateSwitch("Triplets", kParamTriplets);
    vst3::Parameter* gridX = grid("Horizontal Grid", kParamGridX);
    grid("Vertical Grid", kParamGridY);
    privateSwitch("Mono", kParamMono);
    privateList("Type", kParamType, {"Normal", "Path", "Chaos: Lorenz", "Chaos: Rossler", "S&H"});

    // Rate, Rise and Delay take these switches when they are constructed, and Phase takes the
    // horizontal grid, so those parameters are made first. The 10x and snap switches are attached
    // through setters and can follow later.
    const SyncSwitches switches{sync, dotted, triplets};
    auto* rate = new LFORateParameter(title("Rate"), id(kParamRate), rows[kParamRate], switches, unit);
    // The preference is read while the parameter is created; a later change does not reach this
    // parameter from here.
    if (Prefs::instance().getBool(Prefs::Bool::DisplayHigherValuePrecision)) {
        rate->setPrecision(4);
        rate->setDisplayDigits(0);
    } else {
        rate->setPrecision(3);
        rate->setDisplayDigits(3);
    }
    hostParams->addParameter(rate);
    auto* smooth = new ScaledParameter(title("Smooth"), id(kParamSmooth), rows[kParamSmooth], {}, unit);
    smooth->setPrecision(1);
    smooth->setDisplayDigits(2);
    hostParams->addParameter(smooth);
    hostParams->addParameter(
        new LFOTimeParameter(title("Rise"), id(kParamRise), rows[kParamRise], switches, unit));
    hostParams->addParameter(
        new LFOTimeParameter(title("Delay"), id(kParamDelay), rows[kParamDelay], switches, unit));
    auto* phase = new LFOPhaseParameter(title("Phase"), id(kParamPhase), rows[kParamPhase], unit);
    phase->setGrid(gridX);
    hostParams->addParameter(phase);

    privateList("Direction", kParamDirection, {"Forward", "Reverse", "Ping Pong"});
    rate->setTimesTenSwitch(privateSwitch("Rate 10x", kParamRate10x));
    privateSwitch("Swing", kParamSwing);
    privateSwitch("", kParamDefaultMode);
    phase->setSnapSwitch(privateSwitch("Phase Snap", kParamPhaseSnap));
}
