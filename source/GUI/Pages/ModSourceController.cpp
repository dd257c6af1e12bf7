/*
 * Runs a strip of tabs, each standing for one modulation source, and keeps it in step with the
 * parameters, the modulation slots and drags between tabs. A click writes the selection
 * parameters, and their changes come back through onParameterChanged, which sets tab values and
 * highlights. Setting visibleLFOTabs_ to -1 asks animate for a new layout, use counts and
 * live-value pointers, so events need not rebuild these at once. Dragging a tab onto another of
 * the same kind swaps or copies the two sources. restoreSourceAfterDrag_ carries the source to go
 * back to from the start of a drag to its end, and -1 means there is none.
 */
#include "source/GUI/Pages/ModSourceController.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/INorvaController.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/DelegatingDropTarget.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/ModSourceView.h"
#include "source/GUI/Views/TextControls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace vgui;
using page_params::plainOf;
using page_params::titleOf;

namespace {

// Sources are numbered 0 to 59. Number 0 stands for no source: it turns no tab on and is not
// counted for a tab.
constexpr int32_t kNumSources = 60;
constexpr int32_t kFirstEnvSource = 2;
constexpr int32_t kLastEnvSource = 5;
constexpr int32_t kFirstLFOSource = 6;
constexpr int32_t kLastLFOSource = 15;
constexpr int32_t kFirstCurveSource = 16;
constexpr int32_t kLastCurveSource = 17;
constexpr int32_t kFirstMacroSource = 25;
// The first and last constants are inclusive, so 25 to 32 gives the eight macros of kNumMacros.
// Change a range and its count together.
constexpr int32_t kLastMacroSource = 32;
// The Y output of an LFO is a source of its own, numbered 39 plus the LFO's zero-based index. LFO
// index 2 is source 8, and its Y output is source 41.
constexpr int32_t kFirstLFOYSource = 39;
constexpr int32_t kLastLFOYSource = 48;
constexpr int32_t kNumLFOs = 10;
constexpr int32_t kNumMacros = 8;
// Compared with getModuleParamIndex in onParameterChanged to tell an LFO's type parameter from its
// other parameters.
constexpr int32_t kLFOTypeIndex = 13;
constexpr vst3::ParamID kLastTabTagOfRange = 445000019;

bool isEnv(int32_t source)
{
    return source >= kFirstEnvSource && source <= kLastEnvSource;
}
// Y outputs (39 to 48) fail this test, so code that handles LFOs through it leaves them out. The
// value -1, used for no source, fails all three of these range tests.
bool isLFO(int32_t source)
{
    return source >= kFirstLFOSource && source <= kLastLFOSource;
}
bool isMacro(int32_t source)
{
    return source >= kFirstMacroSource && source <= kLastMacroSource;
}

// An LFO type 1 to 3 (Path, Lorenz, Rossler) has a Y output.
bool hasYOutput(double plainType)
{
    // Rounds before clamping, so 0.6 counts as type 1 and has a Y output, while 3.6 counts as type
    // 4 and has none.
    const int32_t type = std::clamp(static_cast<int32_t>(std::lround(plainType)), 0, 4);
    return type >= 1 && type <= 3;
}

}  // namespace

// Follows the end of a tab's drag for the page while the page lives.
class ModSourceController::TabDragCallback : public DragCallbackAdapter
{
public:
    explicit TabDragCallback(ModSourceController* page) : page_(page) {}
    // The drag session can still hold this callback when the page is destroyed. Clearing the raw
    // pointer turns a late dragEnded into a no-op instead of a call on a dead page.
    void detach() { page_ = nullptr; }
    void dragEnded(IDraggingSession*, CPoint, DragOperation result) override
    {
        if (page_)
            page_->dragEnded(result);
    }

private:
    ModSourceController* page_;
};

ModSourceController::ModSourceController(IController* parent, INorvaController* controller,
                                         const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop),
      dragCallback_(makeOwned<TabDragCallback>(this))
{
    // The first four parameters hold selections. The others decide whether the strip and the macro
    // container show, and a change to them arrives in onParameterChanged as well.
    for (vst3::ParamID id : {kSelectedModSourceID, kSelectedEnvID, kSelectedLFOID, kSelectedScalarCurveID,
                             kPageID, kMainAreaID, kSynthLowerPageID, kShowMacrosID})
        listenForParamChanges(nullptr, id, false);
    // The same parameter of neighbouring LFOs lies 1000 ids apart, so LFO index 3 has its type at
    // kFirstLFOTypeID + 3000. The type matters here because it decides whether a tab has a Y
    // source.
    for (int32_t lfo = 0; lfo < kNumLFOs; ++lfo)
        listenForParamChanges(nullptr, kFirstLFOTypeID + 1000u * static_cast<vst3::ParamID>(lfo), true);
}

ModSourceController::~ModSourceController()
{
    dragCallback_->detach();
}

// --- Views ---------------------------------------------------------------------------------------

void ModSourceController::setupTab(ModSourceView* tab, const UIDescription* description)
{
    if (description) {
        tab->setDragBackground(description->getBitmap("overlay_mod_drag"));
        tab->setDragIcon(description->getBitmap("overlay_tab_drag_icon"));
        tab->setFont(description->getFont("Barlow-Condensed-Bold-13"));
    }
    // The tab must be in the list before refreshSelections runs below, or it would miss its first
    // value and highlight.
    tabs_.push_back(tab);
    const auto tag = static_cast<vst3::ParamID>(tab->getTag());
    // Tags in this range follow the source numbers from 2 upward, so kFirstTabTag + 4 gives source
    // 6, the first LFO. Adding a tab inside the range shifts the source of each tag after it.
    if (tag >= kFirstTabTag && tag <= kLastTabTagOfRange) {
        tab->setSource(static_cast<int32_t>(tag - kFirstTabTag) + kFirstEnvSource);
        if (tag >= kFirstLFOTabTag && tag < kFirstLFOTabTag + kNumLFOs) {
            const auto lfo = static_cast<int32_t>(tag - kFirstLFOTabTag);
            tab->setNumber(lfo);
            const double type =
                plainOf(controller_, kFirstLFOTypeID + 1000u * static_cast<vst3::ParamID>(lfo));
            // Reads the type now because a change notice may not come until the user edits it. A Y
            // source of 0 means the tab has no Y output.
            tab->setYSource(hasYOutput(type) ? kFirstLFOYSource + lfo : 0);
        }
    } else if (tag >= kFirstMacroTabTag && tag < kFirstMacroTabTag + kNumMacros) {
        tab->setSource(static_cast<int32_t>(tag - kFirstMacroTabTag) + kFirstMacroSource);
    } else if (tag == kWheelTabTag) {
        tab->setSource(1);
    }
    tab->setDropTarget(makeOwned<DelegatingDropTarget>(this, tab));
    // Replays the current selection, since a tab created after the last parameter change would
    // otherwise not show it.
    refreshSelections();
    // Forces refreshTabs to lay the LFO tabs out again with this tab among them, even if the
    // number of visible tabs stays the same.
    visibleLFOTabs_ = -1;
    invalidateModulationDisplay();
}

CView* ModSourceController::verifyView(CView* view, const UIAttributes& attributes,
                                       const UIDescription* description)
{
    if (auto* tab = dynamic_cast<ModSourceView*>(view))
        setupTab(tab, description);
    const std::string& label = getViewLabel(attributes);
    if (label == "ClipPlayerMacroContainer") {
        // Sets the starting visibility when the container is registered. Later changes come
        // through the kShowMacrosID branch of onParameterChanged.
        if (registerView(view, clipPlayerMacroContainer_))
            view->setVisible(getParamPlainValue(static_cast<int32_t>(kShowMacrosID)) > 0.);
    } else if (label == "EnvDragArea") {
        registerView(view, envDragArea_);
    } else if (label == "LFODragArea") {
        registerView(view, lfoDragArea_);
    } else if (label == "ScalarCurveDragArea") {
        registerView(view, scalarCurveDragArea_);
    }
    CView* verified = NorvaSubController::verifyView(view, attributes, description);
    // The field shows the macro's name, not its editor parameter's value.
    if (auto* field = dynamic_cast<CBitmapTextEdit*>(view))
        refreshMacroNameField(field);
    // A recount sets the visibility of the macro name controls. It runs after the base class has
    // handled the view, and is tied to the first macro's control so that it does not repeat for
    // each of the eight.
    if (auto* field = dynamic_cast<CControl*>(view);
        field && static_cast<vst3::ParamID>(field->getTag()) == kFirstMacroNameTag)
        updateUsageCounts();
    return verified;
}

void ModSourceController::onViewWillDelete(CView* view)
{
    // Drops the raw pointer before the view dies, as the loops over tabs_ do not check for deleted
    // tabs.
    tabs_.erase(std::remove(tabs_.begin(), tabs_.end(), view), tabs_.end());
    // Entries match tabs_ by position, so removing a tab would pair the later tabs with the wrong
    // values. animate rebuilds the list when its size differs from that of tabs_.
    liveValueSources_.clear();
    NorvaSubController::onViewWillDelete(view);
}

// Returns null when no such tab exists, which callers must check, because the view tree may hold
// just some of the tabs.
ModSourceView* ModSourceController::tabWithTag(vst3::ParamID tag) const
{
    for (ModSourceView* tab : tabs_)
        if (static_cast<vst3::ParamID>(tab->getTag()) == tag)
            return tab;
    return nullptr;
}

void ModSourceController::refreshMacroNameField(CBitmapTextEdit* field)
{
    const auto tag = static_cast<vst3::ParamID>(field->getTag());
    // Callers pass in text fields of any kind, so this test keeps the others untouched.
    if (tag < kFirstMacroNameTag || tag >= kFirstMacroNameTag + kNumMacros)
        return;
    const vst3::ParamID id =
        controller_->getParamIDFor("Macro", static_cast<int32_t>(tag - kFirstMacroNameTag), 0);
    std::string title = titleOf(controller_, id);
    // animate calls this again and again, so the text is set just when it differs.
    if (field->getText() != title)
        field->setText(std::move(title));
}

// --- Selection -----------------------------------------------------------------------------------

void ModSourceController::showSourcePage(int32_t source)
{
    // Turns a source number into the zero-based value of its page parameter: source 8 sets
    // kSelectedLFOID to 2, and source 17 sets kSelectedScalarCurveID to 1. Other sources, such as
    // macros, have no page here and change nothing.
    if (isEnv(source))
        setParamPlainValue(static_cast<int32_t>(kSelectedEnvID), source - kFirstEnvSource);
    else if (isLFO(source))
        setParamPlainValue(static_cast<int32_t>(kSelectedLFOID), source - kFirstLFOSource);
    else if (source == kFirstCurveSource || source == kLastCurveSource)
        setParamPlainValue(static_cast<int32_t>(kSelectedScalarCurveID), source - kFirstCurveSource);
}

void ModSourceController::selectTab(ModSourceView* tab)
{
    const int32_t source = tab->getSource();
    // Sources with an editor page of their own first move the two page parameters off the values
    // that hide the strip. Macros and the wheel tab leave the pages alone.
    if ((source >= kFirstEnvSource && source <= kLastCurveSource) ||
        (source >= kFirstLFOYSource && source <= kLastLFOYSource)) {
        if (getParamPlainValue(static_cast<int32_t>(kPageID)) == 3.)
            setParamPlainValue(static_cast<int32_t>(kPageID), 0.);
        if (getParamPlainValue(static_cast<int32_t>(kSynthLowerPageID)) == 1.)
            setParamPlainValue(static_cast<int32_t>(kSynthLowerPageID), 0.);
    }
    showSourcePage(source);
    // The page follows the tab's main source, but the selection takes the effective source, which
    // can be the Y output of an LFO.
    setParamPlainValue(static_cast<int32_t>(kSelectedModSourceID), tab->getEffectiveSource());
    setTabValuesForSource(source);
}

// Raises values to 1 and does not lower any. Switching the other tabs off is the job of the
// kSelectedModSourceID branch in onParameterChanged. A tab also matches through its Y source, so
// source 41 lights the tab of source 8.
void ModSourceController::setTabValuesForSource(int32_t source)
{
    for (ModSourceView* tab : tabs_)
        if (tab->getSource() == source || tab->getYSource() == source) {
            tab->setValue(1.f);
            tab->invalid();
        }
}

void ModSourceController::refreshSelections()
{
    // Feeds the stored values through onParameterChanged as if they had just changed, so the rules
    // for tab states live in one place. Parameters that do not exist are passed over.
    for (vst3::ParamID id : {kSelectedModSourceID, kSelectedEnvID, kSelectedLFOID, kSelectedScalarCurveID})
        if (vst3::Parameter* parameter = controller_->getParameterObject(id))
            onParameterChanged(static_cast<int32_t>(id), parameter->getNormalized(), parameter);
}

bool ModSourceController::isStripShowing()
{
    // A missing parameter counts as 0, so an absent page parameter does not hide the strip.
    const auto plainOrZero = [this](vst3::ParamID id) {
        return controller_->getParameterObject(id) ? getParamPlainValue(static_cast<int32_t>(id)) : 0.;
    };
    const bool lowerPage = controller_->getParameterObject(kSynthLowerPageID) &&
                           getParamPlainValue(static_cast<int32_t>(kSynthLowerPageID)) == 1.;
    return plainOrZero(kPageID) == 0. && plainOrZero(kMainAreaID) == 0. && !lowerPage;
}

void ModSourceController::updateSelectedFlags(int32_t first, int32_t last, int32_t selectedSource)
{
    const bool showing = isStripShowing();
    // Touches just the tabs from first to last, which lets envelopes, LFOs and curves each keep
    // their own highlighted tab. When the strip is not showing, the whole range loses its
    // highlight.
    for (ModSourceView* tab : tabs_)
        if (tab->getSource() >= first && tab->getSource() <= last)
            tab->setHighlighted(tab->getSource() == selectedSource && showing);
    setTabValuesForSource(getSelectedModSource());
}

void ModSourceController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // A given parameter object decides the id, and its plain value is used. Without one, the tag
    // serves as the id and the value is taken as it comes.
    const auto id = parameter ? parameter->getInfo().id : static_cast<vst3::ParamID>(tag);
    const double v = parameter ? parameter->toPlain(normalized) : normalized;
    if (id == kMainAreaID || id == kPageID || id == kSynthLowerPageID) {
        visibleLFOTabs_ = -1;
        invalidateModulationDisplay();
        // Highlights depend on isStripShowing as well as on the selection, so a page change has to
        // run the three page selections again. The nested calls use other ids and so cannot come
        // back to this branch.
        for (vst3::ParamID selection : {kSelectedEnvID, kSelectedLFOID, kSelectedScalarCurveID})
            if (vst3::Parameter* p = controller_->getParameterObject(selection))
                onParameterChanged(static_cast<int32_t>(selection), p->getNormalized(), p);
    } else if (id == kShowMacrosID) {
        if (clipPlayerMacroContainer_)
            clipPlayerMacroContainer_->setVisible(normalized > 0.);
    } else if (id >= kFirstMacroNameTag && id < kFirstMacroNameTag + kNumMacros) {
        // The base class goes first, so the macro's name is written over whatever it puts in the
        // field. The early return keeps it from running a second time below.
        NorvaSubController::onParameterChanged(tag, normalized, parameter);
        for (CView* view : getViews())
            if (auto* field = dynamic_cast<CBitmapTextEdit*>(view);
                field && static_cast<vst3::ParamID>(field->getTag()) == id)
                refreshMacroNameField(field);
        return;
    } else if (id == kSelectedEnvID) {
        // Page parameters count from 0 within their kind: a value of 2 means source 4 for
        // envelopes, and 8 for LFOs in the next branch.
        updateSelectedFlags(kFirstEnvSource, kLastEnvSource,
                            static_cast<int32_t>(std::lround(v)) + kFirstEnvSource);
    } else if (id == kSelectedLFOID) {
        updateSelectedFlags(kFirstLFOSource, kLastLFOSource,
                            static_cast<int32_t>(std::lround(v)) + kFirstLFOSource);
    } else if (id == kSelectedScalarCurveID) {
        updateSelectedFlags(kFirstCurveSource, kLastCurveSource,
                            static_cast<int32_t>(std::lround(v)) + kFirstCurveSource);
    } else if (id == kSelectedModSourceID) {
        const auto source = static_cast<int32_t>(std::lround(v));
        for (ModSourceView* tab : tabs_) {
            // The test for 0 matters because tabs without a Y output hold 0 there, and would all
            // light up when no source is selected.
            const bool on = source != 0 && (tab->getSource() == source || tab->getYSource() == source);
            if (tab->getValue() != (on ? 1.f : 0.f)) {
                tab->setValue(on ? 1.f : 0.f);
                tab->invalid();
            }
        }
    }
    const char* type = controller_->getModuleTypeName(id);
    // Not part of the chain above, since LFO type parameters are recognised by module and index,
    // not by a fixed id. When the type changes, the tab gains or loses its Y source.
    if (type && std::strcmp(type, "LFO") == 0 && controller_->getModuleParamIndex(id) == kLFOTypeIndex) {
        const int32_t lfo = controller_->getModuleIndex(id);
        if (ModSourceView* tab = tabWithTag(kFirstLFOTabTag + static_cast<vst3::ParamID>(lfo)))
            tab->setYSource(hasYOutput(v) ? kFirstLFOYSource + lfo : 0);
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

// --- Edits ---------------------------------------------------------------------------------------

void ModSourceController::controlBeginEdit(CControl* control)
{
    // Selects the source as soon as the edit begins, before valueChanged runs selectTab.
    if (auto* tab = dynamic_cast<ModSourceView*>(control))
        setParamPlainValue(static_cast<int32_t>(kSelectedModSourceID), tab->getEffectiveSource());
    NorvaSubController::controlBeginEdit(control);
}

void ModSourceController::valueChanged(CControl* control)
{
    const auto tag = static_cast<vst3::ParamID>(control->getTag());
    if (auto* field = dynamic_cast<CBitmapTextEdit*>(control);
        field && tag >= kFirstMacroNameTag && tag < kFirstMacroNameTag + kNumMacros) {
        const auto macro = static_cast<int32_t>(tag - kFirstMacroNameTag);
        // The old name must be read before the edit is made, as the undo action has nothing else
        // to go back to.
        const std::string before =
            titleOf(controller_, kFirstMacroValueID + 1000u * static_cast<vst3::ParamID>(macro));
        const std::string after = field->getText();
        INorvaController* controller = controller_;
        // The actions capture the controller and copies of the names, not this page or the field,
        // because the undo history can outlive both.
        performAsOneStep(
            undo_, [controller, macro, after] { controller->setMacroName(macro, after.c_str(), true); },
            [controller, macro, before] { controller->setMacroName(macro, before.c_str(), true); });
        // Shows the name as the controller now reports it, which may differ from the typed text.
        refreshMacroNameField(field);
        return;
    }
    if (auto* tab = dynamic_cast<ModSourceView*>(control))
        selectTab(tab);
    NorvaSubController::valueChanged(control);
}

// --- Use counts, layout and live values ----------------------------------------------------------

void ModSourceController::updateUsageCounts()
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    std::array<int32_t, kNumSources> counts{};
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const ModSlotRouting routing = modSlotRouting(shared, slot);
        // A slot without a destination modulates nothing, so its sources do not count as used.
        if (routing.destination == -1)
            continue;
        // Main and aux count separately, so a slot that uses one source for both adds 2.
        for (int32_t source : {routing.main, routing.aux})
            if (source >= 0 && source < kNumSources)
                ++counts[static_cast<size_t>(source)];
    }
    const auto countOf = [&counts](int32_t source) {
        return source > 0 && source < kNumSources ? counts[static_cast<size_t>(source)] : 0;
    };
    for (ModSourceView* tab : tabs_)
        tab->setAssignCount(
            static_cast<uint8_t>(std::min(255, countOf(tab->getYSource()) + countOf(tab->getSource()))));
    for (CView* view : getViews()) {
        auto* control = dynamic_cast<CControl*>(view);
        const auto tag = control ? static_cast<vst3::ParamID>(control->getTag()) : 0u;
        // The name control of a macro is visible while at least one routed slot uses that macro.
        if (control && tag >= kFirstMacroNameTag && tag < kFirstMacroNameTag + kNumMacros)
            control->setVisible(countOf(kFirstMacroSource + static_cast<int32_t>(tag - kFirstMacroNameTag)) !=
                                0);
    }
}

// Returns a zero-based index. The result 0 means either that just the first LFO is used or that
// none is, which makes no difference to the layout.
int32_t ModSourceController::highestUsedLFO() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    int32_t highest = 0;
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const ModSlotRouting routing = modSlotRouting(shared, slot);
        if (routing.destination == -1)
            continue;
        for (int32_t source : {routing.main, routing.aux})
            if (isLFO(source))
                highest = std::max(highest, source - kFirstLFOSource);
    }
    return highest;
}

void ModSourceController::refreshTabs()
{
    // Six tabs do while the highest used index is 4 or less, which leaves the sixth LFO within
    // reach. Once index 5 is in use, all ten get room.
    const int32_t visible = highestUsedLFO() < 5 ? 6 : 10;
    if (visible != visibleLFOTabs_) {
        visibleLFOTabs_ = visible;
        std::array<ModSourceView*, kNumLFOs> lfoTabs{};
        for (int32_t lfo = 0; lfo < kNumLFOs; ++lfo)
            lfoTabs[static_cast<size_t>(lfo)] = tabWithTag(kFirstLFOTabTag + static_cast<vst3::ParamID>(lfo));
        // The first LFO's tab supplies the parent for all of them. Without that tab there is no
        // layout, but the counts below are still updated.
        CView* parent = lfoTabs[0] ? lfoTabs[0]->getParentView() : nullptr;
        if (parent) {
            const CCoord width = parent->getViewSize().getWidth();
            const CCoord height = parent->getViewSize().getHeight();
            const CCoord each = std::floor(width / visible);
            for (int32_t lfo = 0; lfo < kNumLFOs; ++lfo) {
                ModSourceView* tab = lfoTabs[static_cast<size_t>(lfo)];
                if (!tab)
                    continue;
                // Rounding down leaves spare pixels, which the last tab takes up. With ten tabs in
                // a width of 305, each gets 30 and the last gets 305 - 9 * 30 = 35.
                const CCoord tabWidth = lfo == kNumLFOs - 1 ? width - (visible - 1) * each : each;
                // Tabs beyond the visible number are still placed. With six visible in a width of
                // 300, index 6 starts at 300, past the parent's right edge.
                const CRect rect(lfo * each, 0., lfo * each + tabWidth, height);
                tab->setViewSize(rect);
                // The mouse area does not follow the view size by itself, so both have to be set
                // or clicks would land on the old position.
                tab->setMouseableArea(rect);
            }
            parent->invalid();
        }
        refreshSelections();
    }
    // Runs even when the layout stays as it is, since a routing change can alter counts and the
    // slots behind live values without changing the number of tabs.
    updateUsageCounts();
    liveValueSources_.clear();
}

void ModSourceController::animate()
{
    // Must come before the live-value step, because refreshTabs empties the list that is rebuilt
    // there.
    if (refreshMarker_ == -1 || visibleLFOTabs_ == -1)
        refreshTabs();
    // A macro renamed elsewhere (undo, another editor, a preset) shows in its field.
    for (CView* view : getViews())
        if (auto* field = dynamic_cast<CBitmapTextEdit*>(view); field && !field->isEditing())
            refreshMacroNameField(field);
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // Finds the pointers once and keeps them, so the search through the slots does not run on each
    // call. An emptied list has the wrong size and is filled again.
    if (liveValueSources_.size() != tabs_.size()) {
        liveValueSources_.assign(tabs_.size(), nullptr);
        for (size_t n = 0; n < tabs_.size(); ++n) {
            const int32_t source = tabs_[n]->getSource();
            if (!shared)
                continue;
            // The first envelope has a value of its own in the shared data, so it shows even when
            // no slot uses it.
            if (source == kFirstEnvSource) {
                liveValueSources_[n] = shared->modEnvelope1Value;
                continue;
            }
            // Other sources, such as macros and the wheel, keep a null pointer and show no live
            // value.
            if (!((source >= 3 && source <= kLastCurveSource) ||
                  (source >= kFirstLFOYSource && source <= kLastLFOYSource)))
                continue;
            // These sources have values per slot, not per source, so the first slot that uses the
            // source supplies the number. If source 8 is the aux of slot 3, the tab reads
            // modAuxValues + 3. A source in no slot stays null.
            for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
                const ModSlotRouting routing = modSlotRouting(shared, slot);
                if (routing.main == source && shared->modSourceValues) {
                    liveValueSources_[n] = shared->modSourceValues + slot;
                    break;
                }
                if (routing.aux == source && shared->modAuxValues) {
                    liveValueSources_[n] = shared->modAuxValues + slot;
                    break;
                }
            }
        }
    }
    const bool live =
        shared && shared->status && shared->status->sounding.load(std::memory_order_relaxed) != 0;
    for (size_t n = 0; n < tabs_.size(); ++n) {
        const double* value = liveValueSources_[n];
        // An empty optional clears the display when nothing sounds or the tab has no value to
        // read.
        tabs_[n]->setLiveValue(live && value ? std::optional<double>(*value) : std::nullopt);
    }
}

// --- Hover text ----------------------------------------------------------------------------------

bool ModSourceController::getHoverText(CControl* control)
{
    auto* tab = dynamic_cast<ModSourceView*>(control);
    if (!tab)
        return NorvaSubController::getHoverText(control);
    if (!tab->isAttached())
        return false;
    const int32_t source = tab->getEffectiveSource();
    std::string text = getViewTextAttribute(tab, true);
    // The tab's text describes the main output, so "Source" becomes "Y Source" while the Y output
    // is the effective one.
    if (source >= kFirstLFOYSource && source <= kLastLFOYSource)
        if (const size_t at = text.find("Source"); at != std::string::npos)
            text.insert(at, "Y ");
    if (tab->getAssignCount() != 0) {
        // Keeps just the first line, so the list of destinations replaces any further lines. Text
        // without a line break stays whole.
        text = text.substr(0, text.find('\n'));
        text += "\n______________\nDestinations:";
        const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
        for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
            const vst3::ParamID destination = controller_->getModSlotDestinationID(slot);
            if (destination == kNoParamID)
                continue;
            const ModSlotRouting routing = modSlotRouting(shared, slot);
            // A destination reached through aux gets a star. A slot that has the source as both
            // main and aux is listed once, without the star.
            if (routing.main == source)
                text += "\n" + getParamTitle(static_cast<int32_t>(destination));
            else if (routing.aux == source)
                text += "\n" + getParamTitle(static_cast<int32_t>(destination)) + "*";
        }
    }
    if (text.empty())
        tab->removeAttribute(kTooltipTextAttribute);
    else
        tab->setAttribute(kTooltipTextAttribute, static_cast<uint32_t>(text.size() + 1), text.c_str());
    return true;
}

// --- Dragging tabs -------------------------------------------------------------------------------

void ModSourceController::beginControlDrag(CView* view, CPoint&, const CButtonState& buttons)
{
    auto* tab = dynamic_cast<ModSourceView*>(view);
    if (!tab)
        return;
    // Shift alone exports instead of dragging. With Alt held too, the drag goes on, because onDrop
    // reads that pair as a copy with modulations.
    if ((buttons.getModifierState() & kShift) && !(buttons.getModifierState() & kAlt)) {
        exportLFOAsMidi(this, tab);
        return;
    }
    const int32_t source = tab->getSource();
    const auto shownEnv = static_cast<int32_t>(getParamPlainValue(static_cast<int32_t>(kSelectedEnvID)));
    const auto shownLFO = static_cast<int32_t>(getParamPlainValue(static_cast<int32_t>(kSelectedLFOID)));
    // Hovering over tabs switches pages during the drag, so the page shown now is remembered as a
    // source number. With envelope page 1 showing, dragging source 4 stores 3. Nothing is stored
    // when the dragged source is the one already showing.
    if (isEnv(source) && source != shownEnv + kFirstEnvSource)
        restoreSourceAfterDrag_ = shownEnv + kFirstEnvSource;
    else if (isLFO(source) && source != shownLFO + kFirstLFOSource)
        restoreSourceAfterDrag_ = shownLFO + kFirstLFOSource;
    CFrame* frame = tab->getFrame();
    if (!frame)
        return;
    double scale = 1.;
    uint32_t size = 0;
    // Falls back to 1 if the attribute is missing, has another size or is not positive. Writing
    // the test as !(scale > 0.) also catches NaN.
    if (!frame->getAttribute(kVellZoomFactorAttribute, sizeof(scale), &scale, size) ||
        size != sizeof(scale) || !(scale > 0.))
        scale = 1.;
    // Carries the effective source, so a tab set to its Y output drags a number from 39 to 48,
    // which does not count as an LFO when dropped on a tab.
    const auto bytes = ModSourceDragInfo::encode(tab->getEffectiveSource());
    auto package =
        makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    DragDescription description(package, CPoint(-8. * scale, -2. * scale), tab->getDragBitmap(scale));
    frame->doDrag(description, dragCallback_);
}

// An empty result means the drag is not decided here, and onDragEnter then asks onDragMove. Page
// changes happen just when hover is true.
std::optional<DragOperation> ModSourceController::checkTabDrag(CView* view, DragEventData data, bool hover)
{
    auto* tab = dynamic_cast<ModSourceView*>(view);
    if (!tab)
        return std::nullopt;
    const int32_t target = tab->getSource();
    // A file held over an LFO tab opens that LFO's page, so the user can go on to drop the file
    // there.
    if (isLFO(target) && !getDropFilePath(data.drag, 0).empty()) {
        if (hover)
            selectTab(tab);
        return std::nullopt;
    }
    const int32_t dragged = getDraggedModSource(data.drag);
    if (dragged < 0)
        return std::nullopt;
    // Comes before the test for the same kind, so a source of another kind also opens the page of
    // the envelope or LFO tab it passes over.
    if (hover && (isEnv(target) || isLFO(target)) && isStripShowing())
        showSourcePage(target);
    const bool sameKind = (isEnv(dragged) && isEnv(target)) || (isLFO(dragged) && isLFO(target)) ||
                          (isMacro(dragged) && isMacro(target));
    if (!sameKind)
        return std::nullopt;
    // Reads the page parameter after showSourcePage may have moved it, so the remembered source
    // follows the tabs of the same kind that the drag enters. Swapping the two steps would change
    // what a cancelled drag returns to.
    if (hover && restoreSourceAfterDrag_ >= 0) {
        if (isEnv(dragged))
            restoreSourceAfterDrag_ =
                static_cast<int32_t>(getParamPlainValue(static_cast<int32_t>(kSelectedEnvID))) +
                kFirstEnvSource;
        else if (isLFO(dragged))
            restoreSourceAfterDrag_ =
                static_cast<int32_t>(getParamPlainValue(static_cast<int32_t>(kSelectedLFOID))) +
                kFirstLFOSource;
    }
    if (dragged == target)
        return DragOperation::None;
    return data.modifiers.has(ModifierKey::Alt) ? DragOperation::Copy : DragOperation::Move;
}

DragOperation ModSourceController::onDragEnter(CView* view, DragEventData data)
{
    if (auto handled = checkTabDrag(view, data, true))
        return *handled;
    return onDragMove(view, data);
}

// Gives the same answers for tabs as checkTabDrag but changes no page, as it may run for each
// mouse movement. The rules in the two must stay alike, or the cursor would change between
// entering and moving.
DragOperation ModSourceController::onDragMove(CView* view, DragEventData data)
{
    auto* tab = dynamic_cast<ModSourceView*>(view);
    if (!tab)
        return NorvaSubController::onDragMove(view, data);
    const int32_t target = tab->getSource();
    if (isLFO(target) && !getDropFilePath(data.drag, 0).empty())
        return DragOperation::None;
    const int32_t dragged = getDraggedModSource(data.drag);
    if (dragged < 0)
        return DragOperation::None;
    const bool sameKind = (isEnv(dragged) && isEnv(target)) || (isLFO(dragged) && isLFO(target)) ||
                          (isMacro(dragged) && isMacro(target));
    if (!sameKind || dragged == target)
        return DragOperation::None;
    return data.modifiers.has(ModifierKey::Alt) ? DragOperation::Copy : DragOperation::Move;
}

bool ModSourceController::onDrop(CView* view, DragEventData data)
{
    auto* tab = dynamic_cast<ModSourceView*>(view);
    const int32_t dragged = getDraggedModSource(data.drag);
    if (tab && dragged >= 0 && dragged != tab->getSource()) {
        const int32_t target = tab->getSource();
        const bool copy = data.modifiers.has(ModifierKey::Alt);
        // Shift matters for copies here. The swap calls do not receive it.
        const bool withModulations = data.modifiers.has(ModifierKey::Shift);
        bool done = true;
        if (isEnv(dragged) && isEnv(target)) {
            if (copy)
                copyEnv(undo_, sender_, controller_, dragged, target, withModulations);
            else
                swapEnvs(undo_, sender_, controller_, dragged, target);
        } else if (isLFO(dragged) && isLFO(target)) {
            if (copy)
                copyLFO(*context_, undo_, sender_, controller_, dragged, target, withModulations);
            else
                swapLFOs(*context_, undo_, sender_, controller_, dragged, target);
        } else if (isMacro(dragged) && isMacro(target)) {
            if (copy)
                copyMacro(undo_, sender_, controller_, dragged, target, withModulations);
            else
                swapMacros(undo_, sender_, controller_, dragged, target);
        } else {
            // Kinds that do not match, including a dragged Y source, go on to the base class as an
            // ordinary drop.
            done = false;
        }
        if (done) {
            // A finished swap or copy must not be followed by a return to the old page, so the
            // memory is cleared before the target tab is selected.
            restoreSourceAfterDrag_ = -1;
            selectTab(tab);
            return true;
        }
    }
    return NorvaSubController::onDrop(view, data);
}

void ModSourceController::dragEnded(DragOperation result)
{
    // None means the drag ended without effect. The remembered source is selected first, and the
    // page is then set from the selection, so the order matters. Without a remembered source, the
    // page goes back to the selected envelope or LFO: source 8 gives LFO page 2.
    if (result == DragOperation::None) {
        if (isEnv(restoreSourceAfterDrag_) || isLFO(restoreSourceAfterDrag_))
            setParamPlainValue(static_cast<int32_t>(kSelectedModSourceID), restoreSourceAfterDrag_);
        const int32_t selected = getSelectedModSource();
        if (isEnv(selected))
            setParamPlainValue(static_cast<int32_t>(kSelectedEnvID), selected - kFirstEnvSource);
        else if (isLFO(selected))
            setParamPlainValue(static_cast<int32_t>(kSelectedLFOID), selected - kFirstLFOSource);
    }
    // Cleared whatever the result, so that a later drag cannot bring back a source from this one.
    restoreSourceAfterDrag_ = -1;
}

// Returns to the dragged source's own page once the pointer leaves the area of its kind. Inside
// the area, the tabs under the pointer choose the page.
void ModSourceController::followDraggedSource(DragEventData data)
{
    const int32_t dragged = getDraggedModSource(data.drag);
    const auto outside = [&data](CViewContainer* area) {
        // Works on a copy, because frameToLocal changes the point in place. Left and top edges
        // count as inside, right and bottom edges as outside.
        CPoint where = data.pos;
        area->frameToLocal(where);
        const CRect size = area->getViewSize();
        const CCoord x = where.x - size.left;
        const CCoord y = where.y - size.top;
        return !(x >= 0. && x < size.getWidth() && y >= 0. && y < size.getHeight());
    };
    const auto show = [this](vst3::ParamID id, int32_t value) {
        // Drag events come in quick succession, so the parameter is written just when its value
        // would change.
        if (static_cast<int32_t>(getParamPlainValue(static_cast<int32_t>(id))) != value)
            setParamPlainValue(static_cast<int32_t>(id), value);
    };
    // The area pointer is tested before outside is called, since outside uses it without a check.
    // A negative number, meaning that no source is dragged, matches none of the branches.
    if (isEnv(dragged) && envDragArea_ && outside(envDragArea_))
        show(kSelectedEnvID, dragged - kFirstEnvSource);
    else if (isLFO(dragged) && lfoDragArea_ && outside(lfoDragArea_))
        show(kSelectedLFOID, dragged - kFirstLFOSource);
    else if ((dragged == kFirstCurveSource || dragged == kLastCurveSource) && scalarCurveDragArea_ &&
             outside(scalarCurveDragArea_))
        show(kSelectedScalarCurveID, dragged - kFirstCurveSource);
}
