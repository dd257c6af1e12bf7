// The tree of preset folders in the browser's location area: choosing a folder sets the location
// filter, folders with sub-folders open and close (remembered in "PresetBrowserExpandedFolders"),
// and the tree's state and scroll position outlive the editor in the edit controller.
#pragma once

#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/views/CView.h"
#include "source/Controller/PresetLibrary/PresetBrowserState.h"

#include <functional>
#include <memory>
#include <vector>

class IVellControlListener;
class NorvaController;

namespace vgui {
class CScrollView;
}

class PresetLocationTreeView : public vgui::CView
{
public:
    PresetLocationTreeView(const vgui::CRect& size, NorvaController* controller,
                           IVellControlListener* colours);

    void setSelectionCallback(std::function<void()> callback) { onSelection_ = std::move(callback); }
    // Folders from the presets list; the open ones from the preference or as they are now.
    void rebuildTree(bool fromPreferences);
    void rebuildVisibleRows(bool keepScroll);
    // Sets the location filter to the node's path and tells the controller.
    void selectNode(int32_t node, bool scrollTo);
    void saveExpandedFolders();

    int32_t getSelectedNode() const { return selectedNode_; }
    const std::vector<int32_t>& getVisibleRows() const { return visibleRows_; }
    const PresetFolderTree& tree() const { return *tree_; }
    double getRowHeight() const { return rowHeight_; }

    void drawRect(vgui::CDrawContext* context, const vgui::CRect& updateRect) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;
    bool sizeToFit() override;
    bool attached(vgui::CView* parent) override;
    bool removed(vgui::CView* parent) override;
    void looseFocus() override;

private:
    // The row of a node among the shown ones, or -1.
    int32_t rowOf(int32_t node) const;
    void toggle(int32_t node);
    void updateScrollView();
    vgui::CColor colour(const char* name) const;

    std::function<void()> onSelection_;
    NorvaController* controller_;
    IVellControlListener* colours_;
    vgui::CScrollView* scrollView_ = nullptr;
    std::shared_ptr<PresetFolderTree> tree_;
    std::vector<int32_t> visibleRows_;
    vgui::SharedPointer<vgui::CFontDesc> font_;
    double rowHeight_;
    int32_t selectedNode_ = 0;
};
