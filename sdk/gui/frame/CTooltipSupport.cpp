#include "sdk/gui/frame/CTooltipSupport.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>
#include <cmath>

namespace vgui {
namespace {

constexpr CCoord kPaddingX = 6.;
constexpr CCoord kPaddingY = 3.;
constexpr CCoord kMouseOffset = 18.;

// A rounded box with one line of text; it never takes the mouse.
class TooltipView : public CView
{
public:
	TooltipView (const CRect& size, std::string text) : CView (size), text (std::move (text))
	{
		setMouseEnabled (false);
	}

	void draw (CDrawContext* context) override
	{
		context->saveGlobalState ();
		context->setDrawMode (kAntiAliasing);
		auto path = context->createRoundRectGraphicsPath (CRect (getViewSize ()).inset (0.5, 0.5), 3.);
		context->setFillColor ({250, 248, 226, 245});
		context->setFrameColor ({70, 70, 70, 255});
		context->setLineWidth (1.);
		context->drawGraphicsPath (*path, CDrawContext::kPathFilled);
		context->drawGraphicsPath (*path, CDrawContext::kPathStroked);
		context->setFont (kNormalFontSmall);
		context->setFontColor ({20, 20, 20, 255});
		context->drawString (text, CRect (getViewSize ()).inset (kPaddingX, 0.), kLeftText);
		context->restoreGlobalState ();
		setDirty (false);
	}

private:
	std::string text;
};

} // namespace

CTooltipSupport::CTooltipSupport (CFrame* frame, uint32_t delayMs) : frame (frame), delay (delayMs) {}

CTooltipSupport::~CTooltipSupport ()
{
	if (timer)
		timer->stop ();
	hideTooltip ();
}

void CTooltipSupport::onHoverChanged (CView* view, const CPoint& where)
{
	mousePosition = where;
	if (view == hovered.get ())
		return;
	const bool wasShowing = isShowing ();
	hovered = shared (view);
	suppressed = false;
	if (!view)
	{
		if (timer)
			timer->stop ();
		hideTooltip ();
		return;
	}
	const uint32_t wait = wasShowing ? kSwitchDelayMs : delay;
	if (!timer)
		timer = makeOwned<CVSTGUITimer> (
			frame->getRunLoop (), [this] (CVSTGUITimer*) { fire (); }, wait, false);
	timer->setFireTime (wait);
	timer->start ();
}

void CTooltipSupport::onMouseDown ()
{
	if (timer)
		timer->stop ();
	suppressed = hovered != nullptr;
	hideTooltip ();
}

void CTooltipSupport::fire ()
{
	timer->stop ();
	if (!hovered || suppressed || !hovered->isAttached ())
	{
		hideTooltip ();
		return;
	}
	const auto text = hovered->getTooltipText ();
	if (text.empty ())
		return;
	showTooltip (CRect (mousePosition.x, mousePosition.y, mousePosition.x, mousePosition.y + kMouseOffset), text);
}

void CTooltipSupport::showTooltip (const CRect& rect, const std::string& text)
{
	hideTooltip ();
	if (text.empty () || !frame)
		return;
	auto font = kNormalFontSmall->getPlatformFont ();
	const CCoord width = std::ceil ((font ? font->getStringWidth (text) : 0.) + 2. * kPaddingX);
	const CCoord height = std::ceil ((font ? font->getAscent () + font->getDescent () : 12.) + 2. * kPaddingY);
	const CPoint area = frame->getBaseSize ();
	CRect box (0, 0, std::min (width, area.x), height);
	CPoint topLeft (rect.left, rect.bottom + 2.);
	if (topLeft.y + height > area.y)
		topLeft.y = rect.top - 2. - height;
	topLeft.x = std::clamp (topLeft.x, 0., std::max (0., area.x - box.getWidth ()));
	topLeft.y = std::clamp (topLeft.y, 0., std::max (0., area.y - height));
	box.offset (topLeft.x, topLeft.y);
	auto* view = new TooltipView (box, text);
	if (!frame->addView (view))
	{
		view->forget ();
		return;
	}
	tooltipView = view;
	shownText = text;
}

void CTooltipSupport::hideTooltip ()
{
	if (!tooltipView)
		return;
	auto* view = std::exchange (tooltipView, nullptr);
	shownText.clear ();
	if (frame && view->getParentView () == frame)
		frame->removeView (view);
}

} // namespace vgui
