/*
 * Drives the page of the noise source: display data from the processor becomes a menu title, a
 * waveform and a playhead, while rocker steps, menu choices and drops become changes of source.
 * The source type is read from a parameter; name, path and flags come from the shared display
 * block, and many methods need both. A change runs through performAsOneStep, paired with an undo
 * built before the change, while the old path can still be read. Drags are judged once on
 * entering, and the later calls work from that answer or check again at the drop. Messages
 * reaching notify trigger the relabelling and redrawing.
 */
#include "source/GUI/Osc/NoiseOscController.h"

#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Osc/SoundingVoices.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/MissingFilesController.h"
#include "source/GUI/Views/DelegatingDropTarget.h"
#include "source/GUI/Views/SampleDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <mutex>
#include <shared_mutex>

using namespace vgui;

namespace noise_page {

constexpr const char* kSoundExtensions[] = {"aif", "aiff", "flac", "ogg", "wav"};
constexpr const char* kDefaultTooltip =
    "Noise Menu \n \nSelect a noise sound.  You can use the < > arrows to advance through the menu tree.";
const CColor kClear{255, 255, 255, 0};

// Length and match must both agree, so "aiff" is not taken through the three-letter entry "aif"
// but needs its own entry in the list.
bool isSoundFile(const std::string& path)
{
    const std::string extension = getFileExtension(path);
    for (const char* known : kSoundExtensions)
        if (extension.size() == std::strlen(known) && hasFileExtension(path.c_str(), known))
            return true;
    return false;
}

}  // namespace noise_page

NoiseOscController::NoiseOscController(IController* parent, INorvaController* controller, int32_t slot,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : OscTypeController(parent, controller, kOsc_Noise, "NoiseOsc", slot, description, runLoop)
{
    // Stays null when the controller has no shared data, which is why the methods below test
    // display_ before they read from it.
    if (const NorvaDSPSharedData* shared = controller->getDSPSharedData())
        display_ = shared->noiseDisplay;
    typeId_ = getParamIdForTag(kNoiseTypeTag);
    listenForParamChanges(nullptr, static_cast<uint32_t>(kNoiseTypeTag), false);
}

int32_t NoiseOscController::noiseType() const
{
    // The parameter, not the processor's copy: a change made here shows before the processor has
    // taken it.
    vst3::Parameter* type = controller_->getParameterObject(typeId_);
    if (!type)
        return display_
                   ? std::clamp(display_->noiseType.load(std::memory_order_relaxed), 0, kNumNoiseTypes - 1)
                   : 0;
    // Five types lie on four equal steps: 0.5 gives 2, and rounding brings a slightly low 0.7499
    // (2.9996) to 3 where truncation would give 2. The clamp keeps the result usable as a type
    // index.
    return std::clamp(static_cast<int32_t>(std::lround(type->getNormalized() * 4.0)), 0, kNumNoiseTypes - 1);
}

bool NoiseOscController::isContentEmbeddable() const
{
    return display_ && display_->canEmbed.load();
}

bool NoiseOscController::isContentCustom() const
{
    return display_ && display_->custom.load();
}

bool NoiseOscController::isContentEmbedded() const
{
    return display_ && display_->embedded.load();
}

// The selected menu entry wins; the processor's path is a fallback for the sample type only. A
// colour without a selected entry therefore gives an empty string, which reloadLambda answers with
// the general undo.
std::string NoiseOscController::currentNoisePath() const
{
    MenuData* list = getMenuData();
    std::string path = list ? list->getSelectedPath() : std::string();
    if (path.empty() && noiseType() == 0 && display_)
        path = display_->path.read();
    return path;
}

// --- Views ---------------------------------------------------------------------------------------

CView* NoiseOscController::verifyView(CView* view, const UIAttributes& attributes,
                                      const UIDescription* description)
{
    if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view);
        menu && getParamIdForTag(menu->getTag()) == kNoiseMenuId) {
        // Binding comes before createContentLabel, which works through getContentMenu and returns
        // at once while there is no menu.
        bindContentMenu(menu);
        contentMenuTag_ = static_cast<int32_t>(kNoiseRockerId);  // full ids pass as tags
        menu->setDropTarget(makeOwned<DelegatingDropTarget>(this, menu));
        createContentLabel();
    } else if (auto* waveform = dynamic_cast<SampleDisplay*>(view);
               waveform && registerView(waveform, waveform_)) {
        waveform_->setDropTarget(makeOwned<DelegatingDropTarget>(this, waveform_));
        // Stretches the first two markers over the whole sample, 0 to 1, and hands the other two
        // back with the values they already have.
        waveform_->setMarkers(0.0, 1.0, waveform_->markerPos(2), waveform_->markerPos(3));
        animate();
    }
    return OscTypeController::verifyView(view, attributes, description);
}

// Copies the display block into the waveform view. It is called when the view appears and again
// from notify, so it must cope with either the view or the block not being there.
void NoiseOscController::animate()
{
    if (!waveform_ || !display_)
        return;
    waveform_->setVisible(noiseType() == 0);
    SampleDisplay::Audio audio;
    // Acquire loads make the sample data behind a pointer visible here, provided the writer stored
    // that pointer with release order.
    audio.channel0 = display_->channel1.load(std::memory_order_acquire);
    audio.channel1 = display_->channel2.load(std::memory_order_acquire);
    // The count is 64 bits wide and the view takes 32: a negative count becomes 0 and 3000000000
    // becomes 2147483647 instead of wrapping to a negative number.
    audio.frames = static_cast<int32_t>(std::clamp<int64_t>(display_->frameCount.load(), 0, INT32_MAX));
    waveform_->setSampleInfo(std::move(audio), {});
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const bool sounding = voicesSounding(shared);
    // With no voice sounding, -1 takes the place of the last stored position, which would
    // otherwise stay on show as if it were still playing.
    waveform_->setPlayhead(sounding ? display_->playPosition.load(std::memory_order_relaxed) : -1.0);
}

// --- Source changes ------------------------------------------------------------------------------

std::function<void()> NoiseOscController::reloadLambda(const std::string& path)
{
    // Without a path there is no file to ask for, so the base's own undo is used.
    if (path.empty())
        return makeUndoLambda();
    // Everything the closure needs is copied now and `this` is left out, so the undo step does not
    // reach back into the page. The embedded flag in particular must be read before the change,
    // because the display block will describe the new source afterwards.
    const DSPMessageSender* sender = sender_;
    const int32_t slot = getModuleIndex();
    const bool embedded = isContentEmbedded();
    return [sender, slot, path, embedded] {
        if (sender)
            sender->sendLoadTable(kOsc_Noise, slot, path.c_str(), 0, false, embedded, true, true, -1);
    };
}

// Type values go out as quarters. Going from type 2 to type 4 performs 4 / 4.0 = 1.0 and undoes
// with 2 / 4.0 = 0.5.
void NoiseOscController::setNoiseTypeWithUndo(int32_t type)
{
    const vst3::ParamID id = typeId_;
    const int32_t old = noiseType();
    INorvaController* controller = controller_;
    auto setType = [controller, id](int32_t value) {
        return [controller, id, value] { controller->setParamAndPerformEdit(id, value / 4.0); };
    };
    std::function<void()> undo = setType(old);
    // Leaving a sample needs more than the old type value: the undo first sets type 0 and then
    // asks for the file again. The path is captured here, while it still names the old sample.
    if (old == 0)
        undo = [setSample = setType(0), reload = reloadLambda(currentNoisePath())] {
            setSample();
            reload();
        };
    performAsOneStep(undo_, setType(type), std::move(undo));
}

// The caller passes the path it read before the load, since the undo reloads exactly that; an
// empty one falls back to the general undo as in reloadLambda.
void NoiseOscController::loadFromLFO(int32_t lfo, bool initParams, const std::string& previousPath)
{
    const DSPMessageSender* sender = sender_;
    const int32_t slot = getModuleIndex();
    performAsOneStep(
        undo_,
        [sender, slot, lfo, initParams] {
            if (sender)
                sender->sendLFOToNoiseOsc(slot, lfo, initParams);
        },
        reloadLambda(previousPath));
}

// Treats files and colours as one ring: the files in menu order, then types 1 to 4, then the files
// again. Both the list and the content menu must exist, which valueChanged checks before calling.
bool NoiseOscController::stepRocker(int32_t d)
{
    MenuData* list = getMenuData();
    auto* menu = getContentMenu();
    // A pending rescan is done first, and the selection is then found again by path, because the
    // entry index read below has to refer to the refreshed list.
    if (list->shared().needsRescan.load()) {
        list->refresh(menu, false);
        list->selectPath(menu, currentNoisePath().c_str(), false, false);
    }
    int32_t n = 0;
    {
        // The shared lock covers just the reading of the size and is released before any parameter
        // is edited.
        std::shared_lock lock(list->shared().lock);
        n = static_cast<int32_t>(list->shared().entries.size());
    }
    const int32_t t = noiseType();
    const int32_t c = list->getSelectedEntry();
    int32_t k = 0;
    if (t == 0 && n > 0) {
        // Inside the list the base does the stepping. With 10 files, entry 3 returns false in both
        // directions; entry 9 with d = 1 goes on to k = 1, and entry 0 with d = -1 to k = -1,
        // which ends up as type 4.
        if ((d == 1 && c >= 0 && c < n - 1) || (d == -1 && c > 0))
            return false;
        k = d;
    } else {
        // From a colour the step is plain arithmetic. Reaching 0 or 5 means leaving the colours,
        // and the base takes over if there are files to go to.
        k = t + d;
        if (n > 0 && (k == 0 || k == 5))
            return false;
    }
    // Wraps what is left: values below 1 become 4 and values above 4 become 1. Without files, type
    // 4 stepped up gives 5 and so returns to 1.
    setNoiseTypeWithUndo(k < 1 ? 4 : (k > 4 ? 1 : k));
    return true;
}

void NoiseOscController::valueChanged(CControl* control)
{
    // A step that stepRocker has handled must not reach the base as well, or one click would move
    // twice. Other values than 1 and -1 go to the base unchanged.
    if (control && getContentMenu() && getParamIdForTag(control->getTag()) == kNoiseRockerId &&
        isOscillatorOn() && getMenuData()) {
        const auto d = static_cast<int32_t>(control->getValue());
        if ((d == 1 || d == -1) && stepRocker(d))
            return;
    }
    OscTypeController::valueChanged(control);
}

// --- Drops ---------------------------------------------------------------------------------------

bool NoiseOscController::takesDrops(CView* view) const
{
    return view && (view == getContentMenu() || view == waveform_);
}

// A modulation source is judged first, and only LFO sources are welcome; a file path is looked at
// only when no source is dragged. The answer is kept so that onDragMove can repeat it without
// reading the drag data on each move.
DragOperation NoiseOscController::onDragEnter(CView* view, DragEventData data)
{
    dragAnswer_ = DragOperation::None;
    if (!takesDrops(view))
        return dragAnswer_;
    const int32_t source = getDraggedModSource(data.drag);
    if (source >= 0)
        dragAnswer_ =
            source >= kFirstLFOSource && source <= kLastLFOSource ? DragOperation::Copy : DragOperation::None;
    else if (const std::string path = getDropFilePath(data.drag, 0); !path.empty())
        dragAnswer_ = noise_page::isSoundFile(path) ? DragOperation::Copy : DragOperation::None;
    return dragAnswer_;
}

DragOperation NoiseOscController::onDragMove(CView* view, DragEventData)
{
    return takesDrops(view) ? dragAnswer_ : DragOperation::None;
}

bool NoiseOscController::onDrop(CView* view, DragEventData data)
{
    if (!takesDrops(view))
        return OscTypeController::onDrop(view, data);
    // Read before anything is loaded, because the undo of the drop needs the path of the source
    // being replaced.
    const std::string previous = currentNoisePath();
    const int32_t source = getDraggedModSource(data.drag);
    if (source >= kFirstLFOSource && source <= kLastLFOSource) {
        // Source numbers are shifted to a zero-based LFO index, so source 8 becomes LFO 2. Holding
        // Alt sets initParams.
        loadFromLFO(source - kFirstLFOSource, data.modifiers.has(ModifierKey::Alt), previous);
        showModSourceTab(data);
        return true;
    }
    const std::string path = getDropFilePath(data.drag, 0);
    // The negative source keeps other modulators out of the file branch. The file is classified
    // only here, so a drop can still be refused after onDragEnter answered Copy on the strength of
    // the extension.
    if (source < 0 && !path.empty() && noise_page::isSoundFile(path) &&
        classifyWavetableFile(path) == kWavetableFileAudio) {
        // Path and previous path are captured by value, so the deferred work does not refer to
        // locals of this call.
        showLoadingThenRun([this, path, previous] { loadTable(path, previous); });
        return true;
    }
    return false;
}

// --- The noise menu ------------------------------------------------------------------------------

void NoiseOscController::onOptionMenuPrePopup(COptionMenu* menu)
{
    VellAdvancedOptionMenu* content = getContentMenu();
    if (!menu || menu != content || !display_) {
        OscTypeController::onOptionMenuPrePopup(menu);
        return;
    }
    const int32_t type = noiseType();
    const std::string path = display_->path.read();
    MenuData* list = getMenuData();
    // With a colour playing, or no path known, a selection left from earlier would mark a file
    // that is not the source.
    if (list && (type != 0 || path.empty()))
        list->clearSelection(false);
    // The menu is rebuilt at each opening; without emptying it first, the entries added below
    // would pile up.
    content->removeAllEntry();
    onFileMenuPrePopup(type == 0 ? path : std::string());
    // Finds where the colour entry goes: at the first separator, or at the end when there is none.
    int32_t i = content->getNbEntries();
    for (int32_t k = 0; k < content->getNbEntries(); ++k)
        if (content->getEntry(k)->isSeparator()) {
            i = k;
            break;
        }
    // The two entries put on top push everything down, hence i += 2. A separator found at 12 is
    // then at 14.
    if (context_ && context_->isFX) {
        const DSPMessageSender* sender = sender_;
        const int32_t slot = getModuleIndex();
        auto* audioIn = new LambdaMenuItem(NoiseOscState::kAudioInName, [this, sender, slot] {
            performAsOneStep(
                undo_,
                [sender, slot] {
                    if (sender)
                        sender->sendLoadTable(kOsc_Noise, slot, NoiseOscState::kAudioInName, 0, false, false,
                                              true, true, -1);
                },
                makeUndoLambda());
        });
        audioIn->setChecked(std::string(display_->name.read()) == NoiseOscState::kAudioInName);
        content->addEntry(audioIn, 0);
        content->addSeparator(1);
        i += 2;
    }
    // The new separator takes position i and the submenu i + 1, so with i = 14 they land at 14 and
    // 15, ahead of the separator that was there.
    content->addSeparator(i);
    auto colours = makeOwned<VellOptionMenu>(1024);
    const vst3::ParamID typeId = getParamIdForTag(kNoiseTypeTag);
    // Starts at 1 because type 0 is the sample, which the file entries stand for.
    for (int32_t j = 1; j < kNumNoiseTypes; ++j) {
        auto* item = new LambdaMenuItem(getParamStringByValueUtf8(typeId, j / 4.0, getEditController()),
                                        [this, j] { setNoiseTypeWithUndo(j); });
        item->setChecked(type == j);
        colours->addEntry(item);
    }
    CMenuItem* colour = content->addEntry(new CMenuItem("Color", colours), i + 1);
    colour->setChecked(type != 0);
}

void NoiseOscController::createContentLabel()
{
    VellAdvancedOptionMenu* menu = getContentMenu();
    MenuData* list = getMenuData();
    if (!menu || !list || !display_)
        return;
    shownName_ = display_->name.read();
    const int32_t type = noiseType();
    // A colour has no file, so the colours that mark a missing or embedded sample are cleared and
    // the title comes from the text of the type parameter. Returning here skips the file state
    // below.
    if (type != 0) {
        list->clearSelection(false);
        menu->setBackColor(noise_page::kClear);
        menu->setOverlayColor(noise_page::kClear);
        title_ = getParamStringByValueUtf8(getParamIdForTag(kNoiseTypeTag), type / 4.0, getEditController());
        setControlTitleText(menu, title_.c_str());
        menu->setFontColor(contentFontColour_);
        menu->invalid();
        return;
    }
    const bool missing = display_->missing.load() != 0;
    missingFiles_ = missing;
    menu->setBackColor(missing ? getUIColor("_ContentMenuBackMissing") : noise_page::kClear);
    // A missing file outranks the rest and shows in the back colour alone; otherwise embedded is
    // tested before embeddable, so a sample that is both gets the embedded colour.
    menu->setOverlayColor(missing                 ? noise_page::kClear
                          : isContentEmbedded()   ? getUIColor("_ContentMenuBackEmbedded")
                          : isContentEmbeddable() ? getUIColor("_ContentMenuBackEmbeddable")
                                                  : noise_page::kClear);
    menu->setFontColor(contentFontColour_);
    std::string tooltip = noise_page::kDefaultTooltip;
    // A custom sound is named by its file, then by the shown name if the path is empty, and by
    // "(unknown)" if both are.
    if (isContentCustom()) {
        std::string file = display_->path.read();
        stripToFileName(file, false);
        tooltip =
            "Custom Noise:\n" + (!file.empty() ? file : (!shownName_.empty() ? shownName_ : "(unknown)"));
    }
    menu->setTooltipText(tooltip.c_str());
    title_ = shownName_;
    if (!title_.empty())
        setControlTitleText(menu, title_.c_str());
    menu->invalid();
    if (getEmbedButton())
        getEmbedButton()->setVisible(isContentEmbeddable());
}

std::string NoiseOscController::getParamHintText(CControl* control)
{
    if (control && control == getContentMenu())
        return "Noise Menu (" + title_ + ")";
    return OscTypeController::getParamHintText(control);
}

COptionMenu* NoiseOscController::createContextMenu(CView* view, const CPoint& where,
                                                   const CButtonState& buttons)
{
    COptionMenu* menu = OscTypeController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    if (menu && control && control->getTag() == kColorTag && noiseType() == 0) {
        // Each slot's parameters are 1000 apart, so slot 3 gives 1000009 + 3000 = 1003009.
        const vst3::ParamID pitchTrack = 1000009 + static_cast<vst3::ParamID>(getModuleIndex()) * 1000;
        addToggleMenuItem(menu, "Enable Pitch Tracking", static_cast<int32_t>(pitchTrack), 1, nullptr);
    }
    return menu;
}

// Answers two questions. For embedding, the data may be at most kMaxEmbedBytes, and exactly
// 67108864 bytes still pass; otherwise the file must open for reading. A refusal returns false
// even when norva_ is null and no alert can be shown.
bool NoiseOscController::checkContentFiles(bool embed)
{
    if (!display_)
        return false;
    if (embed) {
        if (display_->dataSize.load() > kMaxEmbedBytes) {
            if (norva_)
                norva_->alert("Error",
                              "The %ss are too large to embed. The maximum embeddable size is 64 MB.",
                              "noise");
            return false;
        }
        return true;
    }
    if (!fileOpensForReading(display_->path.read())) {
        if (norva_)
            norva_->alert("Error", "Some of the %s files no longer exist.", "noise");
        return false;
    }
    return true;
}

// The base sees each message first. A "NoiseOsc" message redraws the waveform every time but
// rebuilds the label only for a nonzero "UpdateMenu"; "Loading..." empties the waveform until a
// later animate fills it again.
void NoiseOscController::notify(const VstMessage& message)
{
    OscTypeController::notify(message);
    if (message.isID("NoiseOsc") && getMenuData()) {
        int64_t update = 0;
        if (message.getInt("UpdateMenu", update) && update != 0)
            createContentLabel();
        animate();
    } else if (message.isID("Loading...") && waveform_) {
        waveform_->clearSampleInfo();
    }
}
