#pragma once

#include "sdk/gui/frame/FrameInterfaces.h"
#include "sdk/gui/views/IViewListener.h"
#include "source/Controller/PresetLibrary/PresetBrowserState.h"
#include "source/Core/Prefs.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/PresetBrowser/PresetDataBrowserSource.h"

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

class PresetDataBrowser;
struct NorvaDSPSharedData;
class VellOptionMenu;
class PresetLocationTreeView;

namespace vgui {
class COptionMenu;
class CScrollView;
class CTextEdit;
class CTextLabel;
}  // namespace vgui

// The preset browser page: the presets of the preset database that pass the search, the rating,
// the chosen categories or tags and the chosen folder, in the order of two sort keys; the filter
// chips and the location tree; an inspector of the selected presets with their tags. Choosing a
// single row loads its preset. What outlives the page is kept in the edit controller's browser
// state.
class PresetBrowserController : public NorvaSubController,
                                public IPresetDataBrowserSourceDelegate,
                                public PrefsListener,
                                public vgui::IKeyboardHook,
                                public vgui::IViewEventListener
{
public:
    // The page's own parameters.
    static constexpr int32_t kSearchTextTag = 453000000;
    static constexpr int32_t kClearSearchTag = 453000001;
    static constexpr int32_t kContentFilterTag = 453000004;
    static constexpr int32_t kRatingFilterTag = 453000005;
    static constexpr int32_t kRebuildTextTag = 453000006;
    static constexpr int32_t kInspectorNameTag = 453000010;
    static constexpr int32_t kInspectorAuthorTag = 453000011;
    static constexpr int32_t kInspectorCategoryTag = 453000012;
    static constexpr int32_t kInspectorDescriptionTag = 453000013;
    static constexpr int32_t kInspectorCommentsTag = 453000014;
    static constexpr int32_t kInspectorDateTag = 453000015;
    // Parameters of other pages that this one follows.
    static constexpr int32_t kPresetRockerTag = 438000001;
    static constexpr int32_t kShowPresetBrowserTag = 438000008;
    static constexpr int32_t kMainAreaTag = 438000033;
    static constexpr int32_t kPageTag = 459000000;
    static constexpr vst3::ParamID kClipPlayerEnableParamID = 10000000;
    // A preset loaded from the list starts its preview this long after, with auto-play on.
    static constexpr uint64_t kAutoPreviewDelayMs = 10;
    // refresh flags: query the database again; rebuild the filter chips and the location tree.
    static constexpr int kRequery = 1;
    static constexpr int kRebuildFilters = 2;

    PresetBrowserController(vgui::IController* parent, INorvaController* controller,
                            const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~PresetBrowserController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    // The preview toggle and fallback menu follow their preferences.
    void prefsChanged(Prefs& prefs) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    void animate() override;
    void viewAttached(vgui::CView* view) override;
    void viewWillDelete(vgui::CView* view) override;

    // IPresetDataBrowserSourceDelegate.
    void dbAttached() override;
    void dbSelectionChanged(int row) override;
    vgui::CMouseEventResult dbOnMouseDown(const vgui::CPoint& where, const vgui::CButtonState& buttons,
                                          int row, int column) override;
    // Keys of the list: '0' to '5' rate the selected row, '7' loads a random preset, '8' and '9'
    // hybridize, Shift+Backspace deletes the selected presets.
    void dbOnKeyboardEvent(vgui::KeyboardEvent& event) override;
    // The selected row's stars: index 0..4 for one to five stars (the first star clears a
    // one-star rating), -1 for none. The row shows it once the database took it.
    void setRating(int starIndex) override;
    // A name cell renames the row's file; the text columns write the selected presets.
    void dbCellTextChanged(int row, int column, const char* text) override;
    // The selected row's load: from a load until no background loader is busy (then 1).
    double getPreviewProgress(int row) override;
    // The mean progress of the processor's busy background loaders, 1 when none is busy.
    static double busyLoadersProgress(const NorvaDSPSharedData* shared);
    // The loaded preset's row while its preview plays.
    bool isPreviewPlaying(int row) override;
    // The play button previews the loaded preset, or stops its preview.
    void onPlayButtonClicked(int row) override;
    // Plays the loaded preset's preview clip, the slot clip it names, or a fallback clip (-1: the
    // preset's or the preference's) as the clip player's clip 13; nothing while previewing.
    void startPreview(int fallbackIndex);

    // The options menu's "Auto-Play Previews" and "Preview Fallback Clip" entries: each stores its
    // preference; switching auto-play off stops a preview, a new fallback clip restarts one.
    void setAutoPlayPreviews(bool on);
    void setPreviewFallbackClip(int clip);
    // Sends the "ClipEvent" that stops the preview clip; the play state report ends previewing.
    void stopPreview();
    // "ClipPlayer" play state reports of the preview clip.
    void notify(const VstMessage& message) override;
    bool isPreviewing() const { return previewing_; }

    // The location tree's "Create and Export Pack..." on a folder of the user's (it selects the
    // folder), and "Deselect All" on the filter chips.
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;

    // IKeyboardHook: Ctrl+F focuses the search field on the browser's page.
    void onKeyboardEvent(vgui::KeyboardEvent& event, vgui::CFrame* frame) override;

    // Queries (kRequery, or when nothing was queried yet), filters, restores the selection and
    // rebuilds the chips and the tree (kRebuildFilters).
    void refresh(int flags);
    // Selects the row of the loaded preset without loading it.
    void selectCurrentPreset();
    void clearSearch();
    // Loads a preset file through the edit controller; true when it was loaded.
    bool loadPreset(const std::string& path);
    void updateInspector();
    void updateTagsEditor();

    // Tags of the selected presets: added (the tag is made when new) and removed (a tag no
    // preset uses any more goes).
    void addTag(const char* name);
    void removeTag(const std::string& name);
    // What the tag menu offers: every tag and the fixed ones, less the selected row's.
    std::vector<std::string> tagMenuEntries();
    // A press on the tags editor beside its tags: the tag menu, whose "New tag..." asks for a name.
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;
    // Writes a text column of the selected presets' files and rows: one preset as an undo step,
    // several after a confirmation and without one.
    void setTextValue(PresetManager::ColumnID column, const std::string& value);
    // Renames the row's file within its folder; a name that is taken, not a file name, or a
    // failed move is refused with an alert. An undo step moves it back.
    void renamePreset(SQL_PresetRow& row, const char* newName);
    // Renames or moves the preset file through a save file selector ("Rename / Move Preset").
    void renamePreset(const std::string& path);
    // The row menu of a right click on a row while one row is selected: show in folder, delete,
    // rename or move.
    void popupRowMenu();
    // The category menu: "(no category)", "Custom..." (runs customAction), then the database's
    // categories with the built-in ones, each writing the selected presets' category.
    vgui::SharedPointer<VellOptionMenu> createCategoryMenu(std::function<void()> customAction);
    // A double click on a cell: a text edit over the text columns (the author only while the
    // loaded preset's author is not locked), the category menu over the category.
    void editCell(int row, int column);
    // The header menu of a press on the column at index 1, 2 or 3: the kinds it may show there.
    vgui::COptionMenu* createColumnMenu(int column);
    // "Rebuilding... n% (done / total)" while the database is rebuilt.
    void updateRebuildProgress();
    // The reason a new name is refused, or empty.
    static std::string renameError(const std::string& newName);
    // Moves the selected presets' files to the trash (several after a confirmation) and drops
    // their rows; a file that cannot be moved keeps its row.
    void deleteSelectedPresets();
    void deletePresets(const std::vector<SQL_PresetRow>& rows);
    void loadRandomPreset();
    // Builds one sound from four rows drawn at random (never four times the same), with
    // favourSelected about half of them the selected row.
    void hybridize(bool favourSelected);
    // The four rows of a hybrid among count rows.
    static std::array<size_t, 4> drawHybridRows(size_t count, int32_t selected, bool favourSelected,
                                                std::minstd_rand& random);
    // The options menu (its entries anew at each opening): show in folder, random, hybrids,
    // delete, rescan, erase and rebuild.
    void fillOptionsMenu(vgui::COptionMenu* menu);
    static void fillRatingFilterMenu(vgui::COptionMenu& menu);
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    // Deletes the database and builds it again; a failure alerts 20 ms later.
    void eraseAndRebuildDatabase();
    // Asks, and erases and rebuilds the database on OK.
    void askToEraseAndRebuild(const char* title, const char* message);
    static constexpr int32_t kOptionsMenuTag = 453000003;
    // Seeds the draws of random and hybrid presets.
    void seedRandom(uint32_t seed) { random_.seed(seed); }

    static constexpr const char* kFixedTags[] = {"Arp", "Clip", "Mono", "Poly"};
    // Offered by the category menu besides the database's categories.
    static constexpr const char* kBuiltInCategories[] = {
        "808",        "Acid",   "Ambience", "Analog",   "Arpeggio",   "Audio Effect",   "Bass",
        "Bell",       "Brass",  "Choir",    "Chord",    "Downlift",   "Drum",           "Drumkit",
        "Elec.Piano", "Guitar", "HiHat",    "Hit/Stab", "Hoover",     "Instrument",     "Keyboard",
        "Kick",       "Lead",   "Loop",     "Mallet",   "Midrange",   "Modulated Bass", "OneShot Bass",
        "Orchestra",  "Organ",  "Pad",      "Perc",     "Piano",      "Pluck",          "Pluck",
        "Sawtooth",   "Seq",    "SFX",      "Snare",    "Soundscape", "String",         "Sweep",
        "NorvaFX",    "Synth",  "Template", "Texture",  "Vocal",      "Wobble",         "Woodwind"};

    const std::vector<SQL_PresetRow>& getRows() const { return rows_; }
    const std::vector<std::string>& getCategories() const { return categories_; }
    const std::vector<std::string>& getAllTags() const { return allTags_; }
    PresetDataBrowserSource& getDataSource() { return dataSource_; }
    PresetDataBrowser* getList() const { return list_; }
    PresetLocationTreeView* getLocationTree() const { return locationTree_; }
    vgui::CScrollView* getCategoryArea() const { return categoryArea_; }
    vgui::CViewContainer* getTagsEditor() const { return tagsEditor_; }
    PresetBrowserState& state();

private:
    std::vector<SQL_PresetRow*> selectedRows();
    // The inspector's name renames the selected preset; its other fields write their column.
    void editInspectorField(int32_t tag, const std::string& text);
    PresetManager* manager() const;
    bool tagsMode();
    void rebuildFilterButtons();
    // The preset bar's rocker: the next or previous row, or without a selection the next or
    // previous preset file of the loaded preset's folder.
    void stepPreset(int direction);
    void setInspectorField(vgui::CTextLabel* field, const std::string& text, bool mouse);

    // The state of a page on a controller that keeps none (the edit controller keeps it otherwise).
    PresetBrowserState ownState_;
    std::vector<SQL_PresetRow> queriedRows_;
    std::vector<SQL_PresetRow> rows_;
    std::vector<std::string> allTags_;
    std::vector<std::string> categories_;
    PresetDataBrowserSource dataSource_;
    bool suppressSelectionLoad_ = false;
    bool previewing_ = false;
    // The question to erase and rebuild an unusable database is asked once until it is usable again.
    bool rebuildAsked_ = false;
    bool previewUsesFallbackClip_ = false;
    double loadProgress_ = 1.;
    vgui::IRunLoopService* runLoop_;
    std::minstd_rand random_{std::random_device{}()};
    // Cleared when the page goes, so that a deferred call made by it does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    PresetDataBrowser* list_ = nullptr;
    vgui::CControl* previewToggle_ = nullptr;
    vgui::COptionMenu* previewMenu_ = nullptr;
    vgui::CTextLabel* rebuildText_ = nullptr;
    vgui::CTextEdit* searchField_ = nullptr;
    vgui::CControl* clearSearchButton_ = nullptr;
    vgui::CScrollView* categoryArea_ = nullptr;
    vgui::CScrollView* locationArea_ = nullptr;
    PresetLocationTreeView* locationTree_ = nullptr;
    vgui::CTextLabel* inspectorName_ = nullptr;
    vgui::CTextLabel* inspectorAuthor_ = nullptr;
    vgui::CTextLabel* inspectorCategory_ = nullptr;
    vgui::CTextLabel* inspectorDescription_ = nullptr;
    vgui::CTextLabel* inspectorComments_ = nullptr;
    vgui::CTextLabel* inspectorDate_ = nullptr;
    vgui::CViewContainer* tagsEditor_ = nullptr;
};
