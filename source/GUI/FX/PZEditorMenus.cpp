// The pole-zero editor's menus: the section type of a handle, copying and resetting a set, and
// the single and multi preset files.
#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/State/TypedFileWriter.h"
#include "source/GUI/FX/PZEditorControllerImpl.h"
#include "source/GUI/Pages/FilterController.h"
#include "source/GUI/Views/PZEditorGraph.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vgui;

namespace {

constexpr const char* kSetLetters[pz_editor::kNumSets] = {"A", "B", "C", "D"};
constexpr const char* kSingleFileType = "VellFilterPZSingle";
constexpr const char* kMultiFileType = "VellFilterPZMulti";
constexpr const char* kDefaultTitle = "Default";
constexpr const char* kSaveTitle = "Save Preset...";
constexpr const char* kSaveDialogTitle = "Save Preset as...";
// Index of the multi preset list shared by every filter that is not a voice filter; the voice
// filters take the lower places by module index.
constexpr size_t kFXMultiMenu = 2;

// Fills a submenu of the preset menu: the files unchecked, "Default" first, "Save Preset..." last.
void fillPresetSubmenu(VellOptionMenu* submenu, MenuData* files, std::function<void()> reset,
                       std::function<void()> save)
{
    // The files go in first because the later calls place entries around them. With two files the
    // submenu ends up as Default, separator, file, file, separator, Save Preset...; a null list
    // simply leaves no files between the separators.
    if (files)
        files->populateMenu(submenu);
    submenu->uncheckAllEntries();
    submenu->addEntry(new LambdaMenuItem(kDefaultTitle, std::move(reset)), 0);
    submenu->addSeparator(1);
    submenu->addSeparator();
    submenu->addEntry(new LambdaMenuItem(kSaveTitle, std::move(save)));
}

}  // namespace

// --- Context menus -------------------------------------------------------------------------------

COptionMenu* PZEditorController::createContextMenu(CView* view, const CPoint& where,
                                                   const CButtonState& buttons)
{
    Impl& d = *impl_;
    if (d.graph && view == d.graph) {
        const int32_t handle = d.graph->hitTestPoint(where);
        // A click on the graph that misses every handle gets the base menu, just like a view this
        // editor does not handle.
        if (handle < 0)
            return NorvaSubController::createContextMenu(view, where, buttons);
        return createSectionMenu(handle);
    }
    auto* control = dynamic_cast<CControl*>(view);
    if (control && control->getTag() == kUIParamABCD)
        return createSetMenu(control);
    return NorvaSubController::createContextMenu(view, where, buttons);
}

COptionMenu* PZEditorController::createSectionMenu(int32_t handle)
{
    Impl& d = *impl_;
    // Both the type marked as current and the undo value come from the local copy, so no menu is
    // offered until all four sets have arrived from the processor.
    if (!d.moduleType || !hasFreshSets())
        return nullptr;
    // Handles outnumber sections, and the remainder folds each handle onto its section, since a
    // type belongs to the section and not to a single handle.
    const int32_t s = handle % VellFilterPZData::kNumSections;
    const int32_t k = selectedSet();
    const int32_t current = d.sets[static_cast<size_t>(k)].types[s];
    auto* menu = new VellOptionMenu(kSectionMenuStyle);
    // The entries hold a counted reference, which keeps the controller alive for as long as the
    // menu can still call into it.
    auto self = vst3::IPtr<PZEditorController>::share(this);
    for (int32_t type = 0; type < VellFilterPZData::kNumSectionTypes; ++type) {
        // The set and section are fixed when the menu is built, but the module and the old data
        // are read when an entry is chosen. The editor may have closed in between, which leaves
        // the module type null, hence the second check. The new type is written to the local copy
        // first so the graph and response follow at once; `before` has to be copied ahead of that,
        // or undo would send the new type back.
        menu->addEntry(new LambdaMenuItem(PZEditorGraph::kSectionTypeNames[type], [self, k, s, type] {
            Impl& state = *self->impl_;
            if (!state.moduleType)
                return;
            VellFilterPZData& set = state.sets[static_cast<size_t>(k)];
            VellFilterPZData before = set;
            VellFilterPZData after = set;
            after.types[s] = type;
            set = after;
            state.responseDirty = true;
            if (state.graph)
                state.graph->invalid();
            recordSetStep(self->undo_, self->sender_, state.moduleType, state.moduleIndex, k, before, after);
        }));
        if (type == current)
            menu->checkEntry(type, true);
    }
    return menu;
}

COptionMenu* PZEditorController::createSetMenu(CControl* selector)
{
    Impl& d = *impl_;
    const float value = selector->getValue();
    // The selector's value is the set index itself: 2.0 gives set C, anything past the end gives
    // D, and a value that is not finite falls back to A.
    const int32_t c =
        std::isfinite(value) ? std::clamp(static_cast<int32_t>(value), 0, pz_editor::kNumSets - 1) : 0;
    auto* menu = new VellOptionMenu(kMenuStyle);
    // The disabled first entry serves as a heading naming the set the menu acts on.
    menu->addEntry(kSetLetters[c])->setEnabled(false);
    if (!d.moduleType || !hasFreshSets())
        return menu;
    // Module, index and old data are captured by value, so the step addresses the filter and set
    // for which the menu was opened, whatever the editor shows by the time an entry is chosen.
    const char* type = d.moduleType;
    const int32_t index = d.moduleIndex;
    const DSPMessageSender* dsp = sender_;
    UndoManager* undo = undo_;
    const VellFilterPZData before = d.sets[static_cast<size_t>(c)];
    auto self = vst3::IPtr<PZEditorController>::share(this);
    auto* copyFrom = new VellOptionMenu(kMenuStyle);
    for (int32_t x = 0; x < pz_editor::kNumSets; ++x) {
        if (x == c)
            continue;
        // Only the source set is read at the moment of choice. Unlike the section menu, this one
        // leaves the local copy alone and just records the step that sends the set.
        copyFrom->addEntry(new LambdaMenuItem(kSetLetters[x], [self, x, c, type, index, dsp, undo, before] {
            const VellFilterPZData source = self->impl_->sets[static_cast<size_t>(x)];
            recordSetStep(undo, dsp, type, index, c, before, source);
        }));
    }
    menu->addEntry(copyFrom, "Copy From");
    // The parent's menu item holds its own reference to the submenu, so the one from `new` is
    // given up here.
    copyFrom->forget();
    menu->addEntry(new LambdaMenuItem("Reset to default", [c, type, index, dsp, undo, before] {
        recordSetStep(undo, dsp, type, index, c, before, getDefaultPZData());
    }));
    return menu;
}

// --- Preset menu ---------------------------------------------------------------------------------

MenuData* PZEditorController::multiMenuData() const
{
    const Impl& d = *impl_;
    const auto& menus = context_->fileMenus.pzFilterMulti;
    // Voice filters 0 and 1 use lists 0 and 1, and a negative index counts as 0. Any other module,
    // or no module at all, uses the shared list. The result is null if the table is too short or
    // the slot is empty, so callers have to test it.
    const size_t index = d.moduleType && std::strcmp(d.moduleType, "VoiceFilter") == 0
                             ? static_cast<size_t>(std::max(d.moduleIndex, 0))
                             : kFXMultiMenu;
    return index < menus.size() ? menus[index].get() : nullptr;
}

void PZEditorController::onOptionMenuPrePopup(COptionMenu* menu)
{
    Impl& d = *impl_;
    if (!d.presetMenu || menu != d.presetMenu) {
        NorvaSubController::onOptionMenuPrePopup(menu);
        return;
    }
    // The menu is rebuilt on each opening because its contents depend on the edited filter and the
    // selected set.
    menu->removeAllEntry();
    auto self = vst3::IPtr<PZEditorController>::share(this);
    CFrame* frame = menu->getFrame();
    MenuData* multi = multiMenuData();
    auto* multiMenu = new VellOptionMenu(kMenuStyle);
    fillPresetSubmenu(
        multiMenu, multi,
        [self] {
            // The check runs when the entry is chosen, not when the menu opens: without a module
            // there is no target, and without fresh sets undo would restore data the filter never
            // had.
            Impl& state = *self->impl_;
            if (state.moduleType && self->hasFreshSets())
                FilterController::setPZs(self->undo_, self->sender_, state.moduleType, state.moduleIndex,
                                         state.sets, PZSets{});
        },
        [self, multi, frame] {
            self->controller_->runFileSaveSelector(
                kSaveDialogTitle, "Filter", "PZ Filter Multi", multi, frame,
                [self](const std::string& path) { self->saveMultiPreset(path); });
        });
    menu->addEntry(multiMenu, "Multi");
    multiMenu->forget();
    // The selected set is fixed here for both Default and Save, so changing the selector while the
    // file dialog is open does not redirect the save. The data written is still read only once a
    // path comes back.
    const int32_t k = selectedSet();
    MenuData* single = context_->fileMenus.pzFilterSingle.get();
    auto* singleMenu = new VellOptionMenu(kMenuStyle);
    fillPresetSubmenu(
        singleMenu, single,
        [self, k] {
            Impl& state = *self->impl_;
            if (state.moduleType && self->hasFreshSets())
                recordSetStep(self->undo_, self->sender_, state.moduleType, state.moduleIndex, k,
                              state.sets[static_cast<size_t>(k)], getDefaultPZData());
        },
        [self, single, frame, k] {
            self->controller_->runFileSaveSelector(
                kSaveDialogTitle, "Filter", "PZ Filter Single", single, frame,
                [self, k](const std::string& path) { self->saveSinglePreset(k, path); });
        });
    menu->addEntry(singleMenu, "Single");
    singleMenu->forget();
}

bool PZEditorController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    Impl& d = *impl_;
    if (!d.presetMenu || menu != d.presetMenu)
        return NorvaSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
    // Each list is asked in turn whether the chosen entry is one of its files. Default and Save
    // Preset... carry their own callbacks and are expected to match neither, yet the result is
    // still true because the menu belongs to this editor.
    std::string path;
    if (MenuData* single = context_->fileMenus.pzFilterSingle.get();
        single && single->getPathForMenuItem(menu, chosenIn, index, path)) {
        loadSinglePreset(path);
    } else if (MenuData* multi = multiMenuData();
               multi && multi->getPathForMenuItem(menu, chosenIn, index, path)) {
        loadMultiPreset(path);
    }
    return true;
}

bool PZEditorController::loadSinglePreset(const std::string& path)
{
    Impl& d = *impl_;
    nlohmann::json body;
    // The conditions run from cheap to costly, so the file is not opened unless there is a filter
    // to apply it to and a valid state for undo.
    if (!d.moduleType || !hasFreshSets() || !readTypedContainerFile(path, kSingleFileType, body))
        return false;
    // Starting from the default set means that a file without a "PZ" entry applies the default.
    VellFilterPZData loaded = getDefaultPZData();
    if (body.is_object()) {
        const auto found = body.find("PZ");
        if (found != body.end()) {
            try {
                loaded.fromJson(*found);
            } catch (const std::exception&) {
                // Parsing goes into a local set, so leaving here records no step and changes
                // nothing.
                return false;  // arrays longer than a set
            }
        }
    }
    const int32_t k = selectedSet();
    recordSetStep(undo_, sender_, d.moduleType, d.moduleIndex, k, d.sets[static_cast<size_t>(k)], loaded);
    return true;
}

bool PZEditorController::loadMultiPreset(const std::string& path)
{
    Impl& d = *impl_;
    nlohmann::json body;
    if (!d.moduleType || !hasFreshSets() || !readTypedContainerFile(path, kMultiFileType, body) ||
        !body.is_object())
        return false;
    PZSets loaded{};
    const auto list = body.find("PZs");
    if (list != body.end()) {
        if (!list->is_array())
            return false;
        // The sets are parsed into a temporary array and copied over only after the whole list was
        // read, so a failure half way applies none of them. A file without "PZs" skips this block
        // and applies value-initialised sets.
        VellFilterPZData sets[pz_editor::kNumSets];
        try {
            readPZDataArray(*list, sets);
        } catch (const std::exception&) {
            return false;  // more than four sets, or a set that is not one
        }
        std::copy(std::begin(sets), std::end(sets), loaded.begin());
    }
    // All four sets go into one call, so a single undo brings the previous four back.
    FilterController::setPZs(undo_, sender_, d.moduleType, d.moduleIndex, d.sets, loaded);
    return true;
}

void PZEditorController::saveSinglePreset(int32_t set, const std::string& path)
{
    // The index comes from a callback that runs after the file dialog, so it is checked before it
    // is used on the array.
    if (set < 0 || set >= pz_editor::kNumSets)
        return;
    nlohmann::json document;
    document["PZ"] = impl_->sets[static_cast<size_t>(set)].toJson();
    controller_->saveJsonFile(document, path.c_str(), kSingleFileType);
    if (MenuData* data = context_->fileMenus.pzFilterSingle.get())
        data->invalidate();
}

void PZEditorController::saveMultiPreset(const std::string& path)
{
    nlohmann::json document;
    // `list` refers to the array inside the document, so the pushes below fill the document
    // directly. Position is the only mark of which set is which: A is written first and D last.
    nlohmann::json& list = document["PZs"] = nlohmann::json::array();
    for (const VellFilterPZData& set : impl_->sets)
        list.push_back(set.toJson());
    controller_->saveJsonFile(document, path.c_str(), kMultiFileType);
    if (MenuData* data = multiMenuData())
        data->invalidate();
}
