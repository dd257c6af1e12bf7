// The preset browser's edits of presets and of the preset database: star ratings, tags, the
// inspector's and the list's text edits, renames, deletes to the trash, and random and hybrid
// presets.
#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/PresetLibrary/PresetSql.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/PresetBrowser/PresetBrowserController.h"
#include "source/GUI/PresetBrowser/PresetColumnLayout.h"
#include "source/GUI/PresetBrowser/PresetDataBrowser.h"
#include "source/GUI/PresetBrowser/PresetSaveDialog.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/GUI/PresetBrowser/PresetLocationTreeView.h"
#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/frame/CNewFileSelector.h"
#include "sdk/gui/frame/CFrame.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <shared_mutex>

using namespace vgui;

namespace {

// setRating caps its result here: star index 4 gives 5, and a larger index would give 5 as well.
constexpr int kMaxRating = 5;
constexpr const char* kRenameFailedTitle = "Could not rename Preset";

// Reloads the presets list and selects the path in it; the loaded preset becomes that file.
void followMovedPreset(INorvaController* controller, MenuData& presets, const std::string& path)
{
    // The order matters: the list is marked stale and reloaded before it is searched, because the
    // list as it was before the move does not hold the new path.
    presets.invalidate();
    presets.refresh(nullptr, false);
    presets.selectPath(nullptr, path.c_str(), false, false);
    controller->setPresetPath(path.c_str());
}

// The name is left out because it is not written into the file: a new name means moving the file,
// which renamePreset does. setTextValue uses this test both to skip an unchanged value and to
// decide whether an edit can become an undo step.
bool isTextColumn(PresetManager::ColumnID column)
{
    return column == PresetManager::kCategory || column == PresetManager::kAuthor ||
           column == PresetManager::kDescription || column == PresetManager::kComment;
}

}  // namespace

// Turns the list's selected indexes into pointers into rows_. The pointers hold only as long as
// rows_ is not rebuilt, so code that runs later, after a dialog or from an undo step, copies the
// rows instead. Indexes outside rows_ are dropped, and without a list the result is empty.
std::vector<SQL_PresetRow*> PresetBrowserController::selectedRows()
{
    std::vector<SQL_PresetRow*> selected;
    if (!list_)
        return selected;
    for (const int32_t row : list_->getSelection())
        if (row >= 0 && row < static_cast<int32_t>(rows_.size()))
            selected.push_back(&rows_[static_cast<size_t>(row)]);
    return selected;
}

// --- Ratings -------------------------------------------------------------------------------------

void PresetBrowserController::setRating(int starIndex)
{
    if (!list_ || !manager())
        return;
    const int32_t selected = list_->getSelectedRow();
    if (selected < 0 || selected >= static_cast<int32_t>(rows_.size()))
        return;
    const SQL_PresetRow& row = rows_[static_cast<size_t>(selected)];
    // The index counts from 0 and the rating from 1, so -1 becomes 0, 0 becomes 1 and 4 becomes 5.
    int value = starIndex < 0 ? 0 : std::min(starIndex + 1, kMaxRating);
    // Choosing the first star twice on an unrated row gives 1 and then 0, while on a three-star
    // row the first choice gives 1.
    if (starIndex == 0 && row.rating == 1)
        value = 0;
    const int64_t id = row.presetId;
    if (!manager()->setRating(id, value))
        return;
    // refresh(0) filters the rows queried earlier without asking the database again. Without this
    // copy of the new rating it would bring back the old value, and a rating filter would judge
    // the row by it.
    for (SQL_PresetRow& cached : queriedRows_)
        if (cached.presetId == id)
            cached.rating = value;
    refresh(0);
}

// --- Tags ----------------------------------------------------------------------------------------

void PresetBrowserController::addTag(const char* name)
{
    PresetManager* presets = manager();
    if (!name || !*name || !presets)
        return;
    const std::string tag = name;
    for (const SQL_PresetRow* row : selectedRows()) {
        // OR IGNORE turns a uniqueness conflict into a success that changes nothing, so the
        // statement can run again for the next selected row. As it sits inside the loop, no tag is
        // created while nothing is selected. A real error ends the loop, but the refresh below
        // still shows what was written before it.
        if (execSQL(presets->connection(), "INSERT OR IGNORE INTO Tags (name) VALUES (?1)", {tag}).rc !=
            SQLITE_OK)
            break;
        // The tag's id is looked up by name because an ignored insert creates no row whose id
        // could be used.
        execSQL(presets->connection(),
                "INSERT OR IGNORE INTO Presets_Tags (preset_id, tag_id) VALUES (?1, (SELECT tag_id FROM Tags "
                "WHERE name = ?2))",
                {row->presetId, tag});
    }
    refresh(kRebuildFilters);
    updateTagsEditor();
}

// Unlinks the tag from the selected presets, then drops tags without a link. The database is
// changed at once, while the redraw may wait until the current event is over.
void PresetBrowserController::removeTag(const std::string& name)
{
    PresetManager* presets = manager();
    if (!presets)
        return;
    for (const SQL_PresetRow* row : selectedRows())
        execSQL(
            presets->connection(),
            "DELETE FROM Presets_Tags WHERE preset_id = ?1 AND tag_id = (SELECT tag_id FROM Tags WHERE name "
            "= ?2)",
            {row->presetId, name});
    // This sweeps the whole table, not just the given name. When Presets_Tags is empty the
    // subquery yields nothing, NOT IN holds for each tag and the table is emptied. The names in
    // kFixedTags are still offered afterwards, since tagMenuEntries takes them from the code.
    execSQL(presets->connection(),
            "DELETE FROM Tags WHERE tag_id NOT IN (SELECT DISTINCT tag_id FROM Presets_Tags)");
    // The deferred call holds the flag weakly and tests it twice: the lock fails once the page
    // object is gone, and the value is false once the page has been closed but still exists. The
    // menus and dialogs below use the same pattern before they touch a member.
    std::weak_ptr<bool> alive = alive_;
    auto later = [this, alive] {
        if (const auto living = alive.lock(); living && *living) {
            refresh(kRebuildFilters);
            updateTagsEditor();
        }
    };
    CFrame* frame = list_ ? list_->getFrame() : nullptr;
    // The request may come from a view that is being rebuilt by this very refresh. Waiting until
    // the frame has finished the event keeps that view in place while its handler runs. Without a
    // frame or an event there is nothing to wait for.
    if (frame && frame->inEventProcessing())
        frame->doAfterEventProcessing(later);
    else
        later();
}

std::vector<std::string> PresetBrowserController::tagMenuEntries()
{
    PresetManager* presets = manager();
    if (!presets || !list_ || list_->getSelection().empty())
        return {};
    // The set merges names that come from both the database and kFixedTags, and gives the menu its
    // order, which compares bytes: "Zap" comes before "arp".
    std::set<std::string> offered;
    for (std::string& tag : presets->getAllTags())
        offered.insert(std::move(tag));
    for (const char* fixed : kFixedTags)
        offered.insert(fixed);
    // Tags are withheld after the fixed ones went in, so a fixed tag the preset already has
    // disappears too. With several presets selected, only the tags of getSelectedRow's row are
    // withheld. A tag that another selected preset already has can still be chosen, and addTag's
    // OR IGNORE then passes over the existing link.
    const int32_t selected = list_->getSelectedRow();
    if (selected >= 0 && selected < static_cast<int32_t>(rows_.size()))
        for (const std::string& tag :
             presets->getTagsOfPresets({rows_[static_cast<size_t>(selected)].presetId}))
            offered.erase(tag);
    return {offered.begin(), offered.end()};
}

void PresetBrowserController::viewOnEvent(CView* view, Event& event)
{
    // The first test is needed because inspectorCategory_ is null until the label exists, and a
    // null view would otherwise match it. A press without a selection opens no menu, as there
    // would be no preset to write to.
    if (view && view == inspectorCategory_ && event.type == EventType::MouseDown && list_ &&
        !list_->getSelection().empty()) {
        CFrame* frame = view->getFrame();
        if (!frame)
            return;
        CPoint at;
        frame->getCurrentMouseLocation(at);
        std::weak_ptr<bool> alive = alive_;
        // "Custom..." has no cell to edit here, so its action moves the keyboard focus to the
        // inspector's category field. The field is looked up again at that time, since it may have
        // gone while the menu was open.
        SharedPointer<COptionMenu> menu = createCategoryMenu([this, alive] {
            const auto living = alive.lock();
            if (living && *living && inspectorCategory_)
                if (CFrame* owner = inspectorCategory_->getFrame())
                    owner->setFocusView(inspectorCategory_);
        });
        // Opening the menu starts mouse handling of its own, so it waits until this press has been
        // dealt with. The lambda holds counted references to the menu and the frame, because the
        // local ones end with this method.
        frame->doAfterEventProcessing([menu, frame = shared(frame), at] { menu->popup(frame, at); });
        event.consumed = true;
        return;
    }
    if (view != tagsEditor_ || event.type != EventType::MouseDown || !list_ || list_->getSelection().empty())
        return;
    CFrame* frame = view->getFrame();
    CPoint at;
    if (!frame)
        return;
    frame->getCurrentMouseLocation(at);
    // Two positions are needed: the menu opens at the frame position, while the hit test against
    // the tags uses the editor's own coordinates.
    CPoint local = at;
    tagsEditor_->frameToLocal(local);
    // A press on one of the tags returns without consuming the event, so that the tag's own view
    // can handle it.
    for (uint32_t i = 0; i < tagsEditor_->getNbViews(); ++i)
        if (tagsEditor_->getView(i)->getViewSize().pointInside(local))
            return;
    auto menu = makeOwned<VellOptionMenu>();
    std::weak_ptr<bool> alive = alive_;
    for (const std::string& tag : tagMenuEntries())
        page_params::addLambdaItem(menu, tag, [this, alive, tag] {
            if (const auto living = alive.lock(); living && *living)
                addTag(tag.c_str());
        });
    INorvaController* controller = controller_;
    // Choosing the entry only opens the prompt, through the captured controller and without
    // touching the page. The page may close while the prompt is open, so the flag is tested in the
    // answer. Cancel and an empty name add nothing.
    page_params::addLambdaItem(menu, "New tag...", [this, alive, controller] {
        controller->showDialogRequest(DialogRequest::kTextPrompt, "Enter tag name", "", "",
                                      [this, alive](DialogButton button, const std::string& text) {
                                          const auto living = alive.lock();
                                          if (button == DialogButton::kOK && !text.empty() && living &&
                                              *living)
                                              addTag(text.c_str());
                                      });
    });
    // Popped up as the pages' context menus are, outside the view tree.
    SharedPointer<COptionMenu> popup = menu;
    frame->doAfterEventProcessing([popup, frame = shared(frame), at] { popup->popup(frame, at); });
    event.consumed = true;
}

// --- Texts ---------------------------------------------------------------------------------------

void PresetBrowserController::setTextValue(PresetManager::ColumnID column, const std::string& value)
{
    // There are three ways from here: several presets are written after a question, one preset is
    // written with an undo step, and the rest, such as an edit without an undo manager, is written
    // directly.
    PresetManager* presets = manager();
    if (!presets)
        return;
    std::vector<SQL_PresetRow*> selected = selectedRows();
    // Confirming a field without changing it ends here, so no file is rewritten and no empty undo
    // step is added.
    if (selected.size() == 1 && isTextColumn(column) && presetRowText(*selected.front(), column) == value)
        return;
    if (selected.size() >= 2) {
        // The rows are copied because the answer comes later, when rows_ may have been rebuilt or
        // the selection changed. What gets written is the set of presets that the question
        // counted.
        std::vector<SQL_PresetRow> rows;
        for (const SQL_PresetRow* row : selected)
            rows.push_back(*row);
        // The counted reference keeps the database object alive until the dialog is answered. The
        // callback does not use the page, so the write still happens if the page was closed in the
        // meantime.
        vst3::IPtr<PresetManager> database = vst3::IPtr<PresetManager>::share(presets);
        const std::string message = "This will modify " + std::to_string(rows.size()) +
                                    " presets and cannot be undone, are you sure?";
        controller_->showDialogRequest(
            DialogRequest::kQuestion, "Confirmation", message.c_str(), nullptr,
            [database, rows, column, value](DialogButton button, const std::string&) mutable {
                if (button != DialogButton::kOK)
                    return;
                // The pointers are taken inside the callback because it owns its own copy of the
                // rows. Pointers made before the capture would refer to the local vector, which is
                // gone by then.
                std::vector<SQL_PresetRow*> pointers;
                for (SQL_PresetRow& row : rows)
                    pointers.push_back(&row);
                std::vector<SQL_PresetRow*> failed;
                database->updatePresetFiles(pointers, column, value.c_str(), failed);
            });
        return;
    }
    if (selected.size() == 1 && isTextColumn(column) && undo_) {
        vst3::IPtr<PresetManager> database = vst3::IPtr<PresetManager>::share(presets);
        const SQL_PresetRow row = *selected.front();
        // The old text is read before the write, as it is what undo puts back.
        const std::string old = presetRowText(row, column);
        // updatePresetFiles takes rows it may change, while a captured row is constant. Each run
        // therefore works on a fresh copy, and undo and redo start from the same row.
        auto write = [database, row, column](const std::string& text) {
            SQL_PresetRow copy = row;
            std::vector<SQL_PresetRow*> failed;
            database->updatePresetFiles({&copy}, column, text.c_str(), failed);
        };
        auto perform = [write, value] { write(value); };
        auto undo = [write, old] { write(old); };
        {
            // The edit is made here by hand, and the scope closes before the step is added. The
            // step then holds the same edit for redo and the old text for undo.
            UndoManager::BusyScope busy(*undo_);
            perform();
        }
        undo_->addLambdaAction(perform, undo);
        return;
    }
    std::vector<SQL_PresetRow*> failed;
    presets->updatePresetFiles(selected, column, value.c_str(), failed);
}

// The fields are told apart by their parameter tags. Apart from the name, each edit goes to the
// whole selection through setTextValue, which asks first when several presets are selected.
void PresetBrowserController::editInspectorField(int32_t tag, const std::string& text)
{
    switch (tag) {
    case kInspectorNameTag:
        // Two files in a folder cannot share a name, so a name edit counts only for a single
        // selected preset.
        if (list_ && list_->getSelection().size() == 1) {
            // A copy is passed because the rename reloads the presets list, and a reference into
            // rows_ might not last through that.
            SQL_PresetRow copy = *selectedRows().front();
            renamePreset(copy, text.c_str());
        }
        break;
    case kInspectorAuthorTag:
        setTextValue(PresetManager::kAuthor, text);
        break;
    case kInspectorCategoryTag:
        setTextValue(PresetManager::kCategory, text);
        break;
    case kInspectorDescriptionTag:
        setTextValue(PresetManager::kDescription, text);
        break;
    case kInspectorCommentsTag:
        setTextValue(PresetManager::kComment, text);
        break;
    default:
        break;
    }
}

void PresetBrowserController::dbCellTextChanged(int row, int column, const char* text)
{
    if (row < 0 || row >= static_cast<int32_t>(rows_.size()) || !text)
        return;
    if (column < 0 || column >= PresetColumnLayout::kNumColumns)
        return;
    // The number of a column on screen does not tell what it shows, because the header menu can
    // change columns 1 to 3. The layout gives the kind at that place.
    const PresetManager::ColumnID kind = dataSource_.layout().kinds[static_cast<size_t>(column)];
    if (kind == PresetManager::kName) {
        SQL_PresetRow copy = rows_[static_cast<size_t>(row)];
        // The name belongs to the edited row alone, whereas the text columns below are written to
        // all selected presets.
        renamePreset(copy, text);
    } else if (isTextColumn(kind)) {
        setTextValue(kind, text);
    }
}

// --- Renames -------------------------------------------------------------------------------------

std::string PresetBrowserController::renameError(const std::string& newName)
{
    // "." and ".." stand for folders in a path, so they are refused before the general check of
    // characters. An empty result means that the name can be used.
    if (newName.empty() || newName == "." || newName == "..")
        return "The file name is not valid.";
    return DialogHandler::fileNameError(newName);
}

void PresetBrowserController::renamePreset(SQL_PresetRow& row, const char* newName)
{
    PresetManager* presets = manager();
    // An unchanged name must end here: the check for a taken name below would find the preset's
    // own file and raise an alert.
    if (!newName || row.name == newName || !presets)
        return;
    const std::string error = renameError(newName);
    if (!error.empty()) {
        controller_->alert(kRenameFailedTitle, "%s", error.c_str());
        // The refused text is still in the inspector's field, so the field is filled again from
        // the preset. The other two refusals do the same.
        updateInspector();
        return;
    }
    const std::string oldPath = row.getFullPath(row.name);
    const std::string newPath = row.getFullPath(newName);
    // A file that opens for reading proves the name is in use. This comes before the move, so the
    // existing file is not replaced.
    if (std::ifstream(newPath, std::ios::binary).is_open()) {
        controller_->alert(kRenameFailedTitle, "%s",
                           "That name is already taken. Please choose a different name.");
        updateInspector();
        return;
    }
    if (!presets->movePresetFile(oldPath.c_str(), newPath.c_str())) {
        controller_->alert(kRenameFailedTitle, "%s", "An error occurred whilst renaming the file.");
        updateInspector();
        return;
    }
    // The undo step can outlive this page, so its lambdas capture the controller and counted
    // references to the database and the presets list instead of the page itself.
    INorvaController* controller = controller_;
    vst3::IPtr<PresetManager> database = vst3::IPtr<PresetManager>::share(presets);
    vst3::IPtr<MenuData> menu = vst3::IPtr<MenuData>::share(context_->fileMenus.presets.get());
    followMovedPreset(controller, *menu, newPath);
    if (undo_) {
        // The list and the loaded path follow only when the file really moved. If an undo or redo
        // cannot move it, both stay on the file they had.
        const auto move = [controller, database, menu](const std::string& from, const std::string& to) {
            if (database->movePresetFile(from.c_str(), to.c_str()))
                followMovedPreset(controller, *menu, to);
        };
        // The rename has already happened, so the first function serves redo. After renaming A to
        // B, undo moves B to A and redo moves A to B.
        undo_->addLambdaAction([move, oldPath, newPath] { move(oldPath, newPath); },
                               [move, oldPath, newPath] { move(newPath, oldPath); });
    }
}

void PresetBrowserController::renamePreset(const std::string& path)
{
    CFrame* frame = list_ ? list_->getFrame() : nullptr;
    // The path is split at its last slash and last dot. "/a/b.c.xyz" has them at 2 and 6, which
    // gives the folder "/a", the suggested name "b.c" (three characters from 3) and the extension
    // "xyz". "/a.b/c" is turned away because its last dot lies in the folder's name.
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (!frame || slash == std::string::npos || dot == std::string::npos || dot < slash)
        return;
    auto selector = owned(CNewFileSelector::create(frame, CNewFileSelector::kSelectSaveFile));
    if (!selector)
        return;
    selector->setTitle("Rename / Move Preset");
    selector->setInitialDirectory(path.substr(0, slash));
    selector->setDefaultSaveName(path.substr(slash + 1, dot - slash - 1));
    // The extension comes from the file itself, so a preset keeps its file type unless the user
    // types another.
    const CFileExtension extension("Norva Preset", path.substr(dot + 1));
    selector->addFileExtension(extension);
    selector->setDefaultExtension(extension);
    INorvaController* controller = controller_;
    vst3::IPtr<PresetManager> database = vst3::IPtr<PresetManager>::share(manager());
    vst3::IPtr<MenuData> menu = vst3::IPtr<MenuData>::share(context_->fileMenus.presets.get());
    // The selector may be answered after the page has closed, so the callback uses just what it
    // captured. The database reference can be null, which is tested first, and a cancelled
    // selector reports no files. Unlike the rename by name, this move adds no undo step.
    runFileSelector(selector, frame, [controller, database, menu, path](CNewFileSelector* chosen) {
        if (!database || chosen->getNumSelectedFiles() == 0)
            return;
        const std::string target = chosen->getSelectedFile(0);
        if (database->movePresetFile(path.c_str(), target.c_str()))
            followMovedPreset(controller, *menu, target);
    });
}

void PresetBrowserController::popupRowMenu()
{
    CFrame* frame = list_ ? list_->getFrame() : nullptr;
    if (!frame || list_->getSelection().size() != 1)
        return;
    CPoint at;
    frame->getCurrentMouseLocation(at);
    const SQL_PresetRow* row = selectedRows().front();
    // The path is stored as a string because the row pointer may no longer hold when an entry is
    // chosen. "Delete" in contrast works on the selection as it is at that moment.
    const std::string path = row->getFullPath(row->name);
    std::weak_ptr<bool> alive = alive_;
    auto menu = makeOwned<VellOptionMenu>();
    page_params::addLambdaItem(menu, "Show in folder", [path] { showInFileBrowser(path); });
    page_params::addLambdaItem(menu, "Delete", [this, alive] {
        if (const auto living = alive.lock(); living && *living)
            deleteSelectedPresets();
    });
    page_params::addLambdaItem(menu, "Rename / Move", [this, alive, path] {
        if (const auto living = alive.lock(); living && *living)
            renamePreset(path);
    });
    SharedPointer<COptionMenu> popup = menu;
    frame->doAfterEventProcessing([popup, frame = shared(frame), at] { popup->popup(frame, at); });
}

// --- Categories and cell edits ------------------------------------------------------------------

SharedPointer<VellOptionMenu> PresetBrowserController::createCategoryMenu(std::function<void()> customAction)
{
    auto menu = makeOwned<VellOptionMenu>(512);
    std::weak_ptr<bool> alive = alive_;
    // The category goes to the presets selected when the entry is chosen, with setTextValue's
    // question when there are several.
    const auto setCategory = [this, alive](const std::string& category) {
        if (const auto living = alive.lock(); living && *living)
            setTextValue(PresetManager::kCategory, category);
    };
    page_params::addLambdaItem(menu, "(no category)", [setCategory] { setCategory(""); });
    // The caller may pass no action, and calling an empty std::function would throw.
    page_params::addLambdaItem(menu, "Custom...", [customAction = std::move(customAction)] {
        if (customAction)
            customAction();
    });
    // The set sorts the names and shows one that is both built in and in the database once.
    std::set<std::string> names(std::begin(kBuiltInCategories), std::end(kBuiltInCategories));
    if (PresetManager* presets = manager())
        for (std::string& name : presets->getCategories())
            names.insert(std::move(name));
    // Blank categories would appear as empty lines, and "(no category)" already stands for them.
    names.erase("");
    names.erase(" ");
    for (const std::string& name : names)
        page_params::addLambdaItem(menu, name, [setCategory, name] { setCategory(name); });
    return menu;
}

void PresetBrowserController::editCell(int row, int column)
{
    if (!list_ || row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 ||
        column >= PresetColumnLayout::kNumColumns)
        return;
    const PresetManager::ColumnID kind = dataSource_.layout().kinds[static_cast<size_t>(column)];
    const CDataBrowser::Cell cell{row, column};
    const std::string value = presetRowText(rows_[static_cast<size_t>(row)], kind);
    switch (kind) {
    case PresetManager::kAuthor:
        // The lock concerns the author alone. When it is off, the author is edited like the other
        // text cells below.
        if (context_->presetAuthorLocked)
            return;
        [[fallthrough]];
    case PresetManager::kName:
    case PresetManager::kDescription:
    case PresetManager::kComment:
        list_->beginTextEdit(cell, value);
        return;
    case PresetManager::kCategory: {
        CFrame* frame = list_->getFrame();
        if (!frame)
            return;
        CPoint at;
        frame->getCurrentMouseLocation(at);
        std::weak_ptr<bool> alive = alive_;
        // "Custom..." turns into a text edit of the clicked cell, starting from the value it had
        // when the menu was made. The cell is captured by value, since this call has ended by
        // then.
        SharedPointer<COptionMenu> menu = createCategoryMenu([this, alive, cell, value] {
            if (const auto living = alive.lock(); living && *living && list_)
                list_->beginTextEdit(cell, value);
        });
        menu->popup(frame, at);
        return;
    }
    default:
        return;
    }
}

COptionMenu* PresetBrowserController::createColumnMenu(int column)
{
    if (column < 1 || column > 3 || !list_)
        return nullptr;
    PresetColumnLayout& layout = dataSource_.layout();
    auto* menu = new VellOptionMenu(1024);
    std::weak_ptr<bool> alive = alive_;
    // The loop counts through the column kinds by number, so it relies on those from kLocation to
    // kComment following one another without gaps. A kind added outside that range is not offered.
    for (int32_t k = PresetManager::kLocation; k <= PresetManager::kComment; ++k) {
        const auto kind = static_cast<PresetManager::ColumnID>(k);
        const bool here = layout.kinds[static_cast<size_t>(column)] == kind;
        // A kind that another column shows is left out, so choosing an entry cannot put the same
        // kind on screen twice. If the columns show A, B and C, the menu of B's column lists B,
        // checked, and the kinds not on screen.
        if (!here && std::find(layout.kinds.begin(), layout.kinds.end(), kind) != layout.kinds.end())
            continue;
        CMenuItem* item =
            page_params::addLambdaItem(menu, PresetColumnLayout::title(kind), [this, alive, column, kind] {
                const auto living = alive.lock();
                if (!living || !*living || !list_)
                    return;
                PresetColumnLayout& shown = dataSource_.layout();
                if (shown.kinds[static_cast<size_t>(column)] == kind)
                    return;
                // The new kind must be in the layout before the list is measured and the layout is
                // saved. The sort keys stay as they are, so the indicator is set again from the
                // first key to suit the changed columns.
                shown.kinds[static_cast<size_t>(column)] = kind;
                list_->recalculateLayout(true);
                dataSource_.saveColumnLayout();
                if (!state().sortKeys.empty())
                    dataSource_.setSortIndicator(state().sortKeys.front().column,
                                                 state().sortKeys.front().descending);
                list_->invalid();
            });
        item->setChecked(here);
    }
    return menu;
}

void PresetBrowserController::updateRebuildProgress()
{
    PresetManager* presets = manager();
    if (!rebuildText_ || !presets)
        return;
    const int32_t done = presets->getProgress();
    int32_t total = 0;
    {
        // The entries are shared with other users of the presets list, so their number is read
        // under its lock. The inner block releases the lock before the text is made.
        MenuData::Statics& files = context_->fileMenus.presets->shared();
        std::shared_lock lock(files.lock);
        total = static_cast<int32_t>(files.entries.size());
    }
    // The product is formed in 64 bits because 30,000,000 times 100 would not fit into 32. With
    // 150 of 400 done the result is 37, as the fraction is cut off, and an empty list gives 0
    // instead of a division by zero.
    const int32_t percent = total > 0 ? static_cast<int32_t>(int64_t(done) * 100 / total) : 0;
    char text[80];
    std::snprintf(text, sizeof text, "Rebuilding... %d%% (%d / %d)", percent, done, total);
    rebuildText_->setText(text);
}

// --- Deletes -------------------------------------------------------------------------------------

void PresetBrowserController::deleteSelectedPresets()
{
    // The rows are copied so that the answer deletes exactly the presets the question counted,
    // even if the selection changes while it is open.
    std::vector<SQL_PresetRow> rows;
    for (const SQL_PresetRow* row : selectedRows())
        rows.push_back(*row);
    // One preset is deleted without a question. An empty selection also goes this way and results
    // in a plain refresh.
    if (rows.size() <= 1) {
        deletePresets(rows);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    const std::string message = "This will delete " + std::to_string(rows.size()) + " presets, are you sure?";
    controller_->showDialogRequest(DialogRequest::kQuestion, "Confirmation", message.c_str(), nullptr,
                                   [this, alive, rows](DialogButton button, const std::string&) {
                                       const auto living = alive.lock();
                                       if (button == DialogButton::kOK && living && *living)
                                           deletePresets(rows);
                                   });
}

void PresetBrowserController::deletePresets(const std::vector<SQL_PresetRow>& rows)
{
    PresetManager* presets = manager();
    if (!presets)
        return;
    // The scroll position is stored before the selection and the rows change, while it still
    // belongs to the list the user was looking at.
    if (list_)
        if (CScrollbar* bar = list_->getVerticalScrollbar())
            state().listScroll = bar->getValue();
    for (const SQL_PresetRow& row : rows) {
        // The file goes first and the database row follows only if that worked, so a preset whose
        // file stays on disk also stays in the list.
        if (!moveToRecycleBin(row.getFullPath(row.name)))
            continue;
        if (execSQL(presets->connection(), "DELETE FROM Presets WHERE preset_id = ?1", {row.presetId}).rc ==
            SQLITE_OK)
            execSQL(
                presets->connection(),
                "DELETE FROM Locations WHERE location_id NOT IN (SELECT DISTINCT location_id FROM Presets)");
    }
    context_->fileMenus.presets->invalidate();
    // The selection is held as row numbers, which would point at other presets once the rows are
    // queried again.
    if (list_)
        list_->unselectAll();
    refresh(kRequery | kRebuildFilters);
}

// --- Random and hybrid presets -------------------------------------------------------------------

void PresetBrowserController::loadRandomPreset()
{
    // Needed before the draw: with no rows, size() - 1 would wrap around to the largest size_t.
    // The draw covers the rows that pass the current filters, not the whole database.
    if (rows_.empty())
        return;
    std::uniform_int_distribution<size_t> pick(0, rows_.size() - 1);
    // A copy, because loading a preset can lead to a refresh that rebuilds rows_.
    const SQL_PresetRow row = rows_[pick(random_)];
    loadPreset(row.getFullPath(row.name));
}

std::array<size_t, 4> PresetBrowserController::drawHybridRows(size_t count, int32_t selected,
                                                              bool favourSelected, std::minstd_rand& random)
{
    // With no rows the result is four zeros, which are not valid indexes. The caller has to rule
    // out an empty list, as hybridize does.
    std::array<size_t, 4> chosen{};
    if (count == 0)
        return chosen;
    std::uniform_int_distribution<size_t> pick(0, count - 1);
    std::uniform_int_distribution<size_t> slot(0, chosen.size() - 1);
    std::bernoulli_distribution coin(0.5);
    const bool favour = favourSelected && selected >= 0 && static_cast<size_t>(selected) < count;
    // The selected row is taken when the coin says so and can also come up in the open draw. Among
    // 10 rows its chance per place is 0.5 + 0.5 / 10 = 0.55.
    for (size_t& index : chosen)
        index = favour && coin(random) ? static_cast<size_t>(selected) : pick(random);
    // Four equal rows would not mix anything, so random places are redrawn until one differs: {3,
    // 3, 3, 3} with value 7 and place 2 becomes {3, 3, 7, 3}. With a single row this could not
    // end, hence the test of count.
    while (count > 1 && std::all_of(chosen.begin(), chosen.end(),
                                    [&chosen](size_t index) { return index == chosen[0]; })) {
        // Drawing the value in a statement of its own fixes the order of the two draws, so a given
        // seed leads to the same rows.
        const size_t value = pick(random);
        chosen[slot(random)] = value;
    }
    return chosen;
}

void PresetBrowserController::hybridize(bool favourSelected)
{
    const size_t count = rows_.size();
    const int32_t selected = list_ ? list_->getSelectedRow() : -1;
    const bool hasSelection = selected >= 0 && selected < static_cast<int32_t>(count);
    // A hybrid needs two different rows at least, and favouring needs a valid selected row. The
    // keys reach this method without the menu's disabled entries in between, so the conditions are
    // tested here as well.
    if (count <= 1 || (favourSelected && !hasSelection))
        return;
    const std::array<size_t, 4> chosen = drawHybridRows(count, selected, favourSelected, random_);
    std::array<std::string, 4> paths;
    for (size_t i = 0; i < chosen.size(); ++i)
        paths[i] = rows_[chosen[i]].getFullPath(rows_[chosen[i]].name);
    controller_->hybridizePreset(paths, true);
}

// --- Context menus -------------------------------------------------------------------------------

COptionMenu* PresetBrowserController::createContextMenu(CView* view, const CPoint& where,
                                                        const CButtonState& buttons)
{
    if (locationTree_ && view == locationTree_) {
        CPoint local = where;
        locationTree_->frameToLocal(local);
        const double offset = local.y - locationTree_->getViewSize().top - 10.;
        const auto& rows = locationTree_->getVisibleRows();
        // Rows are counted from 10 below the top of the tree. With a row height of 20, an offset
        // of 45 is row 2. Negative offsets are handled first because the conversion cuts towards
        // zero, and -3 / 20 would otherwise hit row 0.
        const int32_t row = offset < 0. ? -1 : static_cast<int32_t>(offset / locationTree_->getRowHeight());
        if (row < 0 || row >= static_cast<int32_t>(rows.size()))
            return nullptr;
        // The visible rows hold node numbers, so the path is found in two steps: from the row to
        // its node, and from the node to its path.
        const std::string path =
            locationTree_->tree().nodes[static_cast<size_t>(rows[static_cast<size_t>(row)])].path;
        // Searching backwards from position 0 tests the start of the path, so the folders below
        // these roots get no menu either.
        for (const char* readOnly : {"Factory", "Packs", "N1 Presets"})
            if (path.rfind(readOnly, 0) == 0)
                return nullptr;
        if (path.empty())
            return nullptr;
        for (const int32_t node : rows)
            if (locationTree_->tree().nodes[static_cast<size_t>(node)].path == path) {
                locationTree_->selectNode(node, false);
                break;
            }
        locationTree_->invalid();
        auto* menu = new VellOptionMenu();
        std::weak_ptr<bool> alive = alive_;
        page_params::addLambdaItem(menu, "Create and Export Pack...", [this, alive] {
            const auto living = alive.lock();
            const UIDescription* description = getDescription();
            CFrame* frame = locationTree_ ? locationTree_->getFrame() : nullptr;
            if (!living || !*living || !description || !frame)
                return;
            if (CView* dialog = description->createView("PresetPackAuthoringDialog", this))
                frame->addView(dialog);
        });
        return menu;
    }
    // A chip may be a direct child of the scroll view or of its inner container, so both parents
    // are accepted.
    if (categoryArea_ && view && view->getParentView() &&
        (view->getParentView() == categoryArea_ ||
         view->getParentView() == categoryArea_->getScrollContainer())) {
        auto* menu = new VellOptionMenu();
        std::weak_ptr<bool> alive = alive_;
        page_params::addLambdaItem(menu, "Deselect All", [this, alive] {
            if (const auto living = alive.lock(); living && *living) {
                // Tags and categories are both cleared, whichever of the two the chips show at the
                // moment. The chips are then rebuilt to match the emptied selection.
                state().selectedTags.clear();
                state().selectedCategories.clear();
                refresh(kRebuildFilters);
            }
        });
        return menu;
    }
    if (list_ && view && list_->getHeaderView() && view == list_->getHeaderView()) {
        CPoint local = where;
        list_->getHeaderView()->frameToLocal(local);
        CCoord left = list_->getHeaderView()->getViewSize().left;
        // The columns are walked by adding up their widths. A border belongs to the column on its
        // right: with widths 30 and 100, x = 30 is column 1. Beyond the last column there is no
        // menu, and createColumnMenu returns none for column 0.
        for (int32_t column = 0; column < list_->getNumColumns(); ++column) {
            const CCoord right = left + list_->getColumnWidth(column);
            if (local.x >= left && local.x < right)
                return createColumnMenu(column);
            left = right;
        }
        return nullptr;
    }
    return NorvaSubController::createContextMenu(view, where, buttons);
}

// --- The options menu and the database ----------------------------------------------------------

void PresetBrowserController::fillOptionsMenu(COptionMenu* menu)
{
    // The menu is filled anew at each opening, so the old entries go first. The enabled and
    // checked states are worked out now, while the actions test the page, and where needed the
    // selection, again when chosen.
    menu->removeAllEntry();
    const size_t selected = list_ ? list_->getSelection().size() : 0;
    const size_t shown = rows_.size();
    std::weak_ptr<bool> alive = alive_;
    const auto living = [alive] {
        const auto flag = alive.lock();
        return flag && *flag;
    };
    page_params::addLambdaItem(
        menu, "Show Preset in folder",
        [this, living] {
            if (living() && list_ && list_->getSelection().size() == 1)
                showInFileBrowser(selectedRows().front()->getFullPath(selectedRows().front()->name));
        },
        selected == 1);
    // The text "7" is a hint beside the entry. The key itself is handled by dbOnKeyboardEvent, and
    // the same goes for the other shortcuts shown here.
    setMenuItemShortcutText(page_params::addLambdaItem(menu, "Load Random Preset",
                                                       [this, living] {
                                                           if (living())
                                                               loadRandomPreset();
                                                       }),
                            "7", 0, 0);
    setMenuItemShortcutText(page_params::addLambdaItem(
                                menu, "Hybridize",
                                [this, living] {
                                    if (living())
                                        hybridize(false);
                                },
                                shown >= 2),
                            "8", 0, 0);
    setMenuItemShortcutText(page_params::addLambdaItem(
                                menu, "Hybridize Favoring Selected Preset",
                                [this, living] {
                                    if (living())
                                        hybridize(true);
                                },
                                selected == 1 && shown >= 2),
                            "9", 0, 0);
    setMenuItemShortcutText(page_params::addLambdaItem(
                                menu, "Delete Preset(s)",
                                [this, living] {
                                    if (living())
                                        deleteSelectedPresets();
                                },
                                selected >= 1),
                            nullptr, static_cast<int32_t>(VirtualKey::Back), kShift);
    page_params::addLambdaItem(
        menu, "Rename / Move Preset",
        [this, living] {
            if (living() && list_ && list_->getSelection().size() == 1)
                renamePreset(selectedRows().front()->getFullPath(selectedRows().front()->name));
        },
        selected == 1);
    menu->addSeparator();
    Prefs& prefs = Prefs::instance();
    page_params::addLambdaItem(
        menu, "Auto-Play Previews",
        [this, living] {
            // The preference is read again when the entry is chosen, so the switch starts from its
            // current value and not from the one at opening.
            if (living())
                setAutoPlayPreviews(!Prefs::instance().getBool(Prefs::Bool::PreviewPresetOnLoad));
        },
        true, prefs.getBool(Prefs::Bool::PreviewPresetOnLoad));
    auto* fallbackClips = new VellOptionMenu(vgui::kMultipleCheckStyle);
    const int chosen = prefs.getInt(Prefs::Int::PresetPreviewDefaultClip);
    // Clips are stored from 0 and shown from 1, so clip 0 is "default1.mid".
    for (int clip = 0; clip < 3; ++clip)
        page_params::addLambdaItem(
            fallbackClips, "default" + std::to_string(clip + 1) + ".mid",
            [this, living, clip] {
                if (living())
                    setPreviewFallbackClip(clip);
            },
            true, clip == chosen);
    menu->addEntry(fallbackClips, "Preview Fallback Clip");
    // The parent menu keeps its own reference to the submenu, so the one from new is given up
    // here. Without this the submenu would leak.
    fallbackClips->forget();
    menu->addSeparator();
    page_params::addLambdaItem(menu, "Rescan Database", [this, living] {
        if (living() && manager())
            manager()->startRebuildThread();
    });
    page_params::addLambdaItem(menu, "Erase and Rebuild Database", [this, living] {
        if (living())
            askToEraseAndRebuild("Warning",
                                 "Are you sure you want to erase + rebuild the database?\nAll custom "
                                 "tagging and star ratings will be lost!");
    });
}

void PresetBrowserController::setAutoPlayPreviews(bool on)
{
    Prefs::instance().setBool(Prefs::Bool::PreviewPresetOnLoad, on);
    Prefs::instance().saveAndNotify();
    // Switching the preference off affects later loads, so a preview that is already running has
    // to be stopped separately.
    if (!on && previewing_)
        stopPreview();
}

void PresetBrowserController::setPreviewFallbackClip(int clip)
{
    Prefs::instance().setInt(Prefs::Int::PresetPreviewDefaultClip, clip);
    Prefs::instance().saveAndNotify();
    // A running fallback preview restarts with the new clip (no stop is sent first).
    if (previewing_ && previewUsesFallbackClip_) {
        // startPreview does nothing while previewing_ is set, so the flag is cleared first. The -1
        // then leads it to the preference, which already holds the new clip.
        previewing_ = false;
        startPreview(-1);
    }
}

void PresetBrowserController::askToEraseAndRebuild(const char* title, const char* message)
{
    std::weak_ptr<bool> alive = alive_;
    controller_->showDialogRequest(DialogRequest::kQuestion, title, message, nullptr,
                                   [this, alive](DialogButton button, const std::string&) {
                                       const auto living = alive.lock();
                                       if (button == DialogButton::kOK && living && *living)
                                           eraseAndRebuildDatabase();
                                   });
}

void PresetBrowserController::eraseAndRebuildDatabase()
{
    // The selected row numbers would refer to rows of the erased database.
    if (list_)
        list_->unselectAll();
    std::string error;
    if (!manager() || manager()->recreateDatabase(error))
        return;
    // The alert may come after the page has gone, so it captures the controller and the text, not
    // the page.
    INorvaController* controller = controller_;
    const std::string text = error;
    // callLater returns false when the call could not be scheduled. The error is then shown at
    // once, so it is not lost.
    if (!callLater(
            runLoop_,
            [controller, text] {
                controller->alert("Erase and Rebuild Database", "Error: %s", text.c_str());
            },
            20))
        controller->alert("Erase and Rebuild Database", "Error: %s", text.c_str());
}

// --- Keys ----------------------------------------------------------------------------------------

void PresetBrowserController::dbOnKeyboardEvent(KeyboardEvent& event)
{
    if (!Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts) || event.type != EventType::KeyDown)
        return;
    // This comes before the next test, which turns away any key with a modifier.
    if (event.modifiers.is(ModifierKey::Shift) && event.virt == VirtualKey::Back) {
        deleteSelectedPresets();
        event.consumed = true;
        return;
    }
    if (!event.modifiers.empty())
        return;
    const char32_t key = event.character;
    if (key >= U'0' && key <= U'5') {
        if (!list_ || list_->getSelectedRow() < 0)
            return;
        // Subtracting '1' gives the star index: '0' becomes -1 and clears the rating, '5' becomes
        // 4. As with a click on the first star, '1' on a one-star preset clears it.
        setRating(static_cast<int>(key) - '1');
    } else if (key == U'7') {
        loadRandomPreset();
    } else if (key == U'8') {
        hybridize(false);
    } else if (key == U'9') {
        hybridize(true);
    } else if (event.virt == VirtualKey::Left && previewing_) {
        stopPreview();
    } else if (event.virt == VirtualKey::Right && !previewing_) {
        startPreview(-1);
    } else {
        return;
    }
    event.consumed = true;
}
