// The FX rack page's menus: the add-module menus (of the page and of a splitter band), the rack
// file menu, whose choice loads a file into the bus as one undo step, the bus's context menu and
// the save dialog of the bus.
#include "source/GUI/FX/FXRackController.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/FX/FXRackViews.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cstring>

using namespace vgui;

namespace {

// Text of the one disabled entry that fillAddModuleMenu shows when the bus already holds
// kMaxModules modules.
constexpr const char* kFullBusText = "Maximum number of FX reached";

// The effect types in the order of their names (byte order).
std::vector<int32_t> fxTypesByName()
{
    std::vector<int32_t> types;
    // Types are numbered from 0 without gaps: the first number for which fxModuleKind gives null
    // ends the list, so a gap would hide the types after it.
    for (int32_t type = 0; fxModuleKind(type); ++type)
        types.push_back(type);
    std::sort(types.begin(), types.end(), [](int32_t a, int32_t b) {
        return std::strcmp(fxModuleKind(a)->displayName, fxModuleKind(b)->displayName) < 0;
    });
    return types;
}

// The last component of a path, '/' and '\' both separating.
std::string lastPathComponent(const std::string& path)
{
    // "a/b\c" gives "c"; a path without a separator comes back whole, and one that ends in a
    // separator gives an empty string.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// --- Add-module menus ------------------------------------------------------------------------------

void FXRackController::fillAddModuleMenu(COptionMenu* menu, std::function<void(int32_t fxType)> add)
{
    // The page's own menu is filled again at each popup, so the entries of the last time have to
    // go first.
    menu->removeAllEntry();
    const int32_t bus = getBus();
    if (controller_->getNumFXModules(bus) >= kMaxModules) {
        menu->addEntry(kFullBusText)->setEnabled(false);
        return;
    }
    // A type can be refused although the bus has room, so each entry is asked for by itself. The
    // enabled states are those of the bus selected at the time of filling.
    for (const int32_t type : fxTypesByName()) {
        CMenuItem* item =
            menu->addEntry(new LambdaMenuItem(fxModuleKind(type)->displayName, [add, type] { add(type); }));
        item->setEnabled(controller_->canAddFXModule(bus, type));
    }
}

// Builds the add menu for one band of a splitter. The pointer is only compared with the known
// pages until it is found among them, so a stale splitter gives null without being dereferenced;
// so does a band outside the splitter's range. The caller gets the new menu with its first
// reference.
VellOptionMenu* FXRackController::createSplitterAddModuleMenu(FXSplitControllerBase* splitter, int32_t band)
{
    const auto found = std::find_if(modulePages_.begin(), modulePages_.end(),
                                    [splitter](const auto& page) { return page.get() == splitter; });
    if (!splitter || found == modulePages_.end() || band < 0 || band >= splitter->getNumBands())
        return nullptr;
    // A splitter's band modules follow it in the rack, band after band, and the new one goes to
    // the end of its band. With the splitter at 2, module counts 1, 2, 0 and band 1, the position
    // is 3 + 1 + 2 = 6.
    int32_t position = splitter->getPosition() + 1;
    for (int32_t j = 0; j <= band; ++j)
        position += splitter->getModuleCounts()[static_cast<size_t>(j)];
    auto* menu = new VellOptionMenu();
    // The entries hold a reference to the splitter, since they run only when the user picks one.
    // The position is fixed when the menu is built, so the menu is meant for one popup and not for
    // keeping across rack changes.
    const auto keep = vst3::IPtr<FXSplitControllerBase>::share(splitter);
    fillAddModuleMenu(
        menu, [this, keep, band, position](int32_t type) { addFXToBand(keep.get(), band, type, position); });
    return menu;
}

// --- Rack files ------------------------------------------------------------------------------------

void FXRackController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (menu && menu->getTag() == kUIParamAddModule && dynamic_cast<VellOptionMenu*>(menu)) {
        // Position -1 appends to the bus, and the empty state bytes make addFX start from the
        // type's default preset.
        fillAddModuleMenu(menu, [this](int32_t type) { addFX(type, -1, true, {}); });
        return;
    }
    // The file menu is filled from the list of the bus selected now; a bus without a list leaves
    // the menu as it is.
    if (menu && menu == static_cast<COptionMenu*>(presetMenu_)) {
        if (auto& list = context_->fileMenus.fxRacks[static_cast<size_t>(getBus())])
            list->populateMenu(menu);
        return;
    }
    NorvaModuleSubController::onOptionMenuPrePopup(menu);
}

// Returns true for any result of the rack file menu, even when nothing gets loaded, and false for
// other menus. Loading does not go through performChange, because that would clear the rack's file
// name and selection, which here have to follow the chosen file.
bool FXRackController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    if (!menu || menu != static_cast<COptionMenu*>(presetMenu_))
        return false;
    const int32_t bus = getBus();
    vst3::IPtr<FXRackMenuData> list = context_->fileMenus.fxRacks[static_cast<size_t>(bus)];
    if (!list || !chosenIn)
        return true;
    // The selection and the name are read before the file is looked up and loaded, so that undo
    // can bring back what was shown before.
    const std::string keptPath = list->getSelectedRelativePath();
    const std::string keptName = context_->fxRackNames[static_cast<size_t>(bus)];
    std::string path;
    // A negative index counts as the first entry. An entry that stands for no file ends here,
    // before anything has changed.
    if (!list->getPathForMenuItem(menu, chosenIn, std::max(index, 0), path))
        return true;
    // The snapshot has to be taken before perform() runs, as it is what undo applies.
    RestoreFunction restore = makeRestoreLambda(bus);
    INorvaController* controller = controller_;
    ControllerContext* context = context_;
    // Redo runs this again, so it reads the file at that path anew instead of a stored copy of the
    // rack.
    auto perform = [controller, path, bus] { controller->loadFXRack(path.c_str(), bus); };
    // The rack comes back first and the name and selection last, so the kept values are the ones
    // that stay. An empty kept path means that no file was selected.
    auto undo = [restore, context, list, bus, keptName, keptPath] {
        restore(bus);
        context->fxRackNames[static_cast<size_t>(bus)] = keptName;
        if (keptPath.empty())
            list->clearSelection(false);
        else
            list->selectPath(nullptr, keptPath.c_str(), true, false);
    };
    // The serialised bus before and after the load tells whether anything changed, so no result of
    // loadFXRack is needed. A file equal to the present rack also gives equal bytes and records no
    // step.
    const std::vector<uint8_t> before = sender_->sendAddToJsonAsCbor(kModuleType, bus, true);
    {
        // The scope covers the load alone; it closes before the step is recorded.
        UndoManager::BusyScope busy(*undo_);
        perform();
    }
    // A file that did not load left the bus as it was: nothing to undo.
    if (sender_->sendAddToJsonAsCbor(kModuleType, bus, true) != before)
        undo_->addLambdaAction(perform, undo);
    return true;
}

// Asks for a path and saves the bus in the callback. The bus is read when the dialog opens, so
// choosing another bus while it is open does not change which one is saved.
void FXRackController::saveRack(CFrame* frame)
{
    const int32_t bus = getBus();
    vst3::IPtr<FXRackMenuData> list = context_->fileMenus.fxRacks[static_cast<size_t>(bus)];
    INorvaController* controller = controller_;
    ControllerContext* context = context_;
    // The dialog's callback may run after this object is gone. It therefore works on captured
    // copies of the pointers and reads this shared flag before it uses `this`.
    std::shared_ptr<bool> alive = alive_;
    controller_->runFileSaveSelector("Save FX Bus as...", "", "FX Rack File", list.get(), frame,
                                     [this, alive, controller, context, list, bus](const std::string& path) {
                                         controller->saveFXRack(path.c_str(), bus);
                                         if (list) {
                                             // The list is invalidated and read again before the
                                             // selection, since the file just written may not be
                                             // in it yet.
                                             list->invalidate();
                                             list->refresh(nullptr, false);
                                             list->selectPath(nullptr, path.c_str(), false, false);
                                         }
                                         context->fxRackNames[static_cast<size_t>(bus)] =
                                             lastPathComponent(path);
                                         if (*alive)
                                             updatePresetNameDisplay();
                                     });
}

// --- Context menu ----------------------------------------------------------------------------------

int32_t FXRackController::busAt(const CPoint& where) const
{
    // Without a selector view there is nothing to measure, so the current bus is the answer.
    if (!busSelector_)
        return getBus();
    const CRect& size = busSelector_->getViewSize();
    // Guards the division below; written as a negation so that a NaN width is caught too.
    if (!(size.getWidth() > 0.))
        return 0;
    // The selector is divided into kNumBuses equal cells. If there were 3 and the width were 300,
    // a point 150 from the left edge would give 1.5 and so bus 1. The right edge itself would give
    // 3, which the clamp brings back to 2.
    const auto bus = static_cast<int32_t>((where.x - size.left) * kNumBuses / size.getWidth());
    return std::clamp(bus, 0, kNumBuses - 1);
}

void FXRackController::appendBusEntries(COptionMenu* menu, CFrame* frame)
{
    const int32_t bus = getBus();
    INorvaController* controller = controller_;
    // The entries that call this object hold a reference to it, as they run after this method has
    // returned.
    const auto self = vst3::IPtr<FXRackController>::share(this);
    // The copy has to come first, since the clipboard takes a snapshot of the bus as it is. Only
    // the removal is an undo step; the clipboard keeps the bus after an undo.
    menu->addEntry(new LambdaMenuItem("Cut FX Bus", [self] {
        self->copyFXBus();
        self->removeAllFX();
    }));
    menu->addEntry(new LambdaMenuItem("Copy FX Bus", [self] { self->copyFXBus(); }));
    menu->addEntry(new LambdaMenuItem("Paste FX Bus", [self] { self->pasteFXBus(); }))
        ->setEnabled(static_cast<bool>(context_->fxBusClipboard));
    menu->addEntry(new LambdaMenuItem("Clear FX Bus", [self] { self->removeAllFX(); }));
    menu->addSeparator();
    // Read once when the menu is built: it sets both check marks, and both lock entries write its
    // opposite.
    const bool locked = controller_->isFXRackLocked(bus);
    menu->addEntry(new LambdaMenuItem("Lock FX Bus",
                                      [controller, bus, locked] {
                                          controller->setModuleLock(kModuleType, bus, !locked, true, true);
                                      }))
        ->setChecked(locked);
    // The selected bus decides for all of them: if it is locked and another is not, this entry
    // unlocks every bus.
    menu->addEntry(new LambdaMenuItem("Lock All FX Busses",
                                      [controller, locked] {
                                          for (int32_t b = 0; b < kNumBuses; ++b)
                                              controller->setModuleLock(kModuleType, b, !locked, true, true);
                                      }))
        ->setChecked(locked);
    // The file dialogs open when an entry is picked, so the entries keep the frame alive until
    // then.
    SharedPointer<CFrame> keepFrame = shared(frame);
    menu->addEntry(new LambdaMenuItem("Load FX Bus...", [controller, bus, keepFrame] {
        // runFileSelector is not told the bus, so the target has to be set before it.
        controller->setFileSelectorTarget(bus);
        controller->runFileSelector("Load FX Bus", CNewFileSelector::kSelectFile,
                                    NorvaController::kSelectorLoadFXBus, keepFrame.get());
    }));
    menu->addEntry(
        new LambdaMenuItem("Save FX Bus...", [self, keepFrame] { self->saveRack(keepFrame.get()); }));
}

COptionMenu* FXRackController::createContextMenu(CView* view, const CPoint& where,
                                                 const CButtonState& buttons)
{
    CView* parent = view ? view->getParentView() : nullptr;
    CView* grandParent = parent ? parent->getParentView() : nullptr;
    // The null checks on the members matter: without them a view without a parent would match a
    // rack or sidebar that does not exist.
    const bool onSelector = view && view == busSelector_;
    const bool onRow = sidebar_ && grandParent == sidebar_;
    const bool onEmptyArea = (rack_ && parent == rack_) || (sidebar_ && parent == sidebar_);
    if (!onSelector && !onRow && !onEmptyArea)
        return NorvaModuleSubController::createContextMenu(view, where, buttons);
    if (onSelector) {
        // The click's point is a frame position.
        CPoint local = where;
        busSelector_->frameToLocal(local);
        const int32_t bus = busAt(local);
        // The clicked bus is selected before the menus are built, because their entries and
        // enabled states come from getBus().
        if (bus != getBus())
            setParamPlainValue(kUIParamSelectedBus, bus);
    }
    auto* main = new VellOptionMenu();
    auto* submenu = new VellOptionMenu();
    // The two menus swap places: on an empty area the modules are the main menu and the bus
    // commands its submenu, while on the selector or a row it is the other way round.
    VellOptionMenu* addMenu = onEmptyArea ? main : submenu;
    VellOptionMenu* busMenu = onEmptyArea ? submenu : main;
    addMenu->setTag(kUIParamAddModule);
    fillAddModuleMenu(addMenu, [self = vst3::IPtr<FXRackController>::share(this)](int32_t type) {
        self->addFX(type, -1, true, {});
    });
    // The view is not null here, as each of the three accepted cases requires one.
    appendBusEntries(busMenu, view->getFrame());
    if (onEmptyArea) {
        // Index 0 puts the heading above the module entries already in the menu; the separator and
        // the submenu go to the end.
        main->addEntry("+ FX", 0)->setEnabled(false);
        main->addSeparator();
        main->addEntry(submenu, "FX Bus");
    } else {
        main->addSeparator();
        main->addEntry(submenu, "Add FX Module")
            ->setEnabled(controller_->getNumFXModules(getBus()) < kMaxModules);
    }
    // The entry holds its own reference to the submenu, so the one from `new` is given back. The
    // main menu keeps its first reference for the caller.
    submenu->forget();
    return main;
}
