#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/views/IViewListener.h"
#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FXModuleSubController;
class FXRackScrollView;
class FXSidebarRow;
class FXSplitControllerBase;
class VellAdvancedOptionMenu;
class VellOptionMenu;

// What a drag of a module row or of a bus tab carries: the bus, the module's position (-1 for a
// whole bus), the band id of its row (-1 outside a band) and the rack page that made it.
struct FXDragRecord
{
    // 28 bytes in native order: the marker (the address of an object of this process), the three
    // fields, then the address of the page that made it.
    static constexpr uint32_t kSize = 28;

    int32_t bus = 0;
    int32_t position = -1;
    int32_t bandId = -1;
    const void* owner = nullptr;

    vgui::SharedPointer<vgui::IDataPackage> makePackage() const;
    std::vector<uint8_t> bytes() const;
    // False for data that is not a record of this kind made by `owner`, or whose bus is not 0..2,
    // whose position is not -1 (a whole bus) or a module place, or whose band id is below -1.
    static bool read(vgui::IDataPackage* data, const void* owner, FXDragRecord& record);
};

// The FX rack page: the modules of one FX bus (0 the main rack, 1 and 2 the FX buses), each as a
// page in the Rack list and a compact row in the Sidebar, with band rows around a splitter's
// modules. It lays both lists out from the controller's rack model, switches buses, shows the
// bus's rack preset name, routes module messages to the module pages, and makes every change of
// a rack (add, copy, duplicate, move, remove, whole-bus copy, paste, move and clear) one undo
// step that restores the rack, the parameters' defaults, routings and automation slots.
class FXRackController : public NorvaModuleSubController, public vgui::IViewEventListener
{
public:
    using FXDrag = FXDragRecord;
    class BusDropTarget;

    static constexpr int32_t kUIParamBase = 421000000;
    static constexpr int32_t kUIParamSelectedBus = kUIParamBase + 0;
    static constexpr int32_t kUIParamAddModule = kUIParamBase + 1;
    static constexpr int32_t kUIParamSaveButton = kUIParamBase + 2;
    static constexpr int32_t kUIParamPresetMenu = kUIParamBase + 3;
    static constexpr int32_t kUIParamExpanded = kUIParamBase + 4;
    static constexpr int32_t kNumBuses = 3;
    static constexpr int32_t kMaxModules = 32;
    static constexpr double kRackLeft = 30.;
    static constexpr double kWheelStep = 60.;
    static constexpr const char* kModuleType = "FXRack";

    // Restores a rack's state and defaults onto a bus.
    using RestoreFunction = std::function<void(int32_t bus)>;
    // Inserts a copy of the dragged module at (bus, position), with its routings when asked.
    using DragInsertFunction = std::function<void(int32_t bus, int32_t position, bool withModulation)>;

    FXRackController(vgui::IController* parent, INorvaController* controller,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~FXRackController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void notify(const VstMessage& message) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    void setModuleIndex(int32_t bus) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;

    // --- Menus ----------------------------------------------------------------------------------
    // The add-module menu of a splitter band: one entry per effect, adding it at the end of the
    // band; null for a splitter page that is not one of this page's.
    VellOptionMenu* createSplitterAddModuleMenu(FXSplitControllerBase* splitter, int32_t band);
    // The save dialog of the shown bus.
    void saveRack(vgui::CFrame* frame);
    // The bus under a point of the bus selector (its parent's coordinates): three equal columns.
    int32_t busAt(const vgui::CPoint& where) const;
    vgui::CControl* getBusSelector() const { return busSelector_; }

    int32_t getBus() const { return getModuleIndex(); }
    // Both lists and all module pages anew from the rack model.
    void rebuildFXRack();
    // After the processor reported the shown bus changed: the page and rows of a module this page
    // added at the end of a bus without splitters join the lists below the others, which stay;
    // any other change rebuilds both lists.
    void followRackChange();
    // The rebuild after the current event, keeping the Rack's scroll position when asked; false
    // without a Rack.
    bool rebuildAfterEventProcessing(bool keepScroll);
    void scrollToModule(int32_t position);
    void updatePresetNameDisplay();
    void setPendingScrollPosition(int32_t position) { pendingScrollPosition_ = position; }
    int32_t getPendingScrollPosition() const { return pendingScrollPosition_; }
    // The preset name a bus shows: its rack name, or "Custom" when that is empty and it holds modules.
    std::string presetNameText() const;

    // Places a row under the previous one (`area` is the previous row's rectangle, then this one's)
    // and marks where a drop before it inserts.
    static void appendRackRow(FXRackScrollView* list, vgui::CView* view, vgui::CRect& area, int32_t position,
                              int32_t bandId);

    // --- Editing operations, each one undo step -------------------------------------------------
    void performChange(std::function<void()> perform, std::function<void()> undo);
    RestoreFunction makeRestoreLambda(int32_t bus);
    void addFX(int32_t fxType, int32_t position, bool refreshOnUndo, const std::vector<uint8_t>& cbor);
    bool copyFX(int32_t sourceBus, int32_t sourcePosition, int32_t targetBus, int32_t targetPosition,
                bool withModulation, bool refreshOnUndo);
    void duplicateFX(FXModuleSubController* page);
    // Adds a module from its default preset to a splitter's band.
    void addFXToBand(FXSplitControllerBase* splitter, int32_t band, int32_t fxType, int32_t position);
    bool moveFX(int32_t sourceBus, int32_t sourcePosition, int32_t targetBus, int32_t targetPosition);
    bool moveFXBusDrop(int32_t sourceBus, int32_t sourcePosition, int32_t targetBus, int32_t targetPosition,
                       int32_t sourceBand);
    void removeFX(int32_t position);
    void removeAllFX();
    void copyFXBus();
    void pasteFXBus();
    bool copyAllFX(int32_t sourceBus, int32_t targetBus);
    bool moveAllFX(int32_t sourceBus, int32_t targetBus);
    // A band's module count up or down by one as a host gesture.
    void nudgeBandModuleCount(int32_t bandId, int32_t step);
    // The copy function of a module (its type, type name and module id) that a copy drop runs.
    DragInsertFunction makeModuleCopyFunction(int32_t fxType, const std::string& typeName, int32_t moduleId);
    void setPendingDragInsert(DragInsertFunction function) { pendingDragInsert_ = std::move(function); }

    // Drag and drop of rows.
    vgui::SharedPointer<vgui::IDataPackage> onDragStart(FXRackScrollView* list, int32_t row);
    vgui::DragOperation dragOperationFor(FXRackScrollView* list, int32_t pressedRow, int32_t dropIndex,
                                         vgui::Modifiers modifiers, vgui::IDataPackage* data);
    bool onDragDrop(FXRackScrollView* list, int32_t pressedRow, int32_t dropIndex, vgui::Modifiers modifiers,
                    vgui::IDataPackage* data);

    const std::vector<vst3::IPtr<FXModuleSubController>>& getModulePages() const { return modulePages_; }
    // The module page whose controls a row holds (the listener of its first control), or null.
    static FXModuleSubController* findModulePage(vgui::CView* row);
    FXRackScrollView* getRack() const { return rack_; }
    FXRackScrollView* getSidebar() const { return sidebar_; }
    VellAdvancedOptionMenu* getPresetMenu() const { return presetMenu_; }

private:
    void switchBus(int32_t bus, bool rebuild);
    void releaseModulePages();
    // The page and rows of the module added at `position`, the end of the bus, below the shown
    // ones; false when the shown pages are not the bus's modules before it, or the bus holds a
    // splitter.
    bool appendAddedModule(int32_t position);
    // The page of module `position` with its sidebar row and, unless hidden, its rack page.
    FXModuleSubController* makeModule(int32_t position, int32_t fxType, int32_t bandId, bool hidden,
                                      std::function<void()> click, vgui::CRect& sidebarArea,
                                      vgui::CRect& rackArea);
    // The band rows of a splitter and the modules of its bands; `position` moves past them.
    void appendSplitterBands(FXSplitControllerBase* splitter, int32_t& position, int32_t count,
                             vgui::CRect& sidebarArea, vgui::CRect& rackArea);
    void appendBitmapRow(FXRackScrollView* list, const char* bitmapName, vgui::CRect& area, int32_t position,
                         int32_t bandId);
    vgui::CView* makeTemplate(const char* name, vgui::IController* controller);
    void finishList(FXRackScrollView* list, const vgui::CRect& area);
    void installListFunctions(FXRackScrollView* list, bool isRack);
    // Shows a band of the splitter in the Rack and brings a module into view.
    void showBand(vst3::IPtr<FXSplitControllerBase> splitter, int32_t band, int32_t position);
    // Runs the function after the current event, or outside one at the run loop's next turn (at
    // once without a run loop); never after the page went.
    void afterEvent(std::function<void()> function);
    // The band id of a band of a splitter page.
    vst3::ParamID bandIdOf(FXSplitControllerBase* splitter, int32_t band);
    // Sends the processor the refresh of the band counts (-1 all racks) on undo, as a group's first step.
    // Answers whether it opened the group (an open group is joined instead).
    bool beginGroupWithRefresh(int32_t bus);
    void endGroup(bool opened);
    // Fills a menu with the add-module entries of the shown bus; choosing one calls `add` with the
    // effect type. A full bus gets the single disabled entry "Maximum number of FX reached".
    void fillAddModuleMenu(vgui::COptionMenu* menu, std::function<void(int32_t fxType)> add);
    // The bus entries of the context menu.
    void appendBusEntries(vgui::COptionMenu* menu, vgui::CFrame* frame);
    vgui::SharedPointer<vgui::IDropTarget> makeBusDropTarget();
    // Starts the drag of a whole bus from the bus selector; true when it started.
    bool startBusDrag(vgui::MouseMoveEvent& event);
    // Whether the shown bus can take the dragged module (a whole bus always).
    bool canTake(const FXDrag& record, int32_t bus);
    // Whether a record's band id names a band of a splitter of its bus (or is -1).
    bool isKnownBand(const FXDrag& record);
    // Reads a drag of this page whose module (or whole bus) and band still exist.
    bool readOwnDrag(vgui::IDataPackage* data, FXDrag& record);

    std::vector<vst3::IPtr<FXModuleSubController>> modulePages_;
    int32_t pendingScrollPosition_ = -1;
    // The position of a module this page is adding at the end of the shown bus, until the
    // processor reports the change.
    int32_t pendingAppend_ = -1;
    vgui::CControl* busSelector_ = nullptr;
    VellAdvancedOptionMenu* presetMenu_ = nullptr;
    FXRackScrollView* sidebar_ = nullptr;
    FXRackScrollView* rack_ = nullptr;
    vgui::CPoint busDragStart_;
    vgui::SharedPointer<vgui::IDropTarget> busDropTarget_;
    DragInsertFunction pendingDragInsert_;
    vgui::IRunLoopService* runLoop_;
    // Cleared when the page goes: deferred rebuilds check it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
