/*
 * Connects the views of the page to the parameters and the loaded instrument of one oscillator
 * slot. verifyView picks up the views as the template creates them, and animate then polls the
 * state for loading progress, the played region and the playhead. Edits leave through
 * valueChanged, framed by controlBeginEdit and controlEndEdit, and changes come back through
 * onParameterChanged, which redraws the envelope. notify marks the shown zone and the regions as
 * stale, so that the next animate fetches them again. The state and the views may be null, so code
 * that uses them tests them first; showZone relies on animate for that.
 */
#include "source/GUI/Osc/MultiSampleOscController.h"

#include "sdk/gui/views/CViewContainer.h"
#include "sdk/vst3/stringconvert.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/GUI/Osc/MultiSampleMappingDisplay.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/EnvelopeDisplay.h"
#include "source/GUI/Views/FileDropTarget.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/SampleDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Modules/Samples/FactoryContent.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vgui;

namespace multisample_page {

constexpr int32_t kLastMultiSampleSlot = 2;
// 67,108,864 bytes, which is 8,388,608 stereo frames of 4-byte samples.
constexpr uint64_t kMaxEmbedBytes = uint64_t(64) << 20;
// One beat in seconds at the tempo, divided by 256 (0.234375 = 60 / 256).
constexpr double kGridUnit = 0.234375;

// The frames a waveform of a zone reads, owned together.
struct ZoneAudio
{
    std::vector<float> left;
    std::vector<float> right;
};

}  // namespace multisample_page

namespace mp = multisample_page;

MultiSampleOscController::MultiSampleOscController(IController* parent, INorvaController* controller,
                                                   int32_t slot, const UIDescription* description,
                                                   IRunLoopService* runLoop)
    : WarpOscController(parent, controller, kOsc_MultiSample, "MultiSampleOsc", slot, description, runLoop),
      runLoop_(runLoop)
{
    // Without shared data, or for a slot outside 0 to 2, state_ stays null and the page behaves as
    // if no instrument were loaded.
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (shared && slot >= 0 && slot <= mp::kLastMultiSampleSlot)
        if (const OscState* osc = shared->oscStates[size_t(slot)])
            state_ = osc->multiSample();
    // The delay is not in this list: refreshEnvelope does not read it, so the graph has nothing to
    // update when it changes.
    for (int32_t tag : {kOpenEnvEditTag, kEnvOverrideTag, kEnvAttackTag, kEnvHoldTag, kEnvDecayTag,
                        kEnvSustainTag, kEnvReleaseTag})
        listenForParamChanges(nullptr, uint32_t(tag), false);
    contentMenuTag_ = kTableRockerTag;
}

MultiSampleOscController::~MultiSampleOscController() = default;

// The order of the tags matters: dragEnvelopeHandle moves the first one horizontally, so decay has
// to come before sustain. An unknown handle gives an empty list, and then no edit is opened,
// changed or closed.
std::vector<int32_t> MultiSampleOscController::envelopeNodeTags(int32_t handle)
{
    switch (handle) {
    case 0:
        return {kEnvDelayTag};
    case 1:
        return {kEnvAttackTag};
    case 2:
        return {kEnvHoldTag};
    case 3:
        return {kEnvDecayTag, kEnvSustainTag};
    case 4:
        return {kEnvReleaseTag};
    default:
        return {};
    }
}

// --- Content -------------------------------------------------------------------------------------

bool MultiSampleOscController::isContentEmbeddable() const
{
    return state_ && state_->hasEmbeddableSamples();
}

bool MultiSampleOscController::isContentEmbedded() const
{
    return state_ && state_->embedFlag();
}

void MultiSampleOscController::createContentLabel()
{
    const std::string name = state_ ? state_->displayName() : std::string();
    // A missing name shows as a dash. The second argument is true as soon as one sample of the
    // instrument failed.
    setContentLabel(name.empty() ? "-" : name.c_str(), state_ && state_->failedSamples() != 0);
}

bool MultiSampleOscController::checkContentFiles(bool embed)
{
    // No instrument counts as no files and no bytes.
    if (!state_)
        return true;
    // Sizes and the list of samples are read below, so loading has to be over first; the call can
    // hold up the caller until then.
    state_->waitForLoading();
    const std::shared_ptr<libsfz::Sound>& sound = state_->instrument();
    if (!sound)
        return true;
    uint64_t bytes = 0;
    std::vector<std::string> paths;
    for (const auto& [key, sample] : sound->samples()) {
        // Factory samples count neither towards the size limit nor in the search for missing
        // files.
        if (!sample || isFactoryContentAudioFile(key))
            continue;
        // Frames of both channels times 4 bytes per float, so a stereo sample of 100,000 frames
        // adds 800,000. The walk goes over samples and not regions, so a sample shared by several
        // regions is counted once.
        bytes += uint64_t(sample->left.length(0) + sample->right.length(0)) * 4;
        paths.push_back(key);
    }
    if (embed) {
        // A total of exactly 64 MiB still passes. Beyond it the answer is false even when there is
        // no norva_ to show the alert.
        if (bytes <= mp::kMaxEmbedBytes)
            return true;
        if (norva_)
            norva_->alert("Error", "The %ss are too large to embed. The maximum embeddable size is 64 MB.",
                          "sample");
        return false;
    }
    // Once the embedding is given up the samples have to come from disk again, so a single file
    // that does not open refuses the change.
    for (const std::string& path : paths)
        if (!fileOpensForReading(path)) {
            if (norva_)
                norva_->alert("Error", "Some of the %s files no longer exist.", "sample");
            return false;
        }
    return true;
}

void MultiSampleOscController::onOptionMenuPrePopup(COptionMenu* menu)
{
    // The path is read at each popup, so the menu follows an instrument loaded since the view was
    // made. The base class runs afterwards for this menu as for the others.
    if (menu && menu == contentMenu_)
        onFileMenuPrePopup(state_ ? state_->sfzPath() : std::string());
    WarpOscController::onOptionMenuPrePopup(menu);
}

// --- Views ---------------------------------------------------------------------------------------

CView* MultiSampleOscController::verifyView(CView* view, const UIAttributes& attributes,
                                            const UIDescription* description)
{
    const auto sfzDrops = [this](CView* target) {
        target->setDropTarget(makeOwned<FileDropTarget>(target, this, std::vector<std::string>{"sfz"}));
    };
    if (registerView(view, sampleDisplay_)) {
        sfzDrops(view);
        // A new view holds no waveform yet. Forgetting the zone makes the next showZone copy the
        // audio even if the same zone is still the played one.
        shownZone_ = nullptr;
    }
    if (registerView(view, envelopeDisplay_)) {
        envelopeDisplay_->showCurveHandles = false;
        envelopeDisplay_->fitToWidth = true;
        EnvelopeDisplay::ModRanges shapes{};
        for (size_t i = 0; i < 3; ++i)
            shapes[i] = {0.5, 0.5, 0.5};
        envelopeDisplay_->setNodeValues(shapes);
        // The fresh graph needs the current values now, since onParameterChanged reports later
        // changes only.
        refreshEnvelope();
    }
    if (registerView(view, mappingDisplay_))
        regionsDirty_ = true;
    if (registerView(view, progressBar_))
        progressBar_->setValue(0.f);
    if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view); menu && menu->getTag() == kContentMenuTag) {
        bindContentMenu(menu);
        contentMenuTag_ = kTableRockerTag;
        sfzDrops(view);
        onFileMenuPrePopup(state_ ? state_->sfzPath() : std::string());
        createContentLabel();
    }
    const std::string& label = getViewLabel(attributes);
    if (label == "EnvSettings" && registerView(view, envSettings_)) {
        vst3::Parameter* open = parameterForTag(kOpenEnvEditTag);
        // The starting visibility is set here and onParameterChanged keeps it up to date. Both use
        // the same threshold of 0.5.
        envSettings_->setVisible(open && open->getNormalized() > 0.5);
    }
    if (label == "EnvelopeDisabledBlackout" && registerView(view, envelopeBlackout_))
        envelopeBlackout_->setVisible(getParamPlainValue(kEnvOverrideTag) == 0.);
    return WarpOscController::verifyView(view, attributes, description);
}

// --- Edits ---------------------------------------------------------------------------------------

void MultiSampleOscController::showValueText(int32_t tag)
{
    if (!envelopeDisplay_)
        return;
    const std::string text = getParamTitle(tag) + ": " + getParamValueText(tag) + getParamUnits(tag);
    envelopeDisplay_->infoText = text.substr(0, vst3::utf8CutLength(text, kInfoTextBytes));
    // animate counts this down by one per call.
    envelopeDisplay_->infoCountdown = kInfoTicks;
}

// Turns a drag on the envelope graph into parameter values. Horizontal travel changes the time of
// the handle, and for handle 3 the vertical position also sets the sustain. Handle 0 has a tag but
// passes neither test below, so dragging it changes nothing.
void MultiSampleOscController::dragEnvelopeHandle(EnvelopeDisplay& display)
{
    const int32_t h = display.dragHandle;
    const std::vector<int32_t> tags = envelopeNodeTags(h);
    if (tags.empty())
        return;
    const int32_t k = display.hoverHandle;
    if (k >= 1 && k <= 4 && h >= 1) {
        const double width = display.graphWidth * display.zoom();
        // A quarter of the travel as a fraction of the zoomed graph width; a graph without width
        // yields no movement instead of a division by zero.
        const double moved = width > 0. ? display.dragDeltaX * 0.25 / width : 0.;
        vst3::Parameter* parameter = parameterForTag(tags[0]);
        const double v = parameter ? parameter->getNormalized() : 0.;
        // The travel is added to the cube of the parameter's current value, and the cube root
        // leads back. With v = 0.5 and 40 pixels on a width of 400, moved is 0.025, s is 0.15 and
        // the new value about 0.531. A sum at or below zero becomes 0.
        const double s = v * v * v + moved;
        const double value = s > 0. ? std::cbrt(s) : 0.;
        setParamNormalized(tags[0], std::clamp(value, 0., 1.));
        showValueText(tags[0]);
    }
    if (h == 3) {
        const auto height = float(display.graphHeight > 0. ? display.graphHeight : 1.);
        // The top of the graph is full level: y = 30 on a height of 120 gives 0.75. Points dragged
        // outside the graph are clamped to 0 or 1.
        const float level = 1.f - float(display.dragPoint.y) / height;
        setParamNormalized(kEnvSustainTag, std::clamp(double(level), 0., 1.));
    }
}

void MultiSampleOscController::valueChanged(CControl* control)
{
    if (envelopeDisplay_ && control == envelopeDisplay_) {
        dragEnvelopeHandle(*envelopeDisplay_);
        return;
    }
    if (control && control->getTag() == kOpenEnvEditTag) {
        // The value 1 flips the parameter, and other values are swallowed, so the button's return
        // to 0 does not flip it back.
        if (control->getValue() == 1.f) {
            vst3::Parameter* open = parameterForTag(kOpenEnvEditTag);
            setParamNormalized(kOpenEnvEditTag, 1. - (open ? open->getNormalized() : 0.));
        }
        return;
    }
    if (control && (control == sampleDisplay_ || control == mappingDisplay_)) {
        // The switch deletes the view that was clicked: it happens once the event is done with.
        const double overview = control == mappingDisplay_ ? 1. : 0.;
        // The captured reference keeps the controller alive until the call runs. The lambda
        // carries the target value and not the control, which may be gone by then.
        auto self = vst3::IPtr<MultiSampleOscController>::share(this);
        callLater(
            runLoop_, [self, overview] { self->setParamNormalized(kOverviewTag, overview); }, 0);
    }
    WarpOscController::valueChanged(control);
}

void MultiSampleOscController::controlBeginEdit(CControl* control)
{
    if (envelopeDisplay_ && control == envelopeDisplay_) {
        // Handle 3 opens decay and sustain together. controlEndEdit looks the tags up again from
        // dragHandle, so the handle must not change between the two calls or the begun edits stay
        // open.
        for (int32_t tag : envelopeNodeTags(envelopeDisplay_->dragHandle))
            controller_->beginEdit(getParamIdForTag(tag));
        return;
    }
    WarpOscController::controlBeginEdit(control);
}

void MultiSampleOscController::controlEndEdit(CControl* control)
{
    if (envelopeDisplay_ && control == envelopeDisplay_) {
        for (int32_t tag : envelopeNodeTags(envelopeDisplay_->dragHandle))
            controller_->endEdit(getParamIdForTag(tag));
        return;
    }
    WarpOscController::controlEndEdit(control);
}

// --- Parameters ----------------------------------------------------------------------------------

void MultiSampleOscController::refreshEnvelope()
{
    const auto& specs = multiSampleOscParamSpecs();
    const auto fifth = [this](int32_t tag) {
        vst3::Parameter* parameter = parameterForTag(tag);
        const double x = parameter ? parameter->getNormalized() : 0.;
        return x * x * x * x * x;
    };
    envelopeValues_[1] = specs[size_t(kEnvAttackTag)].maxValue * fifth(kEnvAttackTag);
    envelopeValues_[2] = specs[size_t(kEnvHoldTag)].maxValue * fifth(kEnvHoldTag);
    envelopeValues_[3] = specs[size_t(kEnvDecayTag)].maxValue * fifth(kEnvDecayTag);
    vst3::Parameter* sustain = parameterForTag(kEnvSustainTag);
    envelopeValues_[4] = sustain ? sustain->getNormalized() : 0.;
    envelopeValues_[5] = specs[size_t(kEnvReleaseTag)].maxValue * fifth(kEnvReleaseTag);
    if (!envelopeDisplay_)
        return;
    envelopeDisplay_->updateNodePositions(0, envelopeValues_.data());
    envelopeDisplay_->graphDirty = true;
    envelopeDisplay_->invalid();
}

void MultiSampleOscController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : getParamIdForTag(tag);
    // A tag without a parameter maps to kNoParamID; without the first test two such tags would
    // count as equal.
    const auto is = [this, id](int32_t t) { return id != kNoParamID && id == getParamIdForTag(t); };
    if (is(kOpenEnvEditTag) && envSettings_)
        envSettings_->setVisible(normalized > 0.5);
    if (is(kEnvOverrideTag) && envelopeBlackout_)
        envelopeBlackout_->setVisible(normalized < 0.5);
    for (int32_t t : {kEnvAttackTag, kEnvHoldTag, kEnvDecayTag, kEnvSustainTag, kEnvReleaseTag})
        if (is(t)) {
            refreshEnvelope();
            break;
        }
    WarpOscController::onParameterChanged(tag, normalized, parameter);
}

void MultiSampleOscController::notify(const VstMessage& message)
{
    WarpOscController::notify(message);
    if (!message.isID("MultiSampleOsc"))
        return;
    if (sampleDisplay_)
        sampleDisplay_->clearSampleInfo();
    // With the zone forgotten, the next showZone copies the audio again even if the zone's address
    // has not changed.
    shownZone_ = nullptr;
    regionsDirty_ = true;
    int64_t update = 0;
    // The test is on getInt's result and not on the number it stores.
    if (message.getInt("UpdateMenu", update))
        createContentLabel();
}

// --- Refresh -------------------------------------------------------------------------------------

void MultiSampleOscController::showZone(const libsfz::Sound& sound, const libsfz::Region& zone)
{
    const libsfz::Sample* sample = zone.sample;
    if (!sample || !sample->isLoaded())
        return;
    const int64_t start = std::max<int64_t>(zone.offset, 0);
    // The end is exclusive and held to the frames at hand: offset 1000, end 5000 and a sample of
    // 4000 frames show frames 1000 to 3999.
    const int64_t end = std::min<int64_t>(zone.end, sample->left.length(0));
    // The address alone is not enough, because a new instrument may place a region where an old
    // one was. The serial tells instruments apart, and the edit count catches audio changed within
    // the same one.
    const bool changed =
        &zone != shownZone_ || sound.serial() != shownSerial_ || sound.audioEdits() != shownEdits_;
    if (end <= start) {
        // A zone with nothing between its start and its end shows no waveform and no markers.
        if (changed)
            sampleDisplay_->clearSampleInfo();
        shownZone_ = &zone;
        shownSerial_ = sound.serial();
        shownEdits_ = sound.audioEdits();
        return;
    }
    // Set on each pass, before the early return, as the playhead moves while the zone stays the
    // same. It counts from the start of the shown part, not of the sample.
    sampleDisplay_->setPlayhead(state_->displayedPosition.load(std::memory_order_relaxed) - double(start));
    if (!changed)
        return;
    shownZone_ = &zone;
    shownSerial_ = sound.serial();
    shownEdits_ = sound.audioEdits();
    // The view keeps its own copy: the instrument may be replaced and freed while it is shown.
    auto audio = std::make_shared<mp::ZoneAudio>();
    audio->left.assign(sample->left.data(0) + start, sample->left.data(0) + end);
    if (!sample->right.empty())
        audio->right.assign(sample->right.data(0) + start, sample->right.data(0) + end);
    SampleDisplay::Audio frames;
    frames.channel0 = audio->left.data();
    frames.channel1 = audio->right.empty() ? nullptr : audio->right.data();
    frames.frames = int32_t(end - start);
    // The channel pointers above point into these vectors, so the owner has to travel with them.
    frames.owner = audio;
    sampleDisplay_->setSampleInfo(frames, getFileName(sample->path, true));
    const double length = double(end - start);
    // Loop points become fractions of the shown part: with start 1000 and length 3000, a loop from
    // 1750 to 4000 gives 0.25 and 1.
    sampleDisplay_->setMarkers(0., 1., double(zone.loop_start - start) / length,
                               double(zone.loop_end - start) / length);
    sampleDisplay_->setLoopMode(zone.loopMode == libsfz::kLoopNoLoop ? 0 : 1);
}

void MultiSampleOscController::animate()
{
    if (state_) {
        const double progress = state_->progress();
        // A finished load empties the bar instead of leaving it full.
        if (progressBar_)
            progressBar_->setValue(progress == 1. ? 0.f : float(progress));
        if (progress < 1.) {
            // While loading, the overview parameter is held at 0 and the map is emptied, so no
            // cell keeps a pointer into the instrument being replaced. The dirty flag refills the
            // map afterwards.
            setParamNormalized(kOverviewTag, 0.);
            if (mappingDisplay_)
                mappingDisplay_->setRegions({});
            regionsDirty_ = true;
        } else if (const libsfz::Sound* sound = state_->playedInstrument()) {
            const libsfz::Region* played = state_->displayedRegion.load(std::memory_order_relaxed);
            const auto& regions = sound->regions();
            const libsfz::Region* zone = nullptr;
            // The region pointer and the instrument are read separately and may not belong
            // together. It is therefore accepted only if it lies within this instrument's regions,
            // and nothing is read through it before that.
            if (!regions.empty() && played >= regions.data() && played < regions.data() + regions.size())
                zone = played;
            if (mappingDisplay_) {
                if (regionsDirty_) {
                    std::vector<const libsfz::Region*> list;
                    list.reserve(regions.size());
                    // Iterates by reference, since the map stores the addresses of the regions
                    // themselves; they are later compared with the played one.
                    for (const auto& region : regions)
                        list.push_back(&region);
                    mappingDisplay_->setRegions(list);
                    regionsDirty_ = false;
                }
                // Has to follow setRegions, which clears the highlight: this way a rebuilt map
                // gets it back in the same pass.
                if (mappingDisplay_->highlightedRegion != zone) {
                    mappingDisplay_->highlightedRegion = zone;
                    mappingDisplay_->invalid();
                }
            }
            if (sampleDisplay_ && zone)
                showZone(*sound, *zone);
        }
    }
    if (envelopeDisplay_ && envelopeDisplay_->infoCountdown > 0)
        --envelopeDisplay_->infoCountdown;
    WarpOscController::animate();
}

// --- Menus ---------------------------------------------------------------------------------------

double MultiSampleOscController::tempo() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // 120 stands in when no status is available or its tempo is not positive, so callers can
    // divide by the result.
    return shared && shared->status && shared->status->tempo > 0. ? shared->status->tempo : 120.;
}

// Three entries make up an octave, with factors 1, 4/3 and 1.5, so the times rise steadily with
// the entry. At tempo 120 the unit is 0.001953125 s: entry 25 is octave 8 and gives 0.5 s, entry
// 26 about 0.667 s, entry 27 0.75 s, and the last entry, 46, 64 s. The negated test also turns
// away a tempo that is not a number.
double MultiSampleOscController::delayGridSeconds(int32_t entry, double tempo)
{
    if (entry <= 0 || !(tempo > 0.))
        return 0.;
    const int32_t octave = (entry - 1) / 3;
    const double kind = entry % 3 == 1 ? 1. : entry % 3 == 2 ? 4. / 3. : 1.5;
    return mp::kGridUnit / tempo * std::ldexp(1., octave) * kind;
}

// The one delay parameter means entry / 46 when synced and a fifth power of the maximum time
// otherwise. Flipping the sync flag alone would give the same number another length, so the value
// is converted along with it.
void MultiSampleOscController::toggleDelayBeatSync(bool wasSynced)
{
    vst3::Parameter* delay = parameterForTag(kEnvDelayTag);
    const double v = delay ? std::clamp(delay->getNormalized(), 0., 1.) : 0.;
    const double beats = tempo();
    const ModuleParamSpec& spec = multiSampleOscParamSpecs()[size_t(kEnvDelayTag)];
    double value = 0.;
    if (wasSynced) {
        const auto entry = int32_t(std::lround(v * kDelayGridSteps));
        // A long grid entry at a slow tempo may exceed the parameter's range, so it is cut to the
        // maximum.
        const double seconds = std::clamp(delayGridSeconds(entry, beats), 0., spec.maxValue);
        value = std::clamp(plainToNormalized(seconds, spec), 0., 1.);
    } else {
        const double seconds = spec.maxValue * std::pow(v, 5.);
        // Finds the first entry at or above the time, then steps back if the one below is closer.
        // At tempo 120, 0.55 s stops at entry 26 (0.667 s), but entry 25 (0.5 s) is nearer, so the
        // value becomes 25 / 46. A tie keeps the upper entry.
        int32_t entry = kDelayGridSteps;
        for (int32_t i = 0; i <= kDelayGridSteps; ++i)
            if (delayGridSeconds(i, beats) >= seconds) {
                entry = i;
                break;
            }
        // A time beyond the grid takes its last entry.
        if (entry > 0 &&
            seconds - delayGridSeconds(entry - 1, beats) < delayGridSeconds(entry, beats) - seconds)
            --entry;
        value = double(entry) / kDelayGridSteps;
    }
    const vst3::ParamID delayId = getParamIdForTag(kEnvDelayTag);
    const vst3::ParamID syncId = getParamIdForTag(kDelayBeatSyncTag);
    // Both edits are open before either value changes and close after both have, so the two
    // changes form one gesture.
    controller_->beginEdit(delayId);
    controller_->beginEdit(syncId);
    setParamNormalized(kEnvDelayTag, value);
    setParamNormalized(kDelayBeatSyncTag, wasSynced ? 0. : 1.);
    controller_->endEdit(syncId);
    controller_->endEdit(delayId);
}

COptionMenu* MultiSampleOscController::createContextMenu(CView* view, const CPoint& where,
                                                         const CButtonState& buttons)
{
    COptionMenu* menu = WarpOscController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    if (menu && control && control->getTag() == kEnvDelayTag) {
        // Read when the menu is built and captured by value, so the entry converts from the mode
        // the menu was opened in.
        const bool synced = getParamPlainValue(kDelayBeatSyncTag) != 0.;
        addToggleMenuItem(menu, "BPM Sync", kDelayBeatSyncTag, 2,
                          [this, synced] { toggleDelayBeatSync(synced); });
        menu->addSeparator(3);
    }
    return menu;
}
