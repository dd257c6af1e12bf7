#pragma once

// The pieces of the missing-files dialog: the table of missing files, the delayed row tooltips
// of a data browser and the drop target that takes one folder.
#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/base/CColor.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/views/IDataBrowserDelegate.h"
#include "sdk/gui/views/IViewListener.h"

#include <functional>
#include <string>
#include <vector>

namespace vgui {
class CDataBrowser;
class CVSTGUITimer;
class IRunLoopService;
}  // namespace vgui

struct MissingFileRecord;

// The rows of the missing files: usage, name, rate, frames and channels.
class MissingFilesDataSource : public vgui::DataBrowserDelegateAdapter, public vgui::CBaseObject
{
public:
    static constexpr int32_t kNumColumns = 5;
    static constexpr vgui::CCoord kColumnWidths[kNumColumns] = {80., 480., 100., 100., 80.};
    static constexpr const char* kHeaders[kNumColumns] = {"USAGE", "SAMPLE NAME", "SAMPLE RATE", "# SAMPLES",
                                                          "CHANNELS"};
    static constexpr vgui::CCoord kRowHeight = 22.;
    static constexpr vgui::CCoord kHeaderHeight = 28.;

    explicit MissingFilesDataSource(const std::vector<MissingFileRecord>* records) : records_(records) {}

    // The text of a cell.
    static std::string cellText(const MissingFileRecord& record, int32_t column);
    void setColours(const vgui::CColor& text, const vgui::CColor& header, vgui::CFontDesc* font);

    int32_t dbGetNumRows(vgui::CDataBrowser*) override;
    int32_t dbGetNumColumns(vgui::CDataBrowser*) override { return kNumColumns; }
    vgui::CCoord dbGetCurrentColumnWidth(int32_t index, vgui::CDataBrowser*) override;
    vgui::CCoord dbGetRowHeight(vgui::CDataBrowser*) override { return kRowHeight; }
    vgui::CCoord dbGetHeaderHeight(vgui::CDataBrowser*) override { return kHeaderHeight; }
    void dbDrawHeader(vgui::CDrawContext* context, const vgui::CRect& size, int32_t column, int32_t flags,
                      vgui::CDataBrowser* browser) override;
    void dbDrawCell(vgui::CDrawContext* context, const vgui::CRect& size, int32_t row, int32_t column,
                    int32_t flags, vgui::CDataBrowser* browser) override;

private:
    const std::vector<MissingFileRecord>* records_;
    vgui::CColor textColour_{255, 255, 255, 255};
    vgui::CColor headerColour_{160, 160, 160, 255};
    vgui::SharedPointer<vgui::CFontDesc> font_;
};

// Shows a text for the row under the pointer of a data browser after a second (a fifth of that
// when moving on from a shown one), as the frame's tooltip over the row's whole width.
class TooltipHelper : public vgui::CBaseObject,
                      public vgui::IViewEventListener,
                      public vgui::ViewListenerAdapter
{
public:
    enum State : int32_t
    {
        kIdle = 0,
        kShown = 1,
        kSwitching = 2,
        kWaiting = 3,
        kJustShown = 4,
    };
    static constexpr uint32_t kDelayMs = 1000;
    static constexpr uint32_t kSwitchMs = 200;
    static constexpr uint32_t kShowMs = 100;

    TooltipHelper(vgui::CDataBrowser* browser, std::function<std::string(int32_t)> text,
                  vgui::IRunLoopService* runLoop);
    ~TooltipHelper() override;

    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;
    void viewWillDelete(vgui::CView* view) override;
    void onTimer();

    State getState() const { return state_; }
    int32_t getHoveredRow() const { return hoveredRow_; }

private:
    void hide();

    vgui::CDataBrowser* browser_;
    std::function<std::string(int32_t)> text_;
    vgui::SharedPointer<vgui::CVSTGUITimer> timer_;
    vgui::CView* rowView_ = nullptr;
    State state_ = kIdle;
    int32_t hoveredRow_ = -1;
};

// Takes one dragged folder and hands its path to a function.
class DirDropTarget : public vgui::DropTargetAdapter
{
public:
    explicit DirDropTarget(std::function<bool(const std::string&)> drop) : drop_(std::move(drop)) {}

    vgui::DragOperation onDragEnter(vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::DragEventData data) override;
    bool onDrop(vgui::DragEventData data) override;

private:
    std::string folder_;
    std::function<bool(const std::string&)> drop_;
};
