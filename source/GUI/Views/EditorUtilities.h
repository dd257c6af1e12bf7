#pragma once

// Small functions the editor's pages share: file dialogs whose result arrives safely on the
// user-interface thread, deferred calls, views rendered into bitmaps and text metrics.
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/frame/CNewFileSelector.h"
#include "sdk/gui/views/CView.h"

#include <cstdint>
#include <functional>

namespace vgui {
class CFontDesc;
class CFrame;
class CView;
class IRunLoopService;
}  // namespace vgui

// Runs the selector for the frame and calls back once the dialog has closed, 10 ms later on the
// frame's run loop; the callback reads the selector's results. A call made while the frame
// handles an event starts the dialog after the event. When the frame goes away first the dialog is
// cancelled and the callback never runs.
void runFileSelector(vgui::SharedPointer<vgui::CNewFileSelector> selector, vgui::CFrame* frame,
                     std::function<void(vgui::CNewFileSelector*)> callback);

// Runs the function once, after the delay, on the run loop's thread; false (and dropped) without a
// run loop.
bool callLater(vgui::IRunLoopService* runLoop, std::function<void()> function, uint32_t delayMs);

// The frame attribute that carries the user's zoom factor (a double) for views that draw
// offscreen at the zoomed size.
inline constexpr vgui::CViewAttributeID kVellZoomFactorAttribute = 0x58555A46;

// The view's drawing in a bitmap of its size times scale, at a backing scale of 2.
vgui::SharedPointer<vgui::CBitmap> renderViewOffscreen(vgui::CView* view, double scale);

// Ascent + descent + leading of the font when all three are above 0, else its size.
double getFontHeight(const vgui::CFontDesc* font);
// The width of the UTF-8 text in the font, rounded up to a whole pixel (0 without a font).
double measureTextWidth(const char* text, const vgui::CFontDesc* font);
