/*
 * Runs the page of a spectral oscillator slot: the spectrogram with its low and high frequency
 * handles, and a filter that is either a drawn curve or a row of a loaded table. Edits go out as
 * parameter changes or as messages through sender_, and animate() polls spectralState_ and the
 * modulated parameters to bring the views up to date. hasFilterTable() chooses between the two
 * filter sources in menus, layout and drawing. Rocker and handle gestures need their begin, change
 * and end calls in that order, as the first stores what the last uses or closes.
 */
#include "source/GUI/Osc/SpectralOscController.h"

#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Osc/SoundingVoices.h"
#include "source/GUI/Osc/SpectralFilterDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellSwitches.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace vgui;

namespace spectral_page {

// Ids are a base plus 1000 per slot, as getYAxisParamIdForAssignment() builds them.
constexpr vst3::ParamID kVolumeBase = 1000001;
constexpr vst3::ParamID kTypeBlockBase = 204000000;
constexpr int32_t kLastSpectralSlot = 2;
// The constructor registers a listener for each of these.
constexpr int32_t kTemplateTags[] = {
    SpectralOscController::kFreqLoTag,       SpectralOscController::kFreqHiTag,
    SpectralOscController::kLoHiPostTag,     SpectralOscController::kLoHiSmoothTag,
    SpectralOscController::kShiftTag,        SpectralOscController::kWetDryTag,
    SpectralOscController::kShowWaveformTag, WarpOscControllerBase::kWarpTag};
constexpr const char* kCurveTooltip =
    "Show/hide the Spectral Filter editor or right-click to select a Wavetable.";
constexpr const char* kTableTooltip = "Click to select a Wavetable.";

// A file the filter rocker steps to: a picture or a wavetable file.
bool isFilterTableFile(const std::string& path)
{
    const auto dot = path.rfind('.');
    if (dot != std::string::npos) {
        std::string extension = path.substr(dot + 1, 3);
        // The cast to unsigned char keeps std::tolower defined for bytes above 127. Lower-casing
        // makes the test ignore case, so "PNG" passes as well.
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == "png")
            return true;
    }
    return classifyWavetableFile(path) == 1;
}

}  // namespace spectral_page

namespace sp = spectral_page;

SpectralOscController::SpectralOscController(IController* parent, INorvaController* controller, int32_t slot,
                                             const UIDescription* description, IRunLoopService* runLoop)
    : XYSampleBasedOscController(parent, controller, kOsc_Spectral, "SpectralOsc", slot, description, runLoop,
                                 kYAxisTag, kShowXYTag, SpectralOscState::kNumYAxisAssignments),
      filterTableMenu_(vst3::IPtr<MenuData>::adopt(new WaveTableMenuData()))
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // Without shared data, or for a slot above 2, no state is looked up, which is why the methods
    // below test spectralState_ for null.
    if (shared && slot >= 0 && slot <= sp::kLastSpectralSlot)
        if (const OscState* osc = shared->oscStates[static_cast<size_t>(slot)])
            spectralState_ = osc->spectralState();
    filterCurve_.resetToTriangle(false);
    filterCurve_.resetToConstant();
    for (int32_t tag : sp::kTemplateTags)
        listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
    // The cursor follows every parameter the Y axis may drive.
    for (int32_t assignment = 1; assignment < SpectralOscState::kNumYAxisAssignments; ++assignment)
        if (const vst3::ParamID id = getYAxisParamIdForAssignment(assignment); id != kNoParamID)
            listenForParamChanges(nullptr, id, true);
    // Finds an id for each handle: the controller's mapping first, then the page's own tag lookup,
    // and at last the tag itself. Handle drags and modulation drops use freqIds_ directly, without
    // testing it again.
    for (size_t k = 0; k < 2; ++k) {
        const int32_t tag = k == 0 ? kFreqLoTag : kFreqHiTag;
        vst3::ParamID id = controller_->getParamIDFor("SpectralOsc", slot, tag);
        if (id == kNoParamID)
            id = getParamIdForTag(tag);
        freqIds_[k] = id == kNoParamID ? static_cast<vst3::ParamID>(tag) : id;
    }
}

SpectralOscController::~SpectralOscController() = default;

// Adds 1000 per slot to a base: volume in slot 2 is 1000001 + 2000 = 1002001. Volume is answered
// for slots 0 to 4, the spectral parameters for 0 to 2; anything else gives kNoParamID, which
// callers must test for.
vst3::ParamID SpectralOscController::getYAxisParamIdForAssignment(int32_t assignment) const
{
    const int32_t n = getModuleIndex();
    const auto slot = static_cast<vst3::ParamID>(n) * 1000;
    if (assignment == SpectralOscState::kYAxisOscVolume)
        return n >= 0 && n <= 4 ? sp::kVolumeBase + slot : kNoParamID;
    if (n < 0 || n > sp::kLastSpectralSlot)
        return kNoParamID;
    switch (assignment) {
    case SpectralOscState::kYAxisSpectralWarp:
        return sp::kTypeBlockBase + slot + SpectralOscState::kParamWarp;
    case SpectralOscState::kYAxisSpectralWarp2:
        return sp::kTypeBlockBase + slot + SpectralOscState::kParamWarp2;
    case SpectralOscState::kYAxisSpectralSpecFltShift:
        return sp::kTypeBlockBase + slot + SpectralOscState::kParamSpecFltShift;
    case SpectralOscState::kYAxisSpectralSpecFltWetDry:
        return sp::kTypeBlockBase + slot + SpectralOscState::kParamSpecFltWetDry;
    case SpectralOscState::kYAxisSpectralFreqLo:
        return sp::kTypeBlockBase + slot + SpectralOscState::kParamFreqLo;
    case SpectralOscState::kYAxisSpectralFreqHi:
        return sp::kTypeBlockBase + slot + SpectralOscState::kParamFreqHi;
    default:
        return kNoParamID;
    }
}

// --- Content -------------------------------------------------------------------------------------

double SpectralOscController::getLiveStartPosition() const
{
    // -1.0 stands for no live position when the slot has no spectral state.
    return spectralState_ ? spectralState_->startPosition.load(std::memory_order_relaxed) : -1.0;
}

bool SpectralOscController::isContentEmbeddable() const
{
    const std::shared_ptr<const OscSample> sample = getSample();
    // Either source is enough: a sample with frames, or a table that came from a file.
    return (sample && sample->frames() > 0) || (spectralState_ && spectralState_->tableFileBacked());
}

bool SpectralOscController::isContentEmbedded() const
{
    const std::shared_ptr<const OscSample> sample = getSample();
    // hasFilterTable() comes first because the state is dereferenced after it without a null test
    // of its own.
    return (sample && sample->embedded) || (hasFilterTable() && spectralState_->tableEmbedded());
}

bool SpectralOscController::tableFileMissing() const
{
    // Tries the file on each call with a table loaded, so keep it off the animation path; it is
    // meant for moments such as an edit or a check.
    return hasFilterTable() && !fileOpensForReading(spectralState_->tablePath());
}

bool SpectralOscController::checkContentFiles(bool embed)
{
    const std::shared_ptr<const OscSample> sample = getSample();
    // The table is judged before the sample. A failed table ends the check with one alert; with a
    // good table the sample is checked next, unless there is none or, when not embedding, it has
    // no path.
    if (hasFilterTable()) {
        bool tableOk = true;
        if (embed && spectralState_->frameCount() > kMaxEmbeddableFrames) {
            // Without norva_ the alert is lost but the check still fails. The "%ss" in the text is
            // a placeholder plus a plural s: "wavetable" gives "wavetables".
            if (norva_)
                norva_->alert("Error",
                              "The %ss are too large to embed. The maximum embeddable size is 64 MB.",
                              "wavetable");
            tableOk = false;
        } else if (!embed && spectralState_->tableFileBacked() && tableFileMissing()) {
            if (norva_)
                norva_->alert("Error", "Some of the %s files no longer exist.", "wavetable");
            tableOk = false;
        }
        if (!tableOk || !sample || (!embed && sample->path.empty()))
            return tableOk;
    }
    return SampleBasedOscControllerBase::checkContentFiles(embed);
}

void SpectralOscController::createContentLabel()
{
    createPublishedContentLabel();
}

void SpectralOscController::addEmbedOptionToFileMenu()
{
    const std::shared_ptr<const OscSample> sample = getSample();
    // The item needs a sample with frames here; for a table alone, the filter table menu offers
    // embedding.
    if (!contentMenu_ || !sample || sample->frames() <= 0)
        return;
    auto* item = new LambdaMenuItem("Embed in Preset", [this] { toggleEmbedContent(); });
    item->setChecked(isContentEmbedded());
    contentMenu_->addEntry(item);
}

void SpectralOscController::updateEmbedButton(bool missing)
{
    // A failed table load counts as missing content too, beside what the caller reports.
    XYSampleBasedOscController::updateEmbedButton(missing ||
                                                  (spectralState_ && spectralState_->loadError() != 0));
}

void SpectralOscController::refreshDisplayFromSample()
{
    SpectrogramDisplay* display = getDisplay();
    if (!display || !norva_)
        return;
    showPublishedSample();
    // Slices come from the published record. updateFilterRow() follows, so a newly shown sample
    // gets the current filter.
    display->setSlices(norva_->getOscSampleData(getModuleIndex()).sliceMarkers);
    updateFilterRow();
}

void SpectralOscController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (!prepareContentMenu(menu))
        XYSampleBasedOscController::onOptionMenuPrePopup(menu);
}

// --- Views ---------------------------------------------------------------------------------------

CView* SpectralOscController::createView(const UIAttributes& attributes, const UIDescription* description)
{
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    // The view gets a pointer to the member filterCurve_, not a copy. animate() can therefore
    // assign a new curve and just call curveChanged(), but this controller must stay alive for as
    // long as the view may draw.
    if (name && *name == "FilterDisplay")
        return new SpectralFilterDisplay(CRect(), this, &filterCurve_);
    return XYSampleBasedOscController::createView(attributes, description);
}

CView* SpectralOscController::verifyView(CView* view, const UIAttributes& attributes,
                                         const UIDescription* description)
{
    if (auto* display = dynamic_cast<SpectrogramDisplay*>(view)) {
        bindXYDisplay(display);
        // Listeners report later changes, so a new display is given the current value of each
        // parameter here. A tag for which parameterForTag() finds nothing is skipped. The manual
        // position is passed by its id in place of a tag.
        if (display == getDisplay()) {
            const vst3::ParamID manual = getManualPositionParamId();
            for (int32_t tag : {kFreqLoTag, kFreqHiTag, kLoHiPostTag, kLoHiSmoothTag, kShiftTag, kWetDryTag,
                                kShowWaveformTag, kWarpTag, kWarpMenuTag, kWarpMenu2Tag, kYAxisTag,
                                kShowXYTag, static_cast<int32_t>(manual)})
                if (vst3::Parameter* parameter = parameterForTag(tag))
                    onParameterChanged(tag, parameter->getNormalized(), parameter);
            updateFilterRow();
        }
    }
    if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view); menu && menu->getTag() == kContentMenuTag) {
        bindContentMenu(menu);
        // The sample file is stepped by the table rocker.
        contentMenuTag_ = kTableRockerTag;
        if (norva_)
            onFileMenuPrePopup(norva_->getOscSampleData(getModuleIndex()).path);
        createContentLabel();
    }
    // A template may leave out these views, so later code tests the pointers before using them.
    if (dynamic_cast<SpectralFilterDisplay*>(view))
        registerView(view, filterDisplay_);
    const std::string& label = getViewLabel(attributes);
    if (label == "FilterRocker")
        registerView(view, filterRocker_);
    else if (label == "FilterHover")
        registerView(view, filterHover_);
    if (auto* control = dynamic_cast<CControl*>(view); control && control->getTag() == kOpenCurveEditTag)
        registerView(view, curveEditButton_);
    return XYSampleBasedOscController::verifyView(view, attributes, description);
}

// --- Filter --------------------------------------------------------------------------------------

double SpectralOscController::modulated(int32_t tag)
{
    // A tag without a parameter reads as 0.0, so callers need no test of their own.
    const vst3::ParamID id = getParamIdForTag(tag);
    return id == kNoParamID ? 0.0 : controller_->getModulatedParamValue(id, false);
}

// Picks the table row from the modulated value of the shift parameter. With 4 frames, 0.5 gives
// 1.999998 and so row 1, and 1.0 gives 3.999996 and so row 3: the factor just under 1 keeps full
// scale from reaching row 4. The pointer leads into the state's own frames, kFrameSize floats per
// row, and is null without a table.
const float* SpectralOscController::currentTableRow() const
{
    if (!hasFilterTable())
        return nullptr;
    // The frames present bound the row, whatever the shown count says meanwhile.
    const int32_t frames = std::min(spectralState_->frameCount(), SpectralOscState::kMaxFrames);
    // The lookup by tag isn't callable on a const page, hence the cast.
    const vst3::ParamID id = const_cast<SpectralOscController*>(this)->getParamIdForTag(kShiftTag);
    const double m = id == kNoParamID ? 0.0 : controller_->getModulatedParamValue(id, false);
    const auto row =
        std::clamp(static_cast<int32_t>(std::floor(std::abs(m) * 0.999999 * frames)), 0, frames - 1);
    return spectralState_->frames() + static_cast<size_t>(row) * SpectralOscState::kFrameSize;
}

// Gives the spectrogram the filter to show: the current table row or, failing that, the rendered
// curve. With a table the shift parameter has already chosen the row, so filterShift is 0; for the
// curve, 0..1 becomes -1..1, and 0.25 gives -0.5.
void SpectralOscController::updateFilterRow()
{
    SpectrogramDisplay* display = getDisplay();
    if (!display)
        return;
    // Settings are fetched, changed and set back whole, which keeps the fields that other methods
    // wrote.
    OverlaySpectrumSettings settings = display->getSettings();
    settings.filterShift = hasFilterTable() ? 0.0f : static_cast<float>(2.0 * modulated(kShiftTag) - 1.0);
    display->setSettings(settings);
    if (const float* row = currentTableRow())
        display->setFilterTable(row);
    else
        display->setFilterTable(spectralState_ ? spectralState_->renderedCurve().data() : nullptr);
}

void SpectralOscController::sendFilterTableLoad(const std::string& path, bool embed) const
{
    if (sender_)
        sender_->sendLoadSpectralFilterTable(getModuleIndex(), path.c_str(), embed);
}

// Builds the way back to the table given by path and embedded. Call it before sending a new load,
// as it checks the file of the table loaded now; if that can't be opened, a reload by path has
// nothing to read, so the whole oscillator is snapshotted instead. The reload lambda holds copies
// and the sender pointer, not this page, so it doesn't need the page to stay open, only the
// sender.
std::function<void()> SpectralOscController::filterTableUndo(const std::string& path, bool embedded)
{
    if (tableFileMissing())
        return makeUndoLambda();
    const DSPMessageSender* sender = sender_;
    const int32_t slot = getModuleIndex();
    return [sender, slot, path, embedded] {
        if (sender)
            sender->sendLoadSpectralFilterTable(slot, path.c_str(), embedded);
    };
}

// Loads a table as an undoable step; an empty path returns to the drawn curve. Choosing the path
// already loaded does nothing, so no empty undo step appears. The undo is built before the load is
// sent, while the state still describes the old table.
void SpectralOscController::loadFilterTable(const std::string& path)
{
    const std::string current = spectralState_ ? spectralState_->tablePath() : std::string();
    if (path == current)
        return;
    std::function<void()> undo = filterTableUndo(current, spectralState_ && spectralState_->tableEmbedded());
    const DSPMessageSender* sender = sender_;
    const int32_t slot = getModuleIndex();
    performAsOneStep(
        undo_,
        [sender, slot, path] {
            if (sender)
                sender->sendLoadSpectralFilterTable(slot, path.c_str(), false);
        },
        std::move(undo));
}

// Built anew for each opening so that checks and items match the state. The table list is filled
// first, then the loaded path is selected in it, and only then is "Curve Filter" with its
// separator put in front, which moves the listed entries down by two.
SharedPointer<VellOptionMenu> SpectralOscController::createFilterTableMenu()
{
    auto menu = makeOwned<VellOptionMenu>(kMultipleCheckStyle);
    menu->setTag(kFilterTableMenuTag);
    menu->setListener(this);
    const bool table = hasFilterTable();
    if (!table)
        filterTableMenu_->clearSelection(false);
    filterTableMenu_->populateMenu(menu);
    if (table && !spectralState_->tablePath().empty())
        filterTableMenu_->selectPath(menu, spectralState_->tablePath().c_str(), false, false);
    auto* curve = new LambdaMenuItem("Curve Filter", [this] { loadFilterTable({}); });
    curve->setChecked(!table);
    menu->addEntry(curve, 0);
    menu->addSeparator(1);
    // A load error offers the search for files instead of embedding; without an error, a table
    // that isn't backed by a file gets neither item.
    if (spectralState_ && spectralState_->loadError() != 0) {
        menu->addSeparator();
        menu->addEntry(new LambdaMenuItem("Locate Missing Files...", [this] {
            controller_->setParamAndPerformEdit(kShowMissingFileDialogID, 1.0);
        }));
    } else if (spectralState_ && spectralState_->tableFileBacked()) {
        menu->addSeparator();
        auto* embed = new LambdaMenuItem("Embed in Preset", [this] { toggleEmbedContent(); });
        embed->setChecked(isContentEmbedded());
        menu->addEntry(embed);
    }
    return menu;
}

bool SpectralOscController::filterTableChosen(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    std::string path;
    // A negative index is taken as 0. When the menu data finds no path for the item, nothing is
    // loaded.
    if (!filterTableMenu_->getPathForMenuItem(menu, chosenIn ? chosenIn : menu, std::max(index, 0), path))
        return false;
    loadFilterTable(path);
    // A chosen table replaces the curve, so the curve editor is closed; an empty path leaves the
    // editor as it is.
    if (!path.empty())
        setParamNormalized(kOpenCurveEditTag, 0.0);
    return true;
}

bool SpectralOscController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn,
                                                       int32_t index)
{
    if (menu && menu->getTag() == kFilterTableMenuTag) {
        // The result is ignored: the menu is the page's own, so the base never sees a choice from
        // it.
        filterTableChosen(menu, chosenIn, index);
        return true;
    }
    return XYSampleBasedOscController::onOptionMenuSetPopupResult(menu, chosenIn, index);
}

// --- Controls ------------------------------------------------------------------------------------

bool SpectralOscController::isHandleDrag(CControl* control) const
{
    // True only for a drag of the low or high frequency handle. The begin, change and end
    // callbacks share this test and read the drag target again each time, so the display has to
    // keep its target until controlEndEdit() has run.
    SpectrogramDisplay* display = getDisplay();
    if (!display || control != display || display->isCursorDragging())
        return false;
    const int32_t target = display->getDragTarget();
    return target == SpectrogramDisplay::kLowMarker || target == SpectrogramDisplay::kHighMarker;
}

// Sends the load of the next or previous table, and needs a spectral state. A file outside the
// content folder steps through its own folder; an empty path or one inside goes through the menu's
// list. With no neighbour, nothing is sent. No undo is recorded here, since controlBeginEdit() and
// controlEndEdit() make one step of the whole gesture.
void SpectralOscController::rockerStep(int32_t direction)
{
    std::string path = spectralState_->tablePath();
    const std::string root = MenuData::contentFolder();
    if (!path.empty() && path.compare(0, root.size(), root) != 0) {
        if (!getAdjacentFileInFolder(path, direction, sp::isFilterTableFile))
            return;
    } else if (!filterTableMenu_->selectAdjacent(nullptr, direction, path)) {
        path.clear();
    }
    if (!path.empty())
        sendFilterTableLoad(path, false);
}

void SpectralOscController::valueChanged(CControl* control)
{
    if (control && control == curveEditButton_ && hasFilterTable()) {
        // With a table the button opens the table menu instead of the editor.
        if (vst3::Parameter* open = parameterForTag(kOpenCurveEditTag))
            control->setValue(static_cast<float>(open->getNormalized()));
        auto menu = createFilterTableMenu();
        const CRect r = control->getViewSize();
        // The frame keeps the menu while it is open: it takes a reference of its own, as the list
        // of the filter tables holds the menu too.
        menu->remember();
        // If popup() fails, the extra reference is released here, or the menu would leak.
        if (!menu->popup(control, CPoint(r.left, r.bottom)))
            menu->forget();
        return;
    }
    if (control && control == filterRocker_ && hasFilterTable()) {
        const auto direction = static_cast<int32_t>(std::lround(control->getValue()));
        // A value that rounds to 0 loads nothing and just goes on to the base.
        if (direction == 1 || direction == -1) {
            const std::string before = spectralState_->tablePath();
            std::string path = before;
            const std::string root = MenuData::contentFolder();
            // The neighbour is looked for on a copy of the path first: if a file outside the
            // content folder has none, the base gets the control and no step is tried. After a
            // step the control still reaches the base at the end.
            if (!path.empty() && path.compare(0, root.size(), root) != 0 &&
                !getAdjacentFileInFolder(path, direction, sp::isFilterTableFile)) {
                XYSampleBasedOscController::valueChanged(control);
                return;
            }
            rockerStep(direction);
        }
    }
    if (isHandleDrag(control)) {
        const int32_t target = getDisplay()->getDragTarget();
        const vst3::ParamID id = target == SpectrogramDisplay::kLowMarker ? freqIds_[0] : freqIds_[1];
        // The id is passed in place of a tag. Returning afterwards keeps the base from handling
        // the same drag as one of its own edits.
        setParamNormalized(static_cast<int32_t>(id), getDisplay()->getDragValue());
        return;
    }
    XYSampleBasedOscController::valueChanged(control);
}

void SpectralOscController::controlBeginEdit(CControl* control)
{
    if (control && control == filterRocker_) {
        // Path and undo are captured before the first step, so moving the rocker from table A
        // through B to C gives one undo entry that returns to A.
        rockerPath_ = spectralState_ ? spectralState_->tablePath() : std::string();
        rockerUndo_ = filterTableUndo(rockerPath_, spectralState_ && spectralState_->tableEmbedded());
    }
    if (isHandleDrag(control)) {
        // Opens the edit that controlEndEdit() closes; both must name the same id, or the host
        // would see an edit that never ends.
        controller_->beginEdit(getDisplay()->getDragTarget() == SpectrogramDisplay::kLowMarker ? freqIds_[0]
                                                                                               : freqIds_[1]);
        return;
    }
    XYSampleBasedOscController::controlBeginEdit(control);
}

void SpectralOscController::controlEndEdit(CControl* control)
{
    if (control && control == filterRocker_) {
        // The load travels as a message, so the state may still name the old table when the
        // gesture ends; the menu's selection has already moved on.
        const std::string now = filterTableMenu_->getSelectedPath();
        const std::string current = spectralState_ ? spectralState_->tablePath() : std::string();
        // The step loaded the path the rocker reached (inside the folder: the menu's selection).
        const std::string loaded = now.empty() ? current : now;
        // A gesture that ends on the table it began with records nothing.
        if (loaded != rockerPath_ && undo_ && rockerUndo_) {
            const DSPMessageSender* sender = sender_;
            const int32_t slot = getModuleIndex();
            undo_->addLambdaAction(
                [sender, slot, loaded] {
                    if (sender)
                        sender->sendLoadSpectralFilterTable(slot, loaded.c_str(), false);
                },
                rockerUndo_);
        }
        // Dropped so that a later gesture can't reuse this path and undo.
        rockerPath_.clear();
        rockerUndo_ = nullptr;
    }
    if (isHandleDrag(control)) {
        const vst3::ParamID id =
            getDisplay()->getDragTarget() == SpectrogramDisplay::kLowMarker ? freqIds_[0] : freqIds_[1];
        controller_->endEdit(id);
        return;
    }
    XYSampleBasedOscController::controlEndEdit(control);
}

// --- Parameters ----------------------------------------------------------------------------------

float SpectralOscController::binsPerHz() const
{
    // The result is 4096 divided by the sample rate: about 0.0929 at 44100, which is also the rate
    // assumed without a status. A rate that is zero, negative or not finite gives 0, so binOf()
    // then yields bin 0.
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const double rate =
        shared && shared->status ? shared->status->sampleRate.load(std::memory_order_relaxed) : 44100.0;
    return rate > 0.0 && std::isfinite(rate) ? static_cast<float>(4096.0 / rate) : 0.0f;
}

// Turns a frequency parameter into a bin, cut towards zero: 1000 Hz at 44100 gives 92.88 and so
// 92. Without the parameter the low end is 0 and the high end kBins, which leaves the range open.
// Clamping comes before the cast because converting a double too large for int32_t is undefined.
int32_t SpectralOscController::binOf(int32_t tag, double normalized)
{
    vst3::Parameter* parameter = parameterForTag(tag);
    if (!parameter)
        return tag == kFreqHiTag ? SpectrogramDisplay::kBins : 0;
    const float hz = static_cast<float>(parameter->toPlain(normalized));
    const double bin = std::trunc(static_cast<double>(hz * binsPerHz()));
    return static_cast<int32_t>(std::clamp(bin, -1.0, 1.0e6));
}

void SpectralOscController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    SpectrogramDisplay* display = getDisplay();
    // The tag argument can be a template tag or a raw id, as the constructor listens for both, so
    // the branches below compare looked-up ids instead of tags.
    const vst3::ParamID id = parameter ? parameter->getInfo().id : getParamIdForTag(tag);
    if (display && id != kNoParamID) {
        OverlaySpectrumSettings settings = display->getSettings();
        const auto is = [this, id](int32_t t) { return id == getParamIdForTag(t); };
        const double plain = parameter ? parameter->toPlain(normalized) : 0.0;
        if (is(kWarpMenuTag))
            settings.warpMode[0] = static_cast<int32_t>(plain);
        else if (is(kWarpMenu2Tag))
            settings.warpMode[1] = static_cast<int32_t>(plain);
        else if (is(kFreqLoTag) || is(kFreqHiTag)) {
            // The display takes both ends at once, so the one that didn't change is read back from
            // it.
            const bool low = is(kFreqLoTag);
            (low ? settings.loBin : settings.hiBin) = binOf(low ? kFreqLoTag : kFreqHiTag, normalized);
            display->setFreqValues(low ? normalized : display->getFreqLoValue(),
                                   low ? display->getFreqHiValue() : normalized);
        } else if (is(kLoHiPostTag))
            settings.limitsAfterWarps = plain != 0.0;
        else if (is(kLoHiSmoothTag))
            settings.smoothLimits = plain != 0.0;
        else if (is(kShowWaveformTag))
            display->setShowWaveformStrip(plain != 0.0);
        display->setSettings(settings);
        display->invalid();
    }
    XYSampleBasedOscController::onParameterChanged(tag, normalized, parameter);
}

// --- Refresh -------------------------------------------------------------------------------------

void SpectralOscController::relayoutFilterViews()
{
    // The rocker steps through tables and the hover view belongs to the curve, so they trade
    // places in visibility.
    const bool table = hasFilterTable();
    if (filterRocker_)
        filterRocker_->setVisible(table);
    if (filterHover_)
        filterHover_->setVisible(!table);
    if (filterDisplay_ && filterRocker_) {
        CRect r = filterDisplay_->getViewSize();
        const CRect rocker = filterRocker_->getViewSize();
        // The picture ends 2 above the rocker, or takes over its space when that is hidden: with a
        // rocker from 80 to 96, the bottom is 78 with a table and 94 without. The size is set only
        // when it differs, since this runs on every tick.
        r.bottom = (table ? rocker.top : rocker.bottom) - 2.0;
        if (r != filterDisplay_->getViewSize())
            filterDisplay_->setViewSize(r);
    }
    // The tooltip is written when the filter source changes.
    const int32_t source = table ? 1 : 0;
    if (curveEditButton_ && source != tooltipSource_) {
        tooltipSource_ = source;
        curveEditButton_->setTooltipText(table ? sp::kTableTooltip : sp::kCurveTooltip);
    }
}

// Brings the views in line with the processor on each tick: first the filter source, then the
// spectrogram, then the small picture and the layout. The base class runs last.
void SpectralOscController::animate()
{
    const bool table = hasFilterTable();
    // The curve is copied and its views refreshed only when the state's curve differs, so an
    // unchanged one costs a comparison per tick.
    if (!table && spectralState_ && spectralState_->filterCurve().differsFrom(filterCurve_)) {
        filterCurve_ = spectralState_->filterCurve();
        const auto& rendered = spectralState_->renderedCurve();
        // A rendered curve of 0.5 throughout changes no gain; filterWet is then sent as 0 below,
        // whatever the wet/dry parameter says.
        curveIsNeutral_ = std::all_of(rendered.begin(), rendered.end(), [](float v) { return v == 0.5f; });
        if (filterDisplay_)
            filterDisplay_->curveChanged();
        updateFilterRow();
    }
    if (table) {
        // Modulation of the shift can change the row between ticks, so with a table the row is
        // pushed each time.
        curveIsNeutral_ = false;
        updateFilterRow();
    }
    if (SpectrogramDisplay* display = getDisplay()) {
        const bool sounding = voicesSounding(controller_->getDSPSharedData());
        display->setPlayhead(
            sounding && spectralState_ ? spectralState_->playPosition.load(std::memory_order_relaxed) : -1.0);
        // Replaces the values set by onParameterChanged() with modulated ones, so handles, limits
        // and warp amounts follow modulation and not just the controls.
        OverlaySpectrumSettings settings = display->getSettings();
        settings.filterShift = table ? 0.0f : static_cast<float>(2.0 * modulated(kShiftTag) - 1.0);
        settings.filterWet = curveIsNeutral_ ? 0.0f : static_cast<float>(modulated(kWetDryTag));
        settings.warpAmount = {static_cast<float>(modulated(kWarpTag)),
                               static_cast<float>(modulated(kWarp2Tag))};
        settings.warpVariation = {static_cast<float>(modulated(kWarpVarTag)),
                                  static_cast<float>(modulated(kWarpVar2Tag))};
        const double lo = modulated(kFreqLoTag), hi = modulated(kFreqHiTag);
        settings.loBin = binOf(kFreqLoTag, lo);
        settings.hiBin = binOf(kFreqHiTag, hi);
        display->setSettings(settings);
        display->setFreqValues(lo, hi);
        display->updateEnergies();
    }
    if (filterDisplay_) {
        // Wet/dry and shift come from normalizedOf() here, not from modulated() as in the
        // spectrogram; the table row, however, follows the modulated shift.
        filterDisplay_->setWetDry(normalizedOf(getParamIdForTag(kWetDryTag)));
        filterDisplay_->setShift(normalizedOf(getParamIdForTag(kShiftTag)));
        filterDisplay_->setDrawCurve(!table);
        if (const float* row = currentTableRow())
            filterDisplay_->setTableFrame(row);
    }
    relayoutFilterViews();
    XYSampleBasedOscController::animate();
}

// --- Menus ---------------------------------------------------------------------------------------

COptionMenu* SpectralOscController::createContextMenu(CView* view, const CPoint& where,
                                                      const CButtonState& buttons)
{
    SpectrogramDisplay* display = getDisplay();
    if (display && view == display) {
        // The click arrives in frame coordinates, while markerColumn() is tested in the display's
        // own.
        CPoint local = where;
        display->frameToLocal(local);
        if (display->markerColumn().pointInside(local)) {
            auto* menu = new VellOptionMenu(kMultipleCheckStyle);
            std::string title = "A Low/High";
            // Slot 0 keeps "A Low/High" and slot 1 gives "B Low/High"; the clamp keeps the letter
            // between A and Z.
            title[0] = static_cast<char>('A' + std::clamp(getModuleIndex(), 0, 25));
            auto* item = menu->addEntry(title);
            item->setEnabled(false);
            addToggleMenuItem(menu, "Smooth", kLoHiSmoothTag, -1, nullptr);
            addToggleMenuItem(menu, "Post Warp", kLoHiPostTag, -1, nullptr);
            return menu;
        }
        COptionMenu* menu = XYSampleBasedOscController::createContextMenu(view, where, buttons);
        // The base can answer null, which is passed on without adding the item.
        if (menu)
            addToggleMenuItem(menu, "Show Waveform Display", kShowWaveformTag, 2, nullptr);
        return menu;
    }
    if (view && view == curveEditButton_) {
        SharedPointer<VellOptionMenu> menu = createFilterTableMenu();
        // The SharedPointer gives up its reference on return, so one more is taken for the caller;
        // without it the menu would be destroyed before it could open.
        menu->remember();
        return menu.get();
    }
    return XYSampleBasedOscController::createContextMenu(view, where, buttons);
}

bool SpectralOscController::onDrop(CView* view, DragEventData data)
{
    SpectrogramDisplay* display = getDisplay();
    if (display && view == display) {
        const int32_t target = display->getMarkerDropTarget();
        if (target == SpectrogramDisplay::kLowMarker || target == SpectrogramDisplay::kHighMarker) {
            const int32_t source = getDraggedModSource(data.drag);
            // A negative source means the drag carries no modulation source: a drop on a handle is
            // then refused instead of going to the base.
            if (source < 0)
                return false;
            assignModSourceToTag(source,
                                 target == SpectrogramDisplay::kLowMarker ? freqIds_[0] : freqIds_[1]);
            showModSourceTab(data);
            return true;
        }
    }
    return XYSampleBasedOscController::onDrop(view, data);
}
