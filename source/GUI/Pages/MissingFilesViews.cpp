#include "source/GUI/Pages/MissingFilesViews.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/views/CDataBrowser.h"
#include "source/GUI/Pages/MissingFilesContext.h"
#include "source/GUI/Views/VellControlBase.h"

#include <sys/stat.h>

using namespace vgui;

// --- The table -----------------------------------------------------------------------------------

std::string MissingFilesDataSource::cellText(const MissingFileRecord& record, int32_t column)
{
    const auto countOrUnknown = [](int32_t value) {
        return value == 0 ? std::string("?") : std::to_string(value);
    };
    switch (column) {
    case 0:
        if (record.moduleType == MissingFileRecord::kFXConv)
            return "CONVOLVE";
        if (record.moduleType == MissingFileRecord::kNoiseOsc)
            return "NOISE";
        return std::string("OSC ") + static_cast<char>('A' + record.moduleIndex);
    case 1:
        return record.fileName;
    case 2:
        return countOrUnknown(record.sampleRate);
    case 3:
        return countOrUnknown(record.frames);
    case 4:
        return countOrUnknown(record.channels);
    default:
        return {};
    }
}

void MissingFilesDataSource::setColours(const CColor& text, const CColor& header, CFontDesc* font)
{
    textColour_ = text;
    headerColour_ = header;
    font_ = shared(font);
}

int32_t MissingFilesDataSource::dbGetNumRows(CDataBrowser*)
{
    return static_cast<int32_t>(records_->size());
}

CCoord MissingFilesDataSource::dbGetCurrentColumnWidth(int32_t index, CDataBrowser*)
{
    return index >= 0 && index < kNumColumns ? kColumnWidths[index] : 0.;
}

void MissingFilesDataSource::dbDrawHeader(CDrawContext* context, const CRect& size, int32_t column, int32_t,
                                          CDataBrowser*)
{
    if (column < 0 || column >= kNumColumns)
        return;
    if (font_)
        context->setFont(font_);
    context->setFontColor(headerColour_);
    context->drawString(kHeaders[column], size, kLeftText, true);
}

void MissingFilesDataSource::dbDrawCell(CDrawContext* context, const CRect& size, int32_t row, int32_t column,
                                        int32_t, CDataBrowser*)
{
    if (row < 0 || row >= dbGetNumRows(nullptr))
        return;
    if (font_)
        context->setFont(font_);
    context->setFontColor(textColour_);
    context->drawString(cellText((*records_)[static_cast<size_t>(row)], column), size, kLeftText, true);
}

// --- Row tooltips --------------------------------------------------------------------------------

TooltipHelper::TooltipHelper(CDataBrowser* browser, std::function<std::string(int32_t)> text,
                             IRunLoopService* runLoop)
    : browser_(browser), text_(std::move(text))
{
    timer_ = makeOwned<CVSTGUITimer>(
        runLoop, [this](CVSTGUITimer*) { onTimer(); }, kDelayMs, false);
    rowView_ = browser_ ? browser_->getRowsView() : nullptr;
    if (rowView_) {
        rowView_->registerViewEventListener(this);
        rowView_->registerViewListener(this);
    }
}

TooltipHelper::~TooltipHelper()
{
    timer_->stop();
    if (rowView_)
        viewWillDelete(rowView_);
}

void TooltipHelper::viewWillDelete(CView* view)
{
    if (view != rowView_)
        return;
    rowView_->unregisterViewEventListener(this);
    rowView_->unregisterViewListener(this);
    rowView_ = nullptr;
    browser_ = nullptr;
    timer_->stop();
}

void TooltipHelper::hide()
{
    state_ = kIdle;
    timer_->stop();
    if (CFrame* frame = browser_ ? browser_->getFrame() : nullptr)
        frame->hideTooltip();
}

void TooltipHelper::viewOnEvent(CView*, Event& event)
{
    if (event.type == EventType::MouseExit) {
        hoveredRow_ = -1;
        hide();
        return;
    }
    if (event.type != EventType::MouseMove || !browser_)
        return;
    const CPoint where = static_cast<MouseMoveEvent&>(event).mousePosition;
    const int32_t row = browser_->getCellAt(where).row;
    if (row == hoveredRow_)
        return;
    hoveredRow_ = row;
    if (state_ == kIdle) {
        state_ = kWaiting;
        timer_->setFireTime(kDelayMs);
        timer_->start();
    } else if (state_ == kShown) {
        state_ = kSwitching;
        timer_->setFireTime(kSwitchMs);
        timer_->start();
    }
}

void TooltipHelper::onTimer()
{
    switch (state_) {
    case kSwitching:
        hide();
        timer_->setFireTime(kDelayMs);
        break;
    case kWaiting: {
        CFrame* frame = browser_->getFrame();
        const std::string text =
            frame && browser_->isAttached() && hoveredRow_ != -1 ? text_(hoveredRow_) : "";
        if (text.empty()) {
            state_ = kIdle;
            timer_->stop();
            break;
        }
        CRect row = browser_->getCellBounds({hoveredRow_, 0});
        row.left = 0.;
        row.right = browser_->getWidth();
        CPoint origin = browser_->getViewSize().getTopLeft();
        browser_->localToFrame(origin);
        row.offset(origin.x, origin.y);
        frame->showTooltip(row, text);
        state_ = kJustShown;
        timer_->setFireTime(kShowMs);
        timer_->start();
        break;
    }
    case kJustShown:
        state_ = kShown;
        timer_->stop();
        timer_->setFireTime(kDelayMs);
        break;
    default:
        timer_->stop();
        break;
    }
}

// --- Folder drops --------------------------------------------------------------------------------

DragOperation DirDropTarget::onDragEnter(DragEventData data)
{
    folder_ = getDropFilePath(data.drag, 0);
    struct stat info = {};
    if (folder_.empty() || stat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        folder_.clear();
    return onDragMove(data);
}

DragOperation DirDropTarget::onDragMove(DragEventData)
{
    return folder_.empty() ? DragOperation::None : DragOperation::Copy;
}

bool DirDropTarget::onDrop(DragEventData)
{
    return !folder_.empty() && drop_ && drop_(folder_);
}
