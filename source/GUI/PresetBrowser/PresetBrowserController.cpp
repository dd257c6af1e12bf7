/*
 * Runs the preset browser: it queries the preset database, filters and shows the rows, loads and
 * previews what is selected, and feeds the filter chips, the inspector and the tag chips. Almost
 * every change passes through refresh, which turns the search text and sort keys into
 * queriedRows_, narrows these to rows_, and then restores the selection and updates the side
 * views. List callbacks, control changes, parameter changes and database notices each end in
 * refresh, a preset load or an inspector update. Search, sort, chosen chips and scroll position
 * live in the state that state() returns. Delayed callbacks hold a weak pointer to alive_ and must
 * test it before touching the object.
 */
#include "source/GUI/PresetBrowser/PresetBrowserController.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/Controller/Clips/ClipboardMidiClip.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/BackgroundLoad.h"
#include "source/Core/Prefs.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/PresetBrowser/PresetChips.h"
#include "source/GUI/PresetBrowser/PresetDataBrowser.h"
#include "source/GUI/PresetBrowser/PresetLocationTreeView.h"
#include "source/GUI/PresetBrowser/PresetPreviewClips.h"
#include "source/GUI/PresetBrowser/PresetRowFilter.h"
#include "source/GUI/PresetBrowser/PresetSortKeys.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/TextControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_set>

using namespace vgui;

namespace {

// The chip height is also the line pitch of ChipFlow, so lines touch without a gap. The margin
// applies at the left, top, right and bottom of the flow.
constexpr double kChipHeight = 20.;
constexpr double kChipMargin = 10.;
// Times after which update clears the status label: a finished rebuild's last progress for one
// second, the notice of unsaved changes for five.
constexpr uint32_t kRebuildTextHoldMs = 1000;
constexpr uint32_t kHeldTextHoldMs = 5000;
constexpr const char* kDatabaseBusyText = "Preset database in use by another program: list not updated";
// An edit or list of the browser met the lock past one wait.
constexpr const char* kDatabaseHeldText = "Preset database in use by another program: changes not saved";

// Sorts in place, byte by byte, with letter case ignored. Texts that differ in case alone count as
// equal, so their order among each other is not defined.
void sortNoCase(std::vector<std::string>& texts)
{
    // The cast to unsigned char is required: std::tolower has undefined behaviour for negative
    // values, which a plain char can hold for bytes above 127, as in UTF-8 text.
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
}

// Lays chips out left to right from (10, 10), a new line of 20 px when one would pass W - 10.
class ChipFlow
{
public:
    // The width is that of the whole area, margins included. The flow keeps a cursor in x_ and y_,
    // so one instance lays out one set of chips in the order of the place calls.
    explicit ChipFlow(double width) : width_(width) {}

    // Sizes the chip to its text and places it.
    void place(CView* chip)
    {
        // The chip starts with no width at the cursor; sizeToFit then gives it the width its text
        // needs. Text and font must therefore be set before place is called.
        chip->setViewSize({x_, y_, x_, y_ + kChipHeight});
        chip->sizeToFit();
        CRect size = chip->getViewSize();
        // With a width of 200 the limit is 190: a chip of 45 px at x = 150 would end at 195, so it
        // moves to x = 10 on the next line. A chip is moved but never narrowed.
        if (size.right > width_ - kChipMargin) {
            x_ = kChipMargin;
            y_ += kChipHeight;
            size.moveTo({x_, y_});
        }
        chip->setViewSize(size);
        chip->setMouseableArea(size);
        x_ += size.getWidth();
    }
    // Content height for the scroll container. It includes the current line even when no chip was
    // placed: 10 + 20 + 10 = 40.
    double bottom() const { return y_ + kChipHeight + kChipMargin; }

private:
    double width_;
    double x_ = kChipMargin;
    double y_ = kChipMargin;
};

// One wheel step scrolls 60 px of the scroll view's content.
void setWheelStep(CScrollView* area)
{
    CScrollbar* bar = area->getVerticalScrollbar();
    if (!bar)
        return;
    // The wheel increment is a fraction of the scroll range, so 60 px must be divided by the
    // hidden height. Content of 500 in a view of 200 hides 300 and gives 0.2. Content that fits
    // gives 0, which also avoids dividing by zero or a negative height. The container size has to
    // be set before this is called.
    const double hidden = area->getContainerSize().getHeight() - area->getViewSize().getHeight();
    bar->setWheelInc(hidden > 0. ? static_cast<float>(60. / hidden) : 0.f);
}

// The one value of a field over the rows, or the text for mixed values.
template <class Field>
std::string commonOr(const std::vector<const SQL_PresetRow*>& rows, Field field, const std::string& mixed)
{
    // Needs at least one row, since front() is read even when the loop finds no difference;
    // updateInspector returns earlier for an empty selection.
    for (const SQL_PresetRow* row : rows)
        if (row->*field != rows.front()->*field)
            return mixed;
    return rows.front()->*field;
}

// Counts values by exact comparison: the authors "Ann", "Ann" and "ann" give 2. An empty value
// counts as a value too.
template <class Field>
size_t distinctCount(const std::vector<const SQL_PresetRow*>& rows, Field field)
{
    std::set<std::string> values;
    for (const SQL_PresetRow* row : rows)
        values.insert(row->*field);
    return values.size();
}

}  // namespace

// The data source gets a pointer to rows_, so refresh replaces the content of that vector and
// never the vector itself. The registrations made here are taken back in the destructor.
PresetBrowserController::PresetBrowserController(IController* parent, INorvaController* controller,
                                                 const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop), dataSource_(&rows_, this, this),
      runLoop_(runLoop)
{
    dataSource_.loadColumnLayout();
    // The saved order is read before any query, so the first refresh already sorts by it. A click
    // on a column header writes it back.
    state().sortKeys = presetsort::parse(Prefs::instance().getString(Prefs::Text::PresetBrowserSortBy));
    if (PresetManager* presets = manager())
        presets->addDependent(this);
    context_->fileMenus.presets->addDependent(this);
    for (const int32_t tag :
         {kRatingFilterTag, kContentFilterTag, kPageTag, kShowPresetBrowserTag, kMainAreaTag})
        listenForParamChanges(nullptr, static_cast<uint32_t>(tag), true);
    Prefs::instance().addListener(this);
}

// Unhooks the object from everything that could still call it. The shared state stays behind, so
// chosen chips, sort keys and scroll position can be found again by the next browser, while the
// search starts out empty.
PresetBrowserController::~PresetBrowserController()
{
    Prefs::instance().removeListener(this);
    *alive_ = false;
    // Has to come while sender_ is still usable, as the stop event goes through it.
    if (previewing_)
        stopPreview();
    state().searchText.clear();
    // The data source is a member and dies with this object, whereas the list may live on, so the
    // list must let go of its delegate here.
    dataSource_.clearDelegate();
    if (list_)
        list_->setDelegate(nullptr);
    if (PresetManager* presets = manager())
        presets->removeDependent(this);
    context_->fileMenus.presets->removeDependent(this);
}

// With a plug-in controller the state belongs to it and outlasts this object; ownState_ is the
// fallback without one and is lost on destruction.
PresetBrowserState& PresetBrowserController::state()
{
    return norva_ ? norva_->getPresetBrowserState() : ownState_;
}

// Can be null, which is why the callers test it before they query or register.
PresetManager* PresetBrowserController::manager() const
{
    return context_->presetManager.get();
}

// Entry 0 of the content filter is categories and entry 1 is tags. Without the parameter the
// browser stays with categories, and the test must come first because the plain value is read from
// that parameter.
bool PresetBrowserController::tagsMode()
{
    return parameterForTag(kContentFilterTag) && getParamPlainValue(kContentFilterTag) != 0.;
}

// --- Views ---------------------------------------------------------------------------------------

CView* PresetBrowserController::verifyView(CView* view, const UIAttributes& attributes,
                                           const UIDescription* description)
{
    // Views are recognised in turn by type, by custom name and by control tag. Those returned
    // directly skip the base class's binding; those that leave the switch with break are still
    // passed to the base at the end.
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    // The delegate is set before the layout is recalculated, since the layout needs the rows and
    // columns the delegate supplies.
    if (registerView(view, list_)) {
        list_->setDelegate(&dataSource_);
        list_->recalculateLayout(false);
        return view;
    }
    if (name && *name == "CategoryFilters" && registerView(view, categoryArea_))
        return view;
    if (name && *name == "LocationScrollView" && registerView(view, locationArea_))
        return view;
    if (name && *name == "TagsEditor" && registerView(view, tagsEditor_)) {
        tagsEditor_->registerViewEventListener(this);
        return view;
    }
    // The preview controls are found after the base bound them.
    if (name && (*name == "PreviewToggle" || *name == "PreviewMenu")) {
        CView* bound = NorvaSubController::verifyView(view, attributes, description);
        if (*name == "PreviewToggle" && registerView(bound, previewToggle_)) {
            previewToggle_->setListener(this);
        } else if (*name == "PreviewMenu" && registerView(bound, previewMenu_)) {
            // The entry's index is what gets stored as the default clip, counted from 0.
            // startPreview adds 1 for the file name, so the second entry, index 1, stands for
            // default2.mid; the order here must match that.
            previewMenu_->removeAllEntry();
            for (const char* clip : {"default1.mid", "default2.mid", "default3.mid"})
                previewMenu_->addEntry(clip);
            previewMenu_->setListener(this);
        }
        // Sets the newly bound control to the stored preference at once, instead of waiting for
        // the next change.
        prefsChanged(Prefs::instance());
        return bound;
    }
    switch (tag) {
    case kSearchTextTag:
        if (registerView(view, searchField_)) {
            searchField_->setListener(this);
            // A single space is shown while there is no search, as clearSearch does too. A field
            // that reports an empty text is taken by valueChanged as a wish to clear the search.
            searchField_->setText(state().searchText.empty() ? " " : state().searchText);
            return view;
        }
        break;
    case kClearSearchTag:
        if (registerView(view, clearSearchButton_)) {
            clearSearchButton_->setListener(this);
            clearSearchButton_->setVisible(!state().searchText.empty());
            return view;
        }
        break;
    case kRebuildTextTag:
        if (registerView(view, rebuildText_))
            return view;
        break;
    case kRatingFilterTag:
        if (auto* menu = dynamic_cast<COptionMenu*>(view))
            fillRatingFilterMenu(*menu);
        break;
    case kContentFilterTag:
        if (auto* menu = dynamic_cast<COptionMenu*>(view)) {
            menu->removeAllEntry();
            menu->addEntry("Categories");
            menu->addEntry("Tags");
        }
        break;
    case kOptionsMenuTag:
        if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view))
            menu->setDisplayText("Options");
        break;
    case kInspectorNameTag:
    case kInspectorAuthorTag:
    case kInspectorCategoryTag:
    case kInspectorDescriptionTag:
    case kInspectorCommentsTag:
    case kInspectorDateTag: {
        // Indexed by the distance from kInspectorNameTag, so the six tags have to be consecutive
        // and in this same order. A new field needs its tag and its slot at the same position.
        CTextLabel** slots[] = {&inspectorName_,        &inspectorAuthor_,   &inspectorCategory_,
                                &inspectorDescription_, &inspectorComments_, &inspectorDate_};
        if (registerView(view, *slots[tag - kInspectorNameTag])) {
            // A press on the category field offers the category menu.
            if (tag == kInspectorCategoryTag)
                view->registerViewEventListener(this);
            return view;
        }
        break;
    }
    default:
        break;
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

// The rating filter's entries: any rating, no rating, then one to five stars.
void PresetBrowserController::fillRatingFilterMenu(COptionMenu& menu)
{
    menu.removeAllEntry();
    menu.addEntry("(any rating)");
    menu.addEntry("(no rating)");
    // The string grows by one star per pass, so entry 2 has one star and entry 6 has five. refresh
    // hands the entry index to the row filter unchanged, so the order of the entries carries
    // meaning.
    std::string stars;
    for (int count = 1; count <= 5; ++count) {
        stars += "\u2B50";
        menu.addEntry(stars);
    }
}

void PresetBrowserController::viewAttached(CView* view)
{
    // The tree is made once, when the location area is attached and a plug-in controller exists.
    // The test of locationTree_ keeps a second attachment from adding another tree.
    if (view != locationArea_ || locationTree_ || !norva_)
        return;
    // Room for the vertical scrollbar and one more pixel is left free: an area of 200 with a
    // scrollbar of 14 gives a tree 185 wide. The height starts at 0.
    const double width = locationArea_->getViewSize().getWidth() - locationArea_->getScrollbarWidth() - 1.;
    locationTree_ = new PresetLocationTreeView({0., 0., width, 0.}, norva_, this);
    locationTree_->setSelectionCallback([this] {
        // Another location gives another list, so the remembered scroll position is reset before
        // refresh might apply it. The query is not repeated, as the location is a filter over rows
        // already fetched.
        state().listScroll = 0.f;
        refresh(0);
    });
    registerView(locationTree_, locationTree_);
    locationArea_->addView(locationTree_);
}

void PresetBrowserController::onOptionMenuPrePopup(COptionMenu* menu)
{
    // The options menu is filled each time it is about to open, so its entries reflect the state
    // at that moment.
    if (menu && menu->getTag() == kOptionsMenuTag)
        fillOptionsMenu(menu);
    NorvaSubController::onOptionMenuPrePopup(menu);
}

// Releases what hangs on a view before the base class handles its deletion. The members are
// compared and used first, while they still point to the view.
void PresetBrowserController::viewWillDelete(CView* view)
{
    if (view == previewToggle_)
        stopPreview();
    if (view == tagsEditor_)
        tagsEditor_->unregisterViewEventListener(this);
    if (view == inspectorCategory_)
        inspectorCategory_->unregisterViewEventListener(this);
    if (view == list_) {
        // The scroll position is kept in the shared state, from where refresh restores it when
        // neither the former selection nor the current preset can be selected.
        if (CScrollbar* bar = list_->getVerticalScrollbar())
            state().listScroll = bar->getValue();
        list_->setDelegate(nullptr);
        // Emptying the cached rows makes the next refresh query the database again, even without
        // kRequery.
        queriedRows_.clear();
        rows_.clear();
    }
    NorvaSubController::viewWillDelete(view);
}

// --- The list --------------------------------------------------------------------------------------

void PresetBrowserController::refresh(int flags)
{
    // Works in a fixed order: remember the selection, query if needed, filter, lay out the list,
    // restore the selection, then update chips, tree and inspector. Flag 0 is enough when a filter
    // changed; kRequery is for search, sort or database changes, and kRebuildFilters for new
    // chips.
    PresetBrowserState& browser = state();
    const std::vector<PresetManager::SortKey> keys = browser.sortKeys;

    // The selection is remembered by preset id, because row numbers lose their meaning once rows_
    // is replaced. It must be collected before that happens.
    std::vector<int64_t> remembered;
    if (list_ && !rows_.empty())
        for (const int32_t row : list_->getSelection())
            if (row >= 0 && row < static_cast<int32_t>(rows_.size()))
                remembered.push_back(rows_[static_cast<size_t>(row)].presetId);

    // The query result is kept so that filter changes need no database access. An empty result
    // cannot be told from no result, so it is queried again at each refresh.
    if ((queriedRows_.empty() || (flags & kRequery)) && manager())
        queriedRows_ = manager()->queryPresets(browser.searchText, keys);

    PresetRowFilter filter;
    if (parameterForTag(kRatingFilterTag))
        filter.ratingEntry = static_cast<int32_t>(getParamPlainValue(kRatingFilterTag));
    const bool tags = tagsMode();
    // In tags mode the category choice is kept in the state but does not narrow the list; in
    // category mode the same holds for the chosen tags.
    if (!tags)
        filter.categories = browser.selectedCategories;
    filter.location = browser.locationFilter;
    // With no tag chosen taggedIds stays unset. With chosen tags that no preset has, it is set to
    // an empty collection, which is a different case for the filter.
    if (tags && !browser.selectedTags.empty() && manager()) {
        const std::vector<std::string> chosen(browser.selectedTags.begin(), browser.selectedTags.end());
        const std::vector<int64_t> ids = manager()->getPresetsWithTags(chosen);
        filter.taggedIds.emplace(ids.begin(), ids.end());
    }
    // From here on, old row indices and pointers into rows_ are invalid.
    rows_ = filter.apply(queriedRows_);

    // Several keys may sort the list, but the header marks the first, leading one.
    if (!keys.empty())
        dataSource_.setSortIndicator(keys.front().column, keys.front().descending);

    if (list_) {
        // Without this flag, restoring a selection of one row could reach dbSelectionChanged and
        // load that preset again, though the user chose nothing.
        suppressSelectionLoad_ = true;
        list_->recalculateLayout(!remembered.empty());
        CDataBrowser::Selection selection;
        for (const int64_t id : remembered) {
            // Presets the new filter hides are not found and drop out of the selection; the others
            // are selected at their new row numbers.
            const auto found = std::find_if(rows_.begin(), rows_.end(),
                                            [id](const SQL_PresetRow& row) { return row.presetId == id; });
            if (found != rows_.end())
                selection.push_back(static_cast<int32_t>(found - rows_.begin()));
        }
        // If nothing of the old selection is left, the loaded preset is selected. If that is not
        // listed either, the list returns to the saved scroll position.
        if (selection.empty()) {
            selectCurrentPreset();
            if (list_->getSelection().empty())
                if (CScrollbar* bar = list_->getVerticalScrollbar()) {
                    // Setting the value changes the scrollbar alone; valueChanged passes it on so
                    // that the rows move too.
                    bar->setValue(browser.listScroll);
                    bar->valueChanged();
                }
        } else {
            list_->setSelection(selection);
            if (auto* rowsView = list_->getRowsView())
                rowsView->invalid();
        }
        suppressSelectionLoad_ = false;
    }

    // Chips are also built when there are none yet, which covers the first refresh after the area
    // was created.
    if (categoryArea_ &&
        ((flags & kRebuildFilters) || categoryArea_->getScrollContainer()->getNbViews() == 0))
        rebuildFilterButtons();
    if (locationTree_ && (flags & kRebuildFilters))
        locationTree_->rebuildTree(false);
    updateInspector();
}

void PresetBrowserController::rebuildFilterButtons()
{
    // Makes one chip for each name, in sorted order. The position of a chip among its siblings
    // must equal the index of its name in allTags_ or categories_, since valueChanged finds the
    // name by that index.
    categoryArea_->removeAll();
    const double width = categoryArea_->getViewSize().getWidth();
    ChipFlow flow(width);
    const PresetBrowserState& browser = state();
    const bool tags = tagsMode();
    std::vector<std::string> names;
    if (tags) {
        allTags_ = manager() ? manager()->getAllTags() : std::vector<std::string>{};
        sortNoCase(allTags_);
        names = allTags_;
    } else {
        categories_ = manager() ? manager()->getCategories() : std::vector<std::string>{};
        sortNoCase(categories_);
        names = categories_;
    }
    for (const std::string& value : names) {
        const bool on =
            tags ? browser.selectedTags.contains(value) : browser.selectedCategories.contains(value);
        // Presets without a category get a readable chip label, while categories_ keeps the empty
        // string. The label must therefore not be used as the filter value.
        auto* chip = new PresetFilterButton({}, this, !tags && value.empty() ? "(no category)" : value);
        chip->setListener(this);
        chip->setValue(on ? 1.f : 0.f);
        flow.place(chip);
        categoryArea_->addView(chip);
    }
    // The container's height is known once the last chip is placed, and the wheel step depends on
    // it, so these two calls come last and in this order.
    categoryArea_->setContainerSize({0., 0., width, flow.bottom()});
    setWheelStep(categoryArea_);
}

// Shows the loaded preset as the selected row without loading it again. Does nothing but clear the
// selection when no preset path is set or the filters hide the preset.
void PresetBrowserController::selectCurrentPreset()
{
    if (!list_)
        return;
    // The former flag is put back at the end instead of false, because refresh calls this while it
    // has suppression on and still needs it afterwards.
    const bool wasSuppressed = suppressSelectionLoad_;
    suppressSelectionLoad_ = true;
    const std::string& current = controller_->getPresetPath();
    int32_t found = -1;
    for (size_t i = 0; i < rows_.size() && !current.empty(); ++i)
        if (rows_[i].getFullPath(rows_[i].name) == current) {
            found = static_cast<int32_t>(i);
            break;
        }
    if (found >= 0)
        list_->setSelectedRow(found, true);
    else
        list_->unselectAll();
    suppressSelectionLoad_ = wasSuppressed;
}

void PresetBrowserController::dbAttached()
{
    // A label left from earlier is cleared, unless a rebuild is running and its progress belongs
    // there.
    if (rebuildText_ && !(manager() && manager()->getState() == PresetManager::kStateRebuilding))
        rebuildText_->setText("");
    refresh(kRequery | kRebuildFilters);
}

void PresetBrowserController::dbSelectionChanged(int row)
{
    // Exactly one selected row means the user picked a preset, so it is loaded. Several rows are a
    // selection for editing in the inspector, and a suppressed change comes from the program;
    // neither loads anything.
    if (!suppressSelectionLoad_ && list_ && list_->getSelection().size() == 1 && row >= 0 &&
        row < static_cast<int>(rows_.size())) {
        const SQL_PresetRow& chosen = rows_[static_cast<size_t>(row)];
        loadPreset(chosen.getFullPath(chosen.name));
        return;
    }
    updateInspector();
}

bool PresetBrowserController::loadPreset(const std::string& path)
{
    if (!controller_->loadPreset(path.c_str(), true, true, true, false))
        return false;
    // A successful load resets the preview flags, while a failed one has returned above and leaves
    // them as they were.
    previewing_ = false;
    previewUsesFallbackClip_ = false;
    // Zero restarts the progress display: animate stops polling the loaders once the value is 1.
    loadProgress_ = 0.;
    updateInspector();
    if (Prefs::instance().getBool(Prefs::Bool::PreviewPresetOnLoad)) {
        // The browser may be closed during the delay. The callback locks the weak pointer and
        // tests the flag before using this; -1 lets startPreview choose the clip.
        std::weak_ptr<bool> alive = alive_;
        callLater(
            runLoop_,
            [this, alive] {
                if (const auto living = alive.lock(); living && *living)
                    startPreview(-1);
            },
            kAutoPreviewDelayMs);
    }
    return true;
}

CMouseEventResult PresetBrowserController::dbOnMouseDown(const CPoint&, const CButtonState& buttons, int row,
                                                         int column)
{
    // Row -1 is the header and rows from 0 are presets. A right click without modifier keys opens
    // the row menu, and a left double click edits the cell under it.
    if (row >= 0 && buttons.getButtonState() == kRButton && buttons.getModifierState() == 0) {
        popupRowMenu();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (row >= 0 && buttons.isLeftButton() && buttons.isDoubleClick()) {
        // After the press: the cell's editor or menu takes the focus the list would keep.
        if (CFrame* frame = list_ ? list_->getFrame() : nullptr) {
            std::weak_ptr<bool> alive = alive_;
            frame->doAfterEventProcessing([this, alive, row, column] {
                if (const auto living = alive.lock(); living && *living)
                    editCell(row, column);
            });
        }
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Beyond this test, the press is a plain left click on a header with a valid column. The range
    // check protects the index into the layout's column kinds below.
    if (row != -1 || buttons.getButtonState() != kLButton || column < 0 ||
        column >= PresetColumnLayout::kNumColumns)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    PresetBrowserState& browser = state();
    // The clicked position is translated to a column kind through the layout, so sorting does not
    // depend on the order in which columns are shown.
    presetsort::applyHeaderClick(browser.sortKeys, dataSource_.layout().kinds[static_cast<size_t>(column)]);
    Prefs::instance().setStringPref(Prefs::Text::PresetBrowserSortBy, presetsort::format(browser.sortKeys));
    // The order of the rows comes from the query, so a new sort needs a requery and not just the
    // filters.
    refresh(kRequery);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

double PresetBrowserController::getPreviewProgress(int row)
{
    // The value 1 means there is nothing to show. Progress is reported for a row when it is the
    // sole selected one.
    if (!list_ || list_->getSelection().size() != 1 || list_->getSelectedRow() != row)
        return 1.;
    return loadProgress_;
}

// --- Previews ------------------------------------------------------------------------------------

bool PresetBrowserController::isPreviewPlaying(int row)
{
    // The flag tells that a preview runs, and the path tells whose it is: the row whose full path
    // is that of the loaded preset.
    if (!previewing_ || row < 0 || row >= static_cast<int>(rows_.size()))
        return false;
    const SQL_PresetRow& preset = rows_[static_cast<size_t>(row)];
    return preset.getFullPath(preset.name) == controller_->getPresetPath();
}

void PresetBrowserController::onPlayButtonClicked(int)
{
    // The row is not used: the preview belongs to the loaded preset, so the button just toggles
    // it.
    if (previewing_)
        stopPreview();
    else
        startPreview(-1);
}

void PresetBrowserController::startPreview(int fallbackIndex)
{
    // Looks for a source in this order: clipboard or preview slot, the context's default clip, the
    // active clips, a default clip from disk, its built-in counterpart. A fallbackIndex other than
    // -1 skips straight to the default clips. A running preview is not restarted.
    if (previewing_ || !norva_ || !sender_)
        return;
    // A clip of the preview slot that sends what it loads to the processor's clip 13.
    auto preview =
        vst3::IPtr<ControllerMidiClip>::adopt(new ControllerMidiClip(presetpreview::kPreviewClipSlot));
    preview->setLinks(controller_, sender_);
    previewUsesFallbackClip_ = false;
    // Must be called after the clip was loaded, so that the clip data is sent before the start
    // event that plays it.
    const auto play = [this] {
        const std::vector<uint8_t> record = presetpreview::startEvent();
        sender_->sendClipEvent(RecordBytes<record_size::kClipEvent>(
            reinterpret_cast<const std::byte*>(record.data()), record_size::kClipEvent));
        previewing_ = true;
        if (list_)
            list_->invalid();
    };
    const vst3::Parameter* previewSlot = norva_->getParameterObject(NorvaController::kPreviewClipParamID);
    // The slot is the parameter's plain value with its fraction cut off, or 0 if the parameter
    // does not exist.
    const auto slot =
        previewSlot ? static_cast<int32_t>(std::trunc(previewSlot->toPlain(previewSlot->getNormalized())))
                    : 0;
    if (slot != ControllerContext::kNoPreviewClip && fallbackIndex == -1) {
        // While the clip player is locked, a clipboard clip with notes goes before the slot's
        // clip. An empty clipboard falls through to the slot, and an empty or invalid slot to the
        // default clips.
        if (controller_->isClipPlayerLocked() && norva_->clipboardClip().noteCount() > 0) {
            preview->loadFromClipboard(norva_->clipboardClip());
            return play();
        }
        ControllerMidiClip* slotClip = slot >= 0 && slot < ControllerMidiClipBank::kNumSlots
                                           ? norva_->midiClipBank().clip(slot)
                                           : nullptr;
        if (slotClip && slotClip->noteCount() > 0) {
            preview->loadFromClipboard(ClipboardMidiClip::fromControllerClip(*slotClip));
            return play();
        }
    }
    if (fallbackIndex == -1)
        fallbackIndex = context_->defaultPreviewClip;
    if (fallbackIndex == -1) {
        const vst3::Parameter* enable = norva_->getParameterObject(kClipPlayerEnableParamID);
        const bool playerOn = enable && enable->toPlain(enable->getNormalized()) >= 0.5;
        // With active clips and a player that is on and unlocked, the preview clip is sent without
        // having been filled and the start event follows. No default clip is loaded in that case.
        if (!context_->activeClips.empty() && !controller_->isClipPlayerLocked() && playerOn) {
            preview->sendClipLoadData(true, true);
            return play();
        }
        fallbackIndex = Prefs::instance().getInt(Prefs::Int::PresetPreviewDefaultClip);
    }
    // Index 0 gives Clips/default1.mid. The folder is joined without a separator, so the stored
    // path has to end with one.
    const std::string file = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath) + "Clips/default" +
                             std::to_string(fallbackIndex + 1) + ".mid";
    // The built-in clip is tried when the file cannot be loaded, so a preview also works without
    // the installed clips.
    previewUsesFallbackClip_ =
        preview->loadMidiFile(file) || preview->loadMidiData(presetpreview::builtInClip(fallbackIndex));
    if (!previewUsesFallbackClip_) {
        // Nothing to play: the processor's clip 13 becomes the empty clip.
        preview->sendClipLoadData(true, true);
        if (list_)
            list_->invalid();
        return;
    }
    play();
}

void PresetBrowserController::stopPreview()
{
    if (!sender_)
        return;
    // previewing_ is left as it is: notify clears it when the processor reports that the clip is
    // no longer playing. Code after this call must not expect the flag to be false yet.
    const std::vector<uint8_t> record = presetpreview::stopEvent();
    sender_->sendClipEvent(RecordBytes<record_size::kClipEvent>(
        reinterpret_cast<const std::byte*>(record.data()), record_size::kClipEvent));
}

void PresetBrowserController::notify(const VstMessage& message)
{
    int32_t clip = -1;
    int32_t playState = 0;
    // Accepts messages about the preview slot that carry both values; other clips and incomplete
    // messages leave the preview state alone.
    if (!message.isID("ClipPlayer") || !message.getInt32("ClipID", clip) ||
        clip != presetpreview::kPreviewClipSlot || !message.getInt32("PlayState", playState))
        return;
    // Play state 2 counts as playing and any other value as stopped. The list is redrawn on a
    // change alone, so repeated reports cost nothing.
    const bool playing = playState == 2;
    if (playing == previewing_)
        return;
    previewing_ = playing;
    if (list_)
        list_->invalid();
}

// --- Search, chips and parameters ------------------------------------------------------------------

void PresetBrowserController::clearSearch()
{
    // Must precede refresh, which takes the search text from the state for its query.
    state().searchText.clear();
    if (searchField_)
        searchField_->setText(" ");
    if (clearSearchButton_)
        clearSearchButton_->setVisible(false);
    refresh(kRequery);
    // refresh keeps a former selection if it can; this call then moves it to the loaded preset.
    selectCurrentPreset();
}

void PresetBrowserController::prefsChanged(Prefs& prefs)
{
    // Either control may not exist yet, as verifyView calls this after binding each one.
    if (previewToggle_)
        previewToggle_->setValue(prefs.getBool(Prefs::Bool::PreviewPresetOnLoad) ? 1.f : 0.f);
    if (previewMenu_)
        previewMenu_->setValue(static_cast<float>(prefs.getInt(Prefs::Int::PresetPreviewDefaultClip)));
}

void PresetBrowserController::valueChanged(CControl* control)
{
    // Controls are matched by identity first, then by the container they sit in, then by tag.
    // Anything left goes to the base class, so the branches that return keep it from seeing the
    // control.
    if (control && control == previewToggle_) {
        setAutoPlayPreviews(control->getValue() != 0.f);
        return;
    }
    if (control && control == previewMenu_) {
        Prefs::instance().setInt(Prefs::Int::PresetPreviewDefaultClip, static_cast<int>(control->getValue()));
        Prefs::instance().saveAndNotify();
        return;
    }
    if (control && control == searchField_) {
        const std::string text = searchField_->getText();
        if (text.empty()) {
            clearSearch();
            return;
        }
        if (clearSearchButton_)
            clearSearchButton_->setVisible(true);
        state().searchText = text;
        refresh(kRequery);
        selectCurrentPreset();
        return;
    }
    if (control && control == clearSearchButton_) {
        // A button reports both its press and its release; the value 0 of the release is ignored
        // so that the search is cleared once.
        if (control->getValue() != 0.f)
            clearSearch();
        return;
    }
    if (control && categoryArea_ && categoryArea_->isChild(control, true)) {
        if (auto* chip = dynamic_cast<PresetFilterButton*>(control)) {
            const bool tags = tagsMode();
            const auto& names = tags ? allTags_ : categories_;
            CViewContainer* chips = categoryArea_->getScrollContainer();
            // The chip's index selects the name, because the label of the empty category is not
            // its value. The second bound guards against more chips than names.
            for (uint32_t i = 0; i < chips->getNbViews() && i < names.size(); ++i) {
                if (chips->getView(i) != chip)
                    continue;
                auto& chosen = tags ? state().selectedTags : state().selectedCategories;
                if (chip->getValue() != 0.f)
                    chosen.insert(names[i]);
                else
                    chosen.erase(names[i]);
            }
            // With no flags the chips are not rebuilt, which matters here: the control whose
            // change is being handled is one of them and must survive the call.
            refresh(0);
        }
        return;
    }
    if (control && tagsEditor_ && tagsEditor_->isChild(control, true)) {
        if (auto* tag = dynamic_cast<PresetTagButton*>(control); tag && control->getValue() != 0.f)
            removeTag(tag->getName());
        return;
    }
    // The tag range runs from name to comments and so leaves out the date, which follows them and
    // is not edited.
    if (auto* field = dynamic_cast<CTextLabel*>(control);
        field && control->getTag() >= kInspectorNameTag && control->getTag() <= kInspectorCommentsTag) {
        editInspectorField(control->getTag(), field->getText());
        return;
    }
    // The base class comes first so that the content filter's parameter has its new value when
    // refresh asks tagsMode. The chips are rebuilt since they switch between categories and tags.
    NorvaSubController::valueChanged(control);
    if (control && control->getTag() == kContentFilterTag)
        refresh(kRebuildFilters);
}

void PresetBrowserController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    switch (tag) {
    case kPresetRockerTag:
        if (list_ && parameter) {
            // Steps of 1 and -1 move through the list; other values, such as the rocker's return
            // to 0, do nothing.
            const double step = parameter->toPlain(normalized);
            if (step == 1. || step == -1.)
                stepPreset(static_cast<int>(step));
        }
        break;
    case kRatingFilterTag:
        refresh(0);
        break;
    case kSearchTextTag:
        // Returns without passing the change to the base class, unlike the other cases.
        return;
    // A preview ends when the browser is hidden or, in the next case, when a page other than 0 is
    // shown.
    case kShowPresetBrowserTag:
        if (normalized < 0.5)
            stopPreview();
        break;
    case kPageTag:
        if (parameter && parameter->toPlain(normalized) != 0.)
            stopPreview();
        break;
    default:
        break;
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void PresetBrowserController::stepPreset(int direction)
{
    // Needs list_, which the caller has tested. With no row selected, for instance when the
    // filters hide the loaded preset, stepping goes through the files of that preset's folder
    // instead.
    if (list_->getSelection().empty()) {
        std::string path = controller_->getPresetPath();
        const std::vector<std::string>& extensions = context_->fileMenus.presets->getExtensions();
        // Accepts files whose extension is one of the preset menu's, compared without regard to
        // case.
        const auto isPreset = [&extensions](const std::string& file) {
            const std::string extension = getFileExtension(file);
            return std::any_of(extensions.begin(), extensions.end(), [&extension](const std::string& known) {
                return naturalCompareNoCase(known.c_str(), extension.c_str()) == 0;
            });
        };
        // A successful search replaces path with the neighbouring file, which is then loaded. An
        // empty path has no folder to step through.
        if (!path.empty() && getAdjacentFileInFolder(path, direction, isPreset))
            controller_->loadPreset(path.c_str(), false, false, true, false);
        return;
    }
    // Stepping stops at the ends and does not wrap: from row 99 of 100, a step of 1 gives 100 and
    // is dropped. The load follows from the selection change, as with a click.
    const int32_t next = list_->getSelectedRow() + direction;
    if (next >= 0 && next < static_cast<int32_t>(rows_.size()))
        list_->setSelectedRow(next, true);
}

void PresetBrowserController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    // Two senders are handled here: the preset menu, whose change concerns the loaded preset, and
    // the database manager, whose change concerns the rows. Others go to the base class.
    if (context_->fileMenus.presets && changedUnknown == context_->fileMenus.presets->unknownCast()) {
        selectCurrentPreset();
        updateInspector();
        return;
    }
    PresetManager* presets = manager();
    if (presets && changedUnknown == presets->unknownCast()) {
        const int32_t managerState = presets->getState();
        if (managerState != PresetManager::kStateRebuilding && rebuildText_ &&
            !rebuildText_->getText().empty()) {
            // Shows the final state of a rebuild for a moment before the label is cleared. The
            // callback spares the busy text, which may have been set in the meantime and has to
            // stay.
            updateRebuildProgress();
            std::weak_ptr<bool> alive = alive_;
            callLater(
                runLoop_,
                [this, alive] {
                    if (alive.lock() && *alive.lock() && rebuildText_ &&
                        rebuildText_->getText() != kDatabaseBusyText)
                        rebuildText_->setText("");
                },
                kRebuildTextHoldMs);
        }
        if (managerState == PresetManager::kStateBusy && rebuildText_) {
            // Stays until the next rebuild's progress takes the label.
            rebuildText_->setText(kDatabaseBusyText);
        } else if (presets->refusedForLock() && rebuildText_) {
            rebuildText_->setText(kDatabaseHeldText);
            std::weak_ptr<bool> alive = alive_;
            callLater(
                runLoop_,
                [this, alive] {
                    // Clears the label if it still shows this very text, so a message that
                    // replaced it within the five seconds is kept.
                    if (alive.lock() && *alive.lock() && rebuildText_ &&
                        rebuildText_->getText() == kDatabaseHeldText)
                        rebuildText_->setText("");
                },
                kHeldTextHoldMs);
        } else if (managerState == PresetManager::kStateUnusable) {
            // A failed rebuild tells its error once; the question does not come back at each change.
            if (rebuildAsked_)
                return;
            // Set before asking, so that further notices in the unusable state return above. Both
            // returns also skip the refresh below.
            rebuildAsked_ = true;
            askToEraseAndRebuild("Norva Preset Database Missing or Corrupt",
                                 "Click OK to Erase and Rebuild Database, otherwise click CANCEL");
            return;
        }
        // Once the database leaves the unusable state, a later failure may ask again.
        if (managerState != PresetManager::kStateUnusable)
            rebuildAsked_ = false;
        refresh(kRequery | kRebuildFilters);
        if (list_ && list_->getSelection().empty())
            selectCurrentPreset();
        return;
    }
    NorvaSubController::update(changedUnknown, message);
}

void PresetBrowserController::animate()
{
    NorvaSubController::animate();
    // Progress is polled here while a rebuild runs, so the label advances without a notice from
    // the manager.
    if (manager() && manager()->getState() == PresetManager::kStateRebuilding)
        updateRebuildProgress();
    if (loadProgress_ == 1.)
        return;
    // The row is redrawn after each reading, including the one that reaches 1, so the finished
    // state is drawn before polling ends.
    loadProgress_ = busyLoadersProgress(controller_->getDSPSharedData());
    if (list_ && list_->getSelection().size() == 1)
        list_->invalidateRow(list_->getSelectedRow());
}

double PresetBrowserController::busyLoadersProgress(const NorvaDSPSharedData* shared)
{
    // Averages the loaders that are busy: one at 0.5 and one at 1 give 0.75. Idle ones are left
    // out, so the value can fall back to 0.5 when the second finishes. No shared data or no busy
    // loader gives 1, which means done.
    if (!shared)
        return 1.;
    double sum = 0.;
    int32_t busy = 0;
    // Relaxed loads suffice because the values serve the display alone; no other data is read on
    // the strength of them.
    for (const BackgroundLoad* load : shared->backgroundLoads)
        if (load && load->busy.load(std::memory_order_relaxed)) {
            sum += std::clamp(load->progress.load(std::memory_order_relaxed), 0., 1.);
            ++busy;
        }
    return busy == 0 ? 1. : sum / busy;
}

// --- Inspector ---------------------------------------------------------------------------------------

void PresetBrowserController::setInspectorField(CTextLabel* field, const std::string& text, bool mouse)
{
    // A field may be absent from the layout. Switching the mouse off makes a field read-only to
    // the user while its text still shows.
    if (!field)
        return;
    field->setText(text);
    field->setMouseEnabled(mouse);
}

void PresetBrowserController::updateInspector()
{
    // These pointers lead into rows_ and are valid until the next refresh, so they must not be
    // kept beyond this call.
    std::vector<const SQL_PresetRow*> selected;
    if (list_)
        for (const int32_t row : list_->getSelection())
            if (row >= 0 && row < static_cast<int32_t>(rows_.size()))
                selected.push_back(&rows_[static_cast<size_t>(row)]);
    if (selected.empty()) {
        for (CTextLabel* field : {inspectorName_, inspectorAuthor_, inspectorCategory_, inspectorDescription_,
                                  inspectorComments_, inspectorDate_})
            setInspectorField(field, "", false);
        updateTagsEditor();
        return;
    }
    const size_t count = selected.size();
    // Three presets with different names show "3 presets selected", and with two authors among
    // them "2 authors selected". A field on which all agree shows the shared value.
    const std::string summary = std::to_string(count) + " presets selected";
    // The name can be edited for a single preset; most other fields accept an edit for the whole
    // selection.
    setInspectorField(inspectorName_, commonOr(selected, &SQL_PresetRow::name, summary), count == 1);
    // The author is locked for the loaded preset while the context says so. A multiple selection
    // is not locked by this test.
    const bool authorLocked =
        context_->presetAuthorLocked && count == 1 &&
        selected.front()->getFullPath(selected.front()->name) == controller_->getPresetPath();
    setInspectorField(
        inspectorAuthor_,
        commonOr(selected, &SQL_PresetRow::author,
                 std::to_string(distinctCount(selected, &SQL_PresetRow::author)) + " authors selected"),
        !authorLocked);
    setInspectorField(
        inspectorCategory_,
        commonOr(selected, &SQL_PresetRow::category,
                 std::to_string(distinctCount(selected, &SQL_PresetRow::category)) + " categories selected"),
        true);
    setInspectorField(inspectorDescription_, commonOr(selected, &SQL_PresetRow::description, summary), true);
    setInspectorField(inspectorComments_, commonOr(selected, &SQL_PresetRow::comment, summary), true);
    setInspectorField(inspectorDate_,
                      count == 1 ? formatLocalTime(static_cast<std::time_t>(selected.front()->dateModified),
                                                   "%Y-%m-%d %H:%M:%S")
                                 : summary,
                      true);
    updateTagsEditor();
}

void PresetBrowserController::updateTagsEditor()
{
    if (!tagsEditor_)
        return;
    // Old chips go before the tests below, so an empty selection leaves an empty editor.
    tagsEditor_->removeAll();
    tagsEditor_->invalid();
    if (!list_ || list_->getSelection().empty() || !manager())
        return;
    std::vector<int64_t> ids;
    for (const int32_t row : list_->getSelection())
        if (row >= 0 && row < static_cast<int32_t>(rows_.size()))
            ids.push_back(rows_[static_cast<size_t>(row)].presetId);
    std::vector<std::string> tags = manager()->getTagsOfPresets(ids);
    sortNoCase(tags);
    ChipFlow flow(tagsEditor_->getViewSize().getWidth());
    for (const std::string& tag : tags) {
        auto* chip = new PresetTagButton({}, this, -1);
        chip->setColourSource(this);
        // Name and font are set before the flow places the chip, since its width is measured from
        // them.
        chip->setName(tag);
        chip->setFont(makeBarlowSemiCondensedFont(12.));
        flow.place(chip);
        tagsEditor_->addView(chip);
    }
}

// --- Keys ----------------------------------------------------------------------------------------------

void PresetBrowserController::onKeyboardEvent(KeyboardEvent& event, CFrame* frame)
{
    // Control+F moves the focus to the search field, if shortcuts are enabled in the preferences.
    // Other keys are left unconsumed for whoever handles them next.
    if (!Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts) ||
        event.type != EventType::KeyDown || !event.modifiers.is(ModifierKey::Control) ||
        event.character != U'f')
        return;
    // The shortcut applies on page 0 with main area 3 showing; elsewhere the event passes on
    // untouched.
    if (getParamPlainValue(kPageTag) != 0. || getParamPlainValue(kMainAreaTag) != 3. || !searchField_ ||
        !frame)
        return;
    frame->setFocusView(searchField_);
    event.consumed = true;
}
