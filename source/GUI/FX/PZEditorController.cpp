/*
 * Edits the pole and zero sets of one filter at a time, either a voice filter or an effect filter
 * in the rack, in a floating panel. Open-button parameters choose the filter; open then requests
 * its sets, notify collects the answers, and editing waits until all have arrived. Graph and gain
 * edits change the local copy, send the whole set to the processor and become one undo step per
 * gesture. A dirty flag delays the response curve until animate runs with the panel visible.
 */
#include "source/GUI/FX/PZEditorController.h"
#include "source/GUI/FX/PZEditorControllerImpl.h"

#include "sdk/gui/uidesc/UIAttributes.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Filters/VellFilterPZ.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/FilterController.h"
#include "source/GUI/Views/FloatingPanelDrag.h"
#include "source/GUI/Views/PZEditorGraph.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellTextLabel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

using namespace vgui;

namespace {

// The module type is compared by address throughout, so it must be set from these two constants or
// be null, never from another string with the same text.
constexpr const char* kVoiceFilterType = "VoiceFilter";
constexpr const char* kFXFilterType = "FXFilter";
// The response grid: 8 Hz times 2500^(i / n).
constexpr float kGridStartHz = 8.f;
// The top end, 8 × 2500 = 20000 Hz, is approached but not reached, as the last column is i = n −
// 1.
constexpr double kGridSpan = 2500.;

// The compare is exact on purpose of its use: a section counts as untouched only while all five
// values equal the other set's.
bool sameSection(const VellFilterPZData& a, const VellFilterPZData& b, int32_t s)
{
    return a.types[s] == b.types[s] && a.fz[s] == b.fz[s] && a.qz[s] == b.qz[s] && a.fp[s] == b.fp[s] &&
           a.qp[s] == b.qp[s];
}

}  // namespace

PZEditorController::PZEditorController(IController* parent, INorvaController* controller,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop), impl_(std::make_unique<Impl>(*this))
{
    listenForParamChanges(nullptr, kUIParamClose, true);
    refreshOpenParams();
    listenForParamChanges(nullptr, kUIParamPage, true);
    listenForParamChanges(nullptr, kUIParamSynthUIUpperPage, true);
}

// The order matters: closeAll still needs the state in impl_, and the graph holds callbacks that
// capture this and a pointer into the sets. All of these must be cut before impl_ is destroyed.
PZEditorController::~PZEditorController()
{
    closeAll();
    if (PZEditorGraph* graph = impl_->graph) {
        graph->handleAction = nullptr;
        graph->kindMenu = nullptr;
        graph->setPointData(nullptr);
    }
    impl_.reset();
}

// --- State ---------------------------------------------------------------------------------------

int32_t PZEditorController::selectedSet()
{
    // The fraction is dropped and the result clamped to a valid set, so it can index the arrays
    // directly. A value that is not finite selects set 0, since converting it to an integer would
    // be undefined.
    const double plain = getParamPlainValue(kUIParamABCD);
    return std::isfinite(plain) ? std::clamp(static_cast<int32_t>(plain), 0, pz_editor::kNumSets - 1) : 0;
}

const PZEditorController::PZSets& PZEditorController::getSets() const
{
    return impl_->sets;
}
bool PZEditorController::hasFreshSets() const
{
    // False from open until each set has been answered at least once; edits are refused and the
    // graph has no points during that time.
    return std::all_of(impl_->fresh.begin(), impl_->fresh.end(), [](bool f) { return f; });
}
const char* PZEditorController::getModuleType() const
{
    return impl_->moduleType;
}
int32_t PZEditorController::getEditedModuleIndex() const
{
    return impl_->moduleIndex;
}
int32_t PZEditorController::getActiveOpenParamID() const
{
    return impl_->activeOpenParamID;
}
const std::set<vst3::ParamID>& PZEditorController::getOpenParamIDs() const
{
    return impl_->openParamIDs;
}
CViewContainer* PZEditorController::getPanel() const
{
    return impl_->panel ? impl_->panel->asViewContainer() : nullptr;
}
VellTextLabel* PZEditorController::getTitleLabel() const
{
    return impl_->titleLabel;
}
PZEditorGraph* PZEditorController::getGraph() const
{
    return impl_->graph;
}
const FloatingPanelDrag& PZEditorController::getPanelDrag() const
{
    return impl_->panelDrag;
}
bool PZEditorController::isResponseDirty() const
{
    return impl_->responseDirty;
}

// --- Open buttons --------------------------------------------------------------------------------

void PZEditorController::refreshOpenParams()
{
    const std::vector<int32_t> filters = controller_->findFXModulesOfType(kFXFilter);
    Impl& d = *impl_;
    // An effect filter that has left the rack can no longer be edited, so its editor closes. Voice
    // filters are not in this list and are left alone.
    if (d.moduleType == kFXFilterType &&
        std::find(filters.begin(), filters.end(), d.moduleIndex) == filters.end())
        close();
    // The old set is the only record of what is being listened to, so listening must stop before
    // it is cleared.
    for (const vst3::ParamID id : d.openParamIDs)
        stopListeningForParamChanges(nullptr, id, true, true);
    d.openParamIDs.clear();
    d.openParamIDs.insert(kVoiceOpenParam);
    for (const int32_t index : filters) {
        const vst3::ParamID id = controller_->getTemplateParamIDFor(kFXFilterType, index, kFXOpenTemplateTag);
        if (id != kNoParamID)
            d.openParamIDs.insert(id);
    }
    for (const vst3::ParamID id : d.openParamIDs)
        listenForParamChanges(nullptr, id, true);
}

// Works by releasing the open buttons; the panel is hidden when the active button's change comes
// back through onParameterChanged.
void PZEditorController::closeAll()
{
    // A copy: the changes close the editor while this runs.
    const std::set<vst3::ParamID> ids = impl_->openParamIDs;
    for (const vst3::ParamID id : ids)
        setParamNormalized(static_cast<int32_t>(id), 0.);
}

void PZEditorController::close()
{
    // Only the editor's state is reset here, not the button parameter. The null module type stops
    // edits and answers from being applied, and clearing editOpen drops a gesture in progress, so
    // its end records no undo step.
    Impl& d = *impl_;
    d.activeOpenParamID = -1;
    d.moduleType = nullptr;
    d.moduleIndex = -1;
    d.editOpen = false;
    if (d.panel)
        d.panel->setVisible(false);
}

void PZEditorController::open(int32_t openParamID)
{
    Impl& d = *impl_;
    // Set before the other buttons are released: their changes come back through
    // onParameterChanged, which closes the editor if the released button is still the active one.
    d.activeOpenParamID = openParamID;
    // Iterates over a copy because setting a parameter can call back into this controller.
    const std::set<vst3::ParamID> others = d.openParamIDs;
    for (const vst3::ParamID id : others)
        if (static_cast<int32_t>(id) != openParamID)
            setParamNormalized(static_cast<int32_t>(id), 0.);
    if (openParamID == kVoiceOpenParam) {
        d.moduleType = kVoiceFilterType;
        const double plain = getParamPlainValue(kVoiceSelectedFilter);
        d.moduleIndex = std::isfinite(plain) ? std::clamp(static_cast<int32_t>(plain), 0, 1) : 0;
    } else {
        d.moduleType = kFXFilterType;
        // Inverts the parameter layout: each module owns a block of kFXFilterParamStride IDs, so
        // the division drops the position inside the block.
        d.moduleIndex = (openParamID - kFXFilterParamBase) / kFXFilterParamStride;
    }
    if (!d.panel)
        return;
    // The copy is the previous filter's until the four answers arrive.
    d.fresh.fill(false);
    d.editOpen = false;
    if (d.titleLabel) {
        std::string title;
        if (d.moduleType == kVoiceFilterType) {
            title = "Filter " + std::to_string(d.moduleIndex + 1);
        } else {
            // The index packs bus and position as bus × 100 + position: 203 reads "FX Filter 4
            // (Bus 2)", while 3 is plain "FX Filter 4".
            title = "FX Filter " + std::to_string(d.moduleIndex % 100 + 1);
            if (d.moduleIndex / 100 != 0)
                title += " (Bus " + std::to_string(d.moduleIndex / 100) + ")";
        }
        d.titleLabel->setText(title);
        d.titleLabel->invalid();
    }
    // With no set fresh this takes the previous filter's points off the graph; notify puts the new
    // ones on.
    showSelectedSet();
    if (sender_)
        for (int32_t k = 0; k < pz_editor::kNumSets; ++k)
            sender_->sendFilterPZs(d.moduleType, d.moduleIndex, k);
    animate();
    d.panel->setVisible(true);
}

// A gain that is NaN fails the compare as well and leaves the knob alone.
void PZEditorController::showGain(float gain)
{
    // The answer to a gain edit brings the knob's own value back: nothing to tell the host.
    if (std::abs(getParamPlainValue(kUIParamGain) - gain) > 1e-6)
        setParamPlainValue(kUIParamGain, gain);
}

void PZEditorController::showSelectedSet()
{
    Impl& d = *impl_;
    d.responseDirty = true;
    // The graph gets a pointer into the local sets, not a copy, so its handles edit the very data
    // that sendSelected sends. It stays null while the sets are incomplete.
    if (d.graph)
        d.graph->setPointData(hasFreshSets() ? &d.sets[static_cast<size_t>(selectedSet())] : nullptr);
}

void PZEditorController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    Impl& d = *impl_;
    // Either page parameter closes the editor whatever its new value is.
    if (tag == kUIParamPage || tag == kUIParamSynthUIUpperPage) {
        closeAll();
        return;
    }
    if (d.openParamIDs.count(static_cast<vst3::ParamID>(tag)) != 0) {
        // A button at exactly 1 opens its filter. Any other value closes the editor only if the
        // button is the active one, so releasing the others during open has no effect.
        if (normalized == 1.)
            open(tag);
        else if (tag == d.activeOpenParamID)
            close();
    }
    if (tag == kUIParamClose && normalized == 1.)
        closeAll();
    if (tag == kUIParamABCD) {
        // Each set has its own gain, so the knob has to follow the selection along with the
        // points.
        showGain(d.sets[static_cast<size_t>(selectedSet())].gain);
        showSelectedSet();
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

// --- Views ---------------------------------------------------------------------------------------

CView* PZEditorController::verifyView(CView* view, const UIAttributes& attributes,
                                      const UIDescription* description)
{
    Impl& d = *impl_;
    if (view->asViewContainer() && attributes.getAttributeValue("sub-controller")) {
        if (registerView(view, d.panel)) {
            // The starting visibility follows the voice filter's open button; without that
            // parameter the panel starts hidden.
            vst3::Parameter* open = controller_->getParameterObject(kVoiceOpenParam);
            d.panel->setVisible(open && open->getNormalized() == 1.);
        }
    } else if (VellTextLabel* before = d.titleLabel; registerView(view, d.titleLabel)) {
        // The old pointer was saved before registerView replaced it, so the listener can be taken
        // off the previous label and does not receive events from two.
        if (before && before != d.titleLabel)
            before->unregisterViewEventListener(impl_.get());
        d.titleLabel->setMouseEnabled(true);
        d.titleLabel->registerViewEventListener(impl_.get());
    } else if (registerView(view, d.graph)) {
        // Both callbacks capture this, so the destructor and onViewWillDelete have to clear them.
        d.graph->handleAction = [this](int32_t handle) { resetPoint(handle); };
        d.graph->kindMenu = [this](const CPoint& where, const CButtonState& buttons) {
            return createContextMenu(impl_->graph, where, buttons);
        };
        // A graph made after the sets arrived gets its points at once.
        showSelectedSet();
    } else if (auto* control = dynamic_cast<CControl*>(view);
               control && control->getTag() == kUIParamPresetMenu && dynamic_cast<VellOptionMenu*>(view)) {
        registerView(view, d.presetMenu);
        // Its "Multi" and "Single" submenus are made when it opens; until then the box names them.
        if (auto* advanced = dynamic_cast<VellAdvancedOptionMenu*>(view))
            advanced->setDisplayText(kPresetMenuText);
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void PZEditorController::onViewWillDelete(CView* view)
{
    Impl& d = *impl_;
    // The listener and callbacks come off while the view is still alive; the base class then does
    // its own part.
    if (d.titleLabel && view == d.titleLabel)
        d.titleLabel->unregisterViewEventListener(impl_.get());
    if (d.graph && view == d.graph) {
        d.graph->handleAction = nullptr;
        d.graph->kindMenu = nullptr;
    }
    NorvaSubController::onViewWillDelete(view);
}

// --- Processor answers ---------------------------------------------------------------------------

void PZEditorController::notify(const VstMessage& message)
{
    // The rack's contents changed, so the open buttons are collected anew, which may also close
    // the editor.
    if (message.isID("UpdateFXRack")) {
        refreshOpenParams();
        return;
    }
    Impl& d = *impl_;
    int32_t set = -1;
    VellFilterPZData received;
    if (!FilterController::readPZAnswer(message, d.moduleType, d.moduleIndex, set, received))
        return;
    // Taken before the new set is marked, so the test at the end is true just once per opening:
    // when the last missing set lands. Three answers out of four leave the graph without points; a
    // repeated answer merely overwrites its set.
    const bool wasFresh = hasFreshSets();
    d.sets[static_cast<size_t>(set)] = received;
    d.fresh[static_cast<size_t>(set)] = true;
    // Sets that are not selected are stored silently, since the knob and the curve show the
    // selected one alone.
    if (set == selectedSet()) {
        showGain(received.gain);
        d.responseDirty = true;
        if (d.graph)
            d.graph->invalid();
    }
    if (!wasFresh && hasFreshSets())
        showSelectedSet();
}

// --- Response and spectrum -----------------------------------------------------------------------

void PZEditorController::updateSpectrum(filter_response::SpectrumHistory& history, const float* ring0,
                                        int32_t write0, const float* ring1, int32_t write1, float sampleRate,
                                        FilterDisplay* display)
{
    if (!display)
        return;
    const float* rings[2] = {ring0, ring1};
    const int32_t writes[2] = {write0, write1};
    for (int32_t channel = 0; channel < 2; ++channel) {
        auto& out = display->spectra[static_cast<size_t>(channel)];
        // A missing ring is filled with the no-data value, so an old trace does not stay on
        // screen.
        if (!rings[channel]) {
            out.assign(filter_response::kSpectrumPoints, kNoSpectrumData);
            continue;
        }
        history.compute(rings[channel], writes[channel], channel, sampleRate, out);
    }
    display->invalid();
}

void PZEditorController::animate()
{
    Impl& d = *impl_;
    // Returning here keeps responseDirty set, so the curve is computed once the panel is visible
    // again.
    if (!d.graph || !d.panel || !d.panel->isVisible() || d.panel->getAlphaValue() <= 0.f)
        return;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (d.graph->showSpectrum && shared && shared->status && d.moduleType) {
        const float rate = static_cast<float>(shared->status->sampleRate.load(std::memory_order_relaxed));
        if (d.moduleType == kVoiceFilterType) {
            // Each voice filter owns two neighbouring rings: index 0 uses 0 and 1, index 1 uses 2
            // and 3.
            const auto first = static_cast<size_t>(2 * d.moduleIndex);
            const auto position = [&](size_t ring) {
                const std::atomic<int32_t>* at = shared->filterScopePositions[ring];
                return at ? at->load(std::memory_order_relaxed) : 0;
            };
            // The voice rings are filled at the oversampled rate: at 48000 Hz and a factor of 2
            // the spectrum must be scaled for 96000 Hz.
            const float voiceRate =
                rate * static_cast<float>(shared->status->voiceOversampling.load(std::memory_order_relaxed));
            updateSpectrum(d.spectrumHistory, shared->filterScopes[first], position(first),
                           shared->filterScopes[first + 1], position(first + 1), voiceRate, d.graph);
        } else {
            // Splits the packed index again: 203 is position 3 on bus 2.
            const auto bus = static_cast<size_t>(d.moduleIndex / 100);
            const auto position = static_cast<size_t>(d.moduleIndex % 100);
            // An effect beyond its bus's list (the rack changed before its update arrived) has no
            // display data.
            if (bus < shared->rackMeters.size() && position < shared->rackMeters[bus].size())
                if (const auto* scope = static_cast<const FXScopeData*>(shared->rackMeters[bus][position]))
                    updateSpectrum(d.spectrumHistory, scope->input, scope->inputWrite, scope->output,
                                   scope->outputWrite, rate, d.graph);
        }
    }
    if (!d.responseDirty)
        return;
    const int32_t k = selectedSet();
    FilterSettings settings;
    settings.type = kPZFilterType;
    settings.cutoff = 0.5;
    settings.resonance = 0.5;
    settings.var = 0.;
    settings.drive = 0.;
    settings.wet = 1.;
    settings.level = 1.;
    // The sets sit on the corners of a unit square, so x and y pick one exactly: set 2 is (0, 1)
    // and set 3 is (1, 1).
    settings.x = k % 2;
    settings.y = k / 2;
    d.model.reset();
    d.model.setCoefficients(settings);
    const bool phase = d.graph->displayMode == FilterDisplay::kModePhaseAndFFT;
    const auto n = static_cast<int32_t>(d.graph->getWidth());
    if (n >= 1) {
        d.curve.resize(static_cast<size_t>(n));
        // A constant ratio per column replaces a power per column: at 500 columns it is about
        // 1.0158. A width below 1 skips the block, which also avoids dividing by zero.
        const auto ratio = static_cast<float>(std::pow(kGridSpan, 1. / n));
        float f = kGridStartHz;
        for (int32_t i = 0; i < n; ++i) {
            d.curve[static_cast<size_t>(i)] = static_cast<float>(d.model.getResponse(f, phase));
            f *= ratio;
        }
        d.graph->setResponse(d.curve.data(), n);
    }
    d.responseDirty = false;
}

// --- Graph and gain edits ------------------------------------------------------------------------

void PZEditorController::sendSet(const DSPMessageSender* dsp, const char* moduleType, int32_t moduleIndex,
                                 int32_t set, const VellFilterPZData& data)
{
    // Without a sender or an edited module nothing is sent.
    if (!dsp || !moduleType)
        return;
    std::array<uint8_t, record_size::kVellFilterPZData> bytes{};
    data.toBytes(bytes.data());
    dsp->sendFilterPZsData(moduleType, moduleIndex, set,
                           std::as_bytes(std::span<const uint8_t, record_size::kVellFilterPZData>(bytes)));
}

void PZEditorController::recordSetStep(UndoManager* undo, const DSPMessageSender* dsp, const char* moduleType,
                                       int32_t moduleIndex, int32_t set, const VellFilterPZData& before,
                                       const VellFilterPZData& after)
{
    // The lambdas capture by value, so both sets are copied and later edits cannot alter the step.
    // The sender is captured as a bare pointer and must outlive the step.
    performAsOneStep(
        undo, [=] { sendSet(dsp, moduleType, moduleIndex, set, after); },
        [=] { sendSet(dsp, moduleType, moduleIndex, set, before); });
}

void PZEditorController::sendSelected()
{
    Impl& d = *impl_;
    const int32_t k = selectedSet();
    sendSet(sender_, d.moduleType, d.moduleIndex, k, d.sets[static_cast<size_t>(k)]);
}

void PZEditorController::controlBeginEdit(CControl* control)
{
    Impl& d = *impl_;
    if (control && (control == d.graph || control->getTag() == kUIParamGain)) {
        // While sets are missing the gesture stays closed, and the edit is then neither sent nor
        // recorded.
        d.editOpen = d.moduleType && hasFreshSets();
        // The snapshot serves as the undo state and as the reference for the default test in
        // valueChanged.
        d.editSnapshot = d.sets[static_cast<size_t>(selectedSet())];
    }
    NorvaSubController::controlBeginEdit(control);
}

void PZEditorController::valueChanged(CControl* control)
{
    Impl& d = *impl_;
    if (control && control == d.graph) {
        if (d.editOpen && d.graph->draggedHandle >= 0) {
            // The modulo maps two handles to one section: s and s + kNumSections.
            const int32_t s = d.graph->draggedHandle % VellFilterPZData::kNumSections;
            VellFilterPZData& set = d.sets[static_cast<size_t>(selectedSet())];
            // A section that was still at its defaults when the drag began becomes a bell. The
            // snapshot is tested because the drag may already have moved the live values.
            if (sameSection(d.editSnapshot, getDefaultPZData(), s))
                set.types[s] = VellFilterPZData::kBell;
            sendSelected();
        }
        d.responseDirty = true;
        return;
    }
    // The base class goes first, as the gain is read back from the parameter below.
    NorvaSubController::valueChanged(control);
    if (control && control->getTag() == kUIParamGain && d.editOpen) {
        d.sets[static_cast<size_t>(selectedSet())].gain =
            static_cast<float>(getParamPlainValue(kUIParamGain));
        sendSelected();
        d.responseDirty = true;
    }
}

void PZEditorController::controlEndEdit(CControl* control)
{
    Impl& d = *impl_;
    if (control && (control == d.graph || control->getTag() == kUIParamGain) && d.editOpen) {
        // Cleared before recording, so a second end without a new begin adds no further step.
        d.editOpen = false;
        const int32_t k = selectedSet();
        recordSetStep(undo_, sender_, d.moduleType, d.moduleIndex, k, d.editSnapshot,
                      d.sets[static_cast<size_t>(k)]);
    }
    NorvaSubController::controlEndEdit(control);
}

void PZEditorController::resetPoint(int32_t handle)
{
    Impl& d = *impl_;
    if (!d.moduleType || !hasFreshSets() || handle < 0)
        return;
    const int32_t s = handle % VellFilterPZData::kNumSections;
    const int32_t k = selectedSet();
    VellFilterPZData& set = d.sets[static_cast<size_t>(k)];
    // A copy, since set is a reference and the lines below overwrite the section. The set's gain
    // is kept, as it belongs to no section.
    const VellFilterPZData old = set;
    const VellFilterPZData& defaults = getDefaultPZData();
    set.types[s] = defaults.types[s];
    set.fz[s] = defaults.fz[s];
    set.qz[s] = defaults.qz[s];
    set.fp[s] = defaults.fp[s];
    set.qp[s] = defaults.qp[s];
    d.responseDirty = true;
    if (d.graph)
        d.graph->invalid();
    // No separate begin or end is needed: the reset is a complete undo step of its own.
    recordSetStep(undo_, sender_, d.moduleType, d.moduleIndex, k, old, set);
}
