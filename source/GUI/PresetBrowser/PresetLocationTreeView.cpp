/*
 * Shows the preset folders as indented rows and turns clicks and keys into opening, closing or
 * choosing a folder. The tree lives in the controller's preset browser state, so open folders and
 * the scroll position are still there for the next view. A change runs from the tree to the
 * visible rows, then to the view's height and last to the scroll view, each step using the one
 * before. Node indices count all folders and row indices only the shown ones; visibleRows_ and
 * rowOf convert between them. Choosing a folder writes its path to the location filter and then
 * calls onSelection_.
 */
#include "source/GUI/PresetBrowser/PresetLocationTreeView.h"

#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PresetBrowser/PresetChips.h"
#include "source/GUI/PresetBrowser/PresetFolderTreeModel.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Also serves as the left margin for triangles, labels and hit testing.
constexpr double kTopMargin = 10.;
constexpr double kIndent = 15.;

}  // namespace

// Rows are 17 high. The tree is created only when the browser state holds none yet; the open
// folders are read from the preference in either case.
PresetLocationTreeView::PresetLocationTreeView(const CRect& size, NorvaController* controller,
                                               IVellControlListener* colours)
    : CView(size), controller_(controller), colours_(colours), font_(makeBarlowSemiCondensedFont(13.)),
      rowHeight_(std::round(13. + 4.))
{
    setWantsFocus(true);
    std::shared_ptr<PresetFolderTree>& shared = controller_->getPresetBrowserState().folderTree;
    if (!shared)
        shared = std::make_shared<PresetFolderTree>();
    tree_ = shared;
    rebuildTree(true);
}

CColor PresetLocationTreeView::colour(const char* name) const
{
    return colours_ ? colours_->getUIColor(name) : kWhiteCColor;
}

// The open paths must be collected before the rebuild, which clears the nodes that hold them.
// Without the preference they come from the current tree, so folders stay open when the list of
// names changes.
void PresetLocationTreeView::rebuildTree(bool fromPreferences)
{
    const auto expanded = fromPreferences ? presetfolders::parseExpanded(Prefs::instance().getString(
                                                Prefs::Text::PresetBrowserExpandedFolders))
                                          : presetfolders::expandedNow(*tree_);
    presetfolders::rebuild(*tree_, controller_->getControllerContext().fileMenus.presets->getFolderNames(),
                           expanded);
    // Indices may have shifted, so the selection is found again by path. A filter that matches no
    // folder gives -1, which is raised to 0.
    selectedNode_ =
        std::max(0, presetfolders::findNode(*tree_, controller_->getPresetBrowserState().locationFilter));
    rebuildVisibleRows(false);
}

// With keepScroll the current offset is stored first, because updateScrollView places the
// scrollbar from the stored value. Without it the offset already in the tree is used, as after a
// rebuild.
void PresetLocationTreeView::rebuildVisibleRows(bool keepScroll)
{
    visibleRows_ = presetfolders::visibleRows(*tree_);
    if (keepScroll && scrollView_)
        tree_->scrollOffset = static_cast<float>(scrollView_->getScrollOffset().y);
    sizeToFit();
    updateScrollView();
    invalid();
}

bool PresetLocationTreeView::sizeToFit()
{
    CRect size = getViewSize();
    // Ten rows give 10 * 17 + 2 * 10 = 190. The mouseable area gets the same rectangle, so that
    // rows added by opening a folder also take clicks.
    size.setHeight(static_cast<double>(visibleRows_.size()) * rowHeight_ + 2. * kTopMargin);
    setViewSize(size);
    setMouseableArea(size);
    return true;
}

void PresetLocationTreeView::updateScrollView()
{
    if (!scrollView_)
        return;
    const CRect content = scrollView_->getContainerSize();
    scrollView_->setContainerSize({0., 0., content.getWidth(), getViewSize().getHeight()});
    // The scrollbar works in 0..1 over the hidden height. A container 500 high in a view of 200
    // hides 300, so an offset of 150 becomes 0.5 and a wheel step 60 / 300 = 0.2. When nothing is
    // hidden both are 0, which also avoids a division by zero.
    const double hidden =
        scrollView_->getContainerSize().getHeight() - scrollView_->getViewSize().getHeight();
    if (CScrollbar* bar = scrollView_->getVerticalScrollbar()) {
        bar->setValue(hidden > 0. ? static_cast<float>(std::clamp(tree_->scrollOffset / hidden, 0., 1.))
                                  : 0.f);
        bar->valueChanged();
        bar->setWheelInc(hidden > 0. ? static_cast<float>(60. / hidden) : 0.f);
    }
}

// Gives -1 for a node inside a closed folder, which can happen to the selected node when a folder
// above it is closed.
int32_t PresetLocationTreeView::rowOf(int32_t node) const
{
    const auto found = std::find(visibleRows_.begin(), visibleRows_.end(), node);
    return found == visibleRows_.end() ? -1 : static_cast<int32_t>(found - visibleRows_.begin());
}

void PresetLocationTreeView::drawRect(CDrawContext* context, const CRect& updateRect)
{
    const CRect size = getViewSize();
    const CColor text = colour("PresetBrowserText");
    context->setFont(font_);
    const std::string& filter = controller_->getPresetBrowserState().locationFilter;
    CColor selection = colour("PresetBrowserRowbackSelected");
    const CFrame* frame = getFrame();
    if (!frame || frame->getFocusView() != this)
        selection = unfocusedSelection(selection);
    for (size_t row = 0; row < visibleRows_.size(); ++row) {
        const double top = size.top + kTopMargin + static_cast<double>(row) * rowHeight_;
        const CRect rowRect(size.left, top, size.right, top + rowHeight_);
        if (!rowRect.rectOverlap(updateRect))
            continue;
        const PresetFolderNode& node = tree_->nodes[static_cast<size_t>(visibleRows_[row])];
        // The highlight follows the filter's path, not selectedNode_; an empty filter stands for
        // the root.
        if (node.path == filter || (node.depth == 0 && filter.empty())) {
            context->setFillColor(selection);
            context->drawRect(rowRect, kDrawFilled);
        }
        if (node.depth > 0 && node.hasChildren) {
            // At depth 1 the triangle starts 10 from the left edge and is at most 9 wide, while
            // the label starts at 25. An open folder's triangle points down, a closed one's points
            // right.
            const double x0 = size.left + kTopMargin + (node.depth - 1) * kIndent;
            const double y0 = top + rowHeight_ / 2. - 4.5;
            CColor triangle = text;
            triangle.alpha = 100;
            context->setFillColor(triangle);
            if (node.expanded)
                context->drawPolygon({{x0, y0 + 1.}, {x0 + 4.5, y0 + 8.}, {x0 + 9., y0 + 1.}}, kDrawFilled);
            else
                context->drawPolygon({{x0, y0}, {x0 + 7., y0 + 4.5}, {x0, y0 + 9.}}, kDrawFilled);
        }
        // The label is the last part of the path: "Bass/Sub" shows "Sub", and a path without a
        // slash is shown whole.
        const size_t slash = node.path.rfind('/');
        const std::string label = node.depth == 0              ? "Local"
                                  : slash == std::string::npos ? node.path
                                                               : node.path.substr(slash + 1);
        CRect labelRect(size.left + kTopMargin + node.depth * kIndent, top - 1., size.right,
                        top + rowHeight_ - 1.);
        context->setFontColor(text);
        context->drawString(label, labelRect, kLeftText);
    }
    setDirty(false);
}

// Expects a valid node index. The nodes stay in place and only the visible rows are computed
// again, so selectedNode_ keeps its meaning. The new state is written to the preference at once.
void PresetLocationTreeView::toggle(int32_t node)
{
    PresetFolderNode& folder = tree_->nodes[static_cast<size_t>(node)];
    folder.expanded = !folder.expanded;
    saveExpandedFolders();
    rebuildVisibleRows(true);
}

void PresetLocationTreeView::onMouseDownEvent(MouseDownEvent& event)
{
    // Any button takes the focus, so that the keys reach the tree; only the left button goes on to
    // the rows.
    if (CFrame* frame = getFrame())
        frame->setFocusView(this);
    if (!event.buttonState.isLeft())
        return;
    const CRect size = getViewSize();
    const double offset = event.mousePosition.y - size.top - kTopMargin;
    // Must come before the cast, since converting a negative value to an unsigned type is
    // undefined. An offset of 40 gives 40 / 17, so row 2.
    if (offset < 0.)
        return;
    const auto row = static_cast<size_t>(offset / rowHeight_);
    if (row >= visibleRows_.size())
        return;
    const int32_t node = visibleRows_[row];
    const PresetFolderNode& folder = tree_->nodes[static_cast<size_t>(node)];
    const double x = event.mousePosition.x - size.left;
    // At depth 1 a press with x below 27 toggles a folder that has children, which takes in the
    // triangle and the space to its left. Every other press on a row selects it.
    if (folder.hasChildren && x < folder.depth * rowHeight_ + kTopMargin)
        toggle(node);
    else
        selectNode(node, false);
    event.consumed = true;
    invalid();
}

// Keys that change nothing return before the end and leave the event unconsumed, for example Up on
// the first row or Right on an open folder.
void PresetLocationTreeView::onKeyboardEvent(KeyboardEvent& event)
{
    if (event.type != EventType::KeyDown || tree_->nodes.empty())
        return;
    const int32_t row = rowOf(selectedNode_);
    PresetFolderNode& node = tree_->nodes[static_cast<size_t>(std::max(selectedNode_, 0))];
    switch (event.virt) {
    case VirtualKey::Up:
    case VirtualKey::Down: {
        const int32_t next = row + (event.virt == VirtualKey::Up ? -1 : 1);
        // A selection hidden in a closed folder has no row to step from, so Up and Down do
        // nothing.
        if (row < 0 || next < 0 || next >= static_cast<int32_t>(visibleRows_.size()))
            return;
        selectNode(visibleRows_[static_cast<size_t>(next)], true);
        break;
    }
    case VirtualKey::Left:
        // Left first closes an open folder, and on a closed or childless one moves to its parent.
        // The depth test keeps the root from being closed.
        if (node.hasChildren && node.expanded && node.depth > 0)
            toggle(selectedNode_);
        else if (node.depth > 0)
            selectNode(presetfolders::parentOf(*tree_, selectedNode_), true);
        else
            return;
        break;
    case VirtualKey::Right:
        if (!node.hasChildren || node.expanded)
            return;
        toggle(selectedNode_);
        break;
    default:
        return;
    }
    event.consumed = true;
}

// Choosing the selected node again does nothing, so onSelection_ is called only on a change. The
// filter is written before the call, so the callback already finds the new path there.
void PresetLocationTreeView::selectNode(int32_t node, bool scrollTo)
{
    if (node == selectedNode_ || node < 0 || node >= static_cast<int32_t>(tree_->nodes.size()))
        return;
    selectedNode_ = node;
    controller_->getPresetBrowserState().locationFilter = tree_->nodes[static_cast<size_t>(node)].path;
    if (onSelection_)
        onSelection_();
    invalid();
    const int32_t row = rowOf(node);
    // Key presses ask for scrolling because the next row can lie outside the visible part; a
    // clicked row is already under the pointer.
    if (scrollTo && scrollView_ && row >= 0) {
        const double top = getViewSize().top + kTopMargin + row * rowHeight_;
        scrollView_->makeRectVisible({getViewSize().left, top, getViewSize().right, top + rowHeight_});
    }
}

void PresetLocationTreeView::saveExpandedFolders()
{
    Prefs::instance().setStringPref(Prefs::Text::PresetBrowserExpandedFolders,
                                    presetfolders::formatExpanded(*tree_));
}

bool PresetLocationTreeView::attached(CView* parent)
{
    if (!CView::attached(parent))
        return false;
    // The direct parent is the scroll view's container, so the scroll view is one level further
    // up. If there is none the pointer stays null and the scrolling steps are skipped; otherwise
    // the stored offset is applied.
    scrollView_ = parent ? dynamic_cast<CScrollView*>(parent->getParentView()) : nullptr;
    updateScrollView();
    return true;
}

bool PresetLocationTreeView::removed(CView* parent)
{
    // The offset is read while the scroll view is still known, so that the next attached call can
    // restore it.
    if (scrollView_)
        tree_->scrollOffset = static_cast<float>(scrollView_->getScrollOffset().y);
    scrollView_ = nullptr;
    return CView::removed(parent);
}

// Redraws so that the selection changes to its unfocused colour.
void PresetLocationTreeView::looseFocus()
{
    invalid();
}
