#include "source/GUI/Views/EditorUtilities.h"

#include "sdk/gui/base/CGraphicsTransform.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/views/IViewListener.h"

#include <cmath>
#include <memory>

using namespace vgui;

namespace {

// How long after the dialog closed its callback runs.
constexpr uint32_t kCallbackDelayMs = 10;

// Watches the frame while its dialog is open: the frame going away cancels the dialog and
// forgets the callback.
class FrameWatcher : public ViewListenerAdapter
{
public:
    explicit FrameWatcher(CFrame* frame) : frame_(frame) { frame_->registerViewListener(this); }
    ~FrameWatcher() override { stopWatching(); }

    void viewWillDelete(CView*) override
    {
        stopWatching();
        if (selector_)
            selector_->cancel();
    }

    void stopWatching()
    {
        if (frame_)
            frame_->unregisterViewListener(this);
        frame_ = nullptr;
    }
    CFrame* frame() const { return frame_; }
    void watch(CNewFileSelector* selector) { selector_ = selector; }

private:
    CFrame* frame_;
    CNewFileSelector* selector_ = nullptr;
};

void startFileSelector(SharedPointer<CNewFileSelector> selector, CFrame* frame,
                       std::function<void(CNewFileSelector*)> callback)
{
    auto watcher = std::make_shared<FrameWatcher>(frame);
    watcher->watch(selector);
    IRunLoopService* runLoop = frame->getRunLoop();
    SharedPointer<IRunLoopService> keepLoop = shared(runLoop);
    // The run's callback holds the selector until it ends (the selector drops its callback then):
    // the caller's reference may be gone long before the user answers.
    selector->run([watcher, keepLoop, selector, callback = std::move(callback)](CNewFileSelector* ended) {
        // The frame stays watched until the deferred call: an editor that closes in between is
        // not called back.
        watcher->watch(nullptr);
        if (!watcher->frame() || !callback) {
            watcher->stopWatching();
            return;
        }
        SharedPointer<CNewFileSelector> keep = shared(ended);
        if (!callLater(
                keepLoop,
                [watcher, keep, callback] {
                    const bool open = watcher->frame() != nullptr;
                    watcher->stopWatching();
                    if (open)
                        callback(keep);
                },
                kCallbackDelayMs))
            watcher->stopWatching();
    });
}

}  // namespace

void runFileSelector(SharedPointer<CNewFileSelector> selector, CFrame* frame,
                     std::function<void(CNewFileSelector*)> callback)
{
    if (!selector || !frame)
        return;
    if (frame->inEventProcessing()) {
        // The frame may close before the event ends: it is watched from the start of the dialog.
        SharedPointer<CFrame> keepFrame = shared(frame);
        frame->doAfterEventProcessing([selector, keepFrame, callback = std::move(callback)]() mutable {
            if (keepFrame->isOpen())
                startFileSelector(selector, keepFrame, std::move(callback));
        });
        return;
    }
    startFileSelector(selector, frame, std::move(callback));
}

bool callLater(IRunLoopService* runLoop, std::function<void()> function, uint32_t delayMs)
{
    return Call::later(runLoop, std::move(function), delayMs);
}

SharedPointer<CBitmap> renderViewOffscreen(CView* view, double scale)
{
    if (!view || !(scale > 0.))
        return nullptr;
    const CRect rect = view->getViewSize();
    CGraphicsTransform transform;
    transform.translate(-rect.left, -rect.top).scale(scale, scale);
    const CPoint size(rect.getWidth() * scale, rect.getHeight() * scale);
    return renderBitmapOffscreen(size, 2., [&](CDrawContext& context) {
        if (transform.isInvariant()) {
            view->draw(&context);
            return;
        }
        CDrawContext::Transform scoped(context, transform);
        view->draw(&context);
    });
}

double getFontHeight(const CFontDesc* font)
{
    if (!font)
        return 0.;
    if (auto platformFont = font->getPlatformFont()) {
        const double ascent = platformFont->getAscent();
        const double descent = platformFont->getDescent();
        const double leading = platformFont->getLeading();
        if (ascent > 0. && descent > 0. && leading > 0.)
            return ascent + descent + leading;
    }
    return font->getSize();
}

double measureTextWidth(const char* text, const CFontDesc* font)
{
    if (!text || !font)
        return 0.;
    auto platformFont = font->getPlatformFont();
    return platformFont ? std::ceil(platformFont->getStringWidth(text, true)) : 0.;
}
