#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CColor.h"
#include "sdk/gui/base/CGraphicsTransform.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/draw/CLineStyle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vgui {

enum CDrawStyle
{
	kDrawStroked = 0,
	kDrawFilled,
	kDrawFilledAndStroked
};

enum CDrawModeFlags : uint32_t
{
	kAliasing = 0,
	kAntiAliasing = 1,
	// Coordinates are used as given instead of being snapped to device pixels.
	kNonIntegralMode = 0xF000000
};

class CDrawMode
{
public:
	constexpr CDrawMode (uint32_t mode = kAliasing) : mode (mode) {}
	constexpr uint32_t modeIgnoringIntegralMode () const { return mode & ~kNonIntegralMode; }
	constexpr bool antiAliasing () const { return (mode & kAntiAliasing) != 0; }
	constexpr bool integralMode () const { return (mode & kNonIntegralMode) == 0; }
	constexpr uint32_t operator() () const { return mode; }
	constexpr bool operator== (const CDrawMode&) const = default;

private:
	uint32_t mode;
};

enum CHoriTxtAlign
{
	kLeftText = 0,
	kCenterText,
	kRightText
};

// Where text too wide for its place loses code points for an ellipsis.
enum TextTruncateMode : int32_t
{
	kTruncateNone = 0,
	kTruncateHead = 1,
	kTruncateTail = 2
};

// The text as it fits maxWidth in the font: whole when it fits, else cut by code point with "..."
// at the cut (trailing or leading blanks at the cut go too). When not even the ellipsis fits,
// the ellipsis alone.
std::string truncateText (std::string_view text, CCoord maxWidth, const IPlatformFont& font, TextTruncateMode mode,
						  bool antialias = true);

// The drawing surface every view paints on. Coordinates pass through the current transform
// (set with the scoped Transform) and then the context's scale factor to reach device pixels.
class CDrawContext : public CBaseObject
{
public:
	using PointList = std::vector<CPoint>;
	using LinePair = std::pair<CPoint, CPoint>;
	using LineList = std::vector<LinePair>;

	enum PathDrawMode
	{
		kPathFilled,
		kPathFilledEvenOdd,
		kPathStroked
	};

	// Pushes a transform (applied before the current one) for its lifetime.
	class Transform
	{
	public:
		Transform (CDrawContext& context, const CGraphicsTransform& transform);
		~Transform ();
		Transform (const Transform&) = delete;
		Transform& operator= (const Transform&) = delete;

	private:
		CDrawContext& context;
		bool pushed;
	};

	// Primitives.
	virtual void drawLine (const CPoint& start, const CPoint& end) = 0;
	void drawLine (const LinePair& line) { drawLine (line.first, line.second); }
	virtual void drawLines (const LineList& lines);
	virtual void drawPolygon (const PointList& points, CDrawStyle style = kDrawStroked);
	virtual void drawRect (const CRect& rect, CDrawStyle style = kDrawStroked) = 0;
	// An arc of the ellipse inscribed in rect, clockwise from startAngle to endAngle (degrees,
	// 0 = 3 o'clock); filled arcs are closed by their chord.
	virtual void drawArc (const CRect& rect, float startAngle, float endAngle, CDrawStyle style = kDrawStroked);
	virtual void drawEllipse (const CRect& rect, CDrawStyle style = kDrawStroked);
	virtual void drawPoint (const CPoint& point, const CColor& color) = 0;
	// Makes the rectangle transparent.
	virtual void clearRect (const CRect& rect) = 0;

	// Bitmaps: the resolution is chosen for the scale factor times the transform's scale.
	virtual void drawBitmap (CBitmap& bitmap, const CRect& dest, const CPoint& offset = {}, float alpha = 1.f) = 0;
	// The part src of the bitmap scaled into dest.
	void drawBitmapScaled (CBitmap& bitmap, const CRect& src, const CRect& dest, float alpha = 1.f);
	// The part src of the bitmap repeated to fill dest, starting at dest's top left corner.
	void fillRectWithBitmap (CBitmap& bitmap, const CRect& src, const CRect& dest, float alpha = 1.f);
	void drawBitmapNinePartTiled (CBitmap& bitmap, const CRect& dest, const CNinePartTiledDescription& desc,
								  float alpha = 1.f);

	// Paths.
	SharedPointer<CGraphicsPath> createGraphicsPath () const { return makeOwned<CGraphicsPath> (); }
	SharedPointer<CGraphicsPath> createRoundRectGraphicsPath (const CRect& rect, CCoord radius) const;
	virtual void drawGraphicsPath (CGraphicsPath& path, PathDrawMode mode = kPathFilled,
								   const CGraphicsTransform* transformation = nullptr) = 0;
	virtual void fillLinearGradient (CGraphicsPath& path, const CGradient& gradient, const CPoint& startPoint,
									 const CPoint& endPoint, bool evenOdd = false,
									 const CGraphicsTransform* transformation = nullptr) = 0;

	// Text, UTF-8.
	void setFont (const CFontDesc* font, CCoord size = 0., int32_t style = -1);
	const CFontDesc* getFont () const { return currentState.font.get (); }
	void setFontColor (const CColor& color) { currentState.fontColor = color; }
	CColor getFontColor () const { return currentState.fontColor; }
	CCoord getStringWidth (std::string_view text);
	// Draws one line of text in rect: aligned horizontally, centred vertically by the font's
	// ascent and descent, clipped to rect; too wide, it is truncated as the mode says.
	void drawString (std::string_view text, const CRect& rect, CHoriTxtAlign hAlign = kCenterText,
					 bool antialias = true, TextTruncateMode truncate = kTruncateNone);
	// Draws one line of text with its baseline starting at point.
	virtual void drawString (std::string_view text, const CPoint& point, bool antialias = true) = 0;
	// The engine that resolves fonts for this context (the platform factory's one by default).
	void setFontEngine (IFontEngine* engine) { fontEngine = engine; }
	IFontEngine* getFontEngine () const;

	// State.
	void setLineStyle (const CLineStyle& style) { currentState.lineStyle = style; }
	const CLineStyle& getLineStyle () const { return currentState.lineStyle; }
	void setLineWidth (CCoord width) { currentState.lineWidth = width; }
	CCoord getLineWidth () const { return currentState.lineWidth; }
	void setDrawMode (CDrawMode mode) { currentState.drawMode = mode; }
	CDrawMode getDrawMode () const { return currentState.drawMode; }
	void setFillColor (const CColor& color) { currentState.fillColor = color; }
	CColor getFillColor () const { return currentState.fillColor; }
	void setFrameColor (const CColor& color) { currentState.frameColor = color; }
	CColor getFrameColor () const { return currentState.frameColor; }
	// Multiplies every colour's and bitmap's alpha; clamped to 0..1.
	void setGlobalAlpha (float alpha);
	float getGlobalAlpha () const { return currentState.globalAlpha; }
	// The clip rectangle in current coordinates (kept bounded by the surface). Its edges move to
	// the nearest device pixel edges: clips never cover part of a pixel.
	void setClipRect (const CRect& clip);
	CRect& getClipRect (CRect& clip) const;
	void resetClipRect ();
	void saveGlobalState ();
	void restoreGlobalState ();

	const CGraphicsTransform& getCurrentTransform () const { return transformStack.back (); }
	double getScaleFactor () const { return scaleFactor; }
	// The surface in points.
	const CRect& getSurfaceRect () const { return surfaceRect; }

	virtual void beginDraw () {}
	virtual void endDraw () {}

protected:
	CDrawContext (const CRect& surfaceRect, double scaleFactor);

	struct State
	{
		SharedPointer<CFontDesc> font;
		CColor frameColor {kBlackCColor};
		CColor fillColor {kWhiteCColor};
		CColor fontColor {kBlackCColor};
		CCoord lineWidth {1.};
		CLineStyle lineStyle {kLineSolid};
		CDrawMode drawMode {kAliasing};
		CRect clipRect; // in surface coordinates (after the transform, before the scale factor)
		float globalAlpha {1.f};
	};
	const State& getState () const { return currentState; }
	// The clip rectangle after the transform, before the scale factor.
	const CRect& getAbsoluteClipRect () const { return currentState.clipRect; }
	// A rectangle of the surface with its edges moved to the nearest device pixel edges.
	CRect toWholeDevicePixels (const CRect& surfaceRect) const;
	// Current transform followed by the scale factor: user coordinates to device pixels.
	CGraphicsTransform getDeviceTransform () const;
	// The scale at which a bitmap should be sampled under the current transform.
	double getBitmapScaleFactor () const;
	SharedPointer<IPlatformFont> getPlatformFont () const;
	// The width text takes when drawString (text, point, antialias) draws it with font; a backend
	// that shapes text for drawing answers from that shaping, so an aligned string is shaped once.
	virtual CCoord getDrawnStringWidth (std::string_view text, const IPlatformFont& font, bool antialias);

private:
	// Fills, strokes or both, fill first.
	void drawPathWithStyle (CGraphicsPath& path, CDrawStyle style);
	void pushTransform (const CGraphicsTransform& transform);
	void popTransform ();

	CRect surfaceRect;
	double scaleFactor;
	State currentState;
	std::vector<State> stateStack;
	std::vector<CGraphicsTransform> transformStack;
	IFontEngine* fontEngine {nullptr};
};

// A draw context whose drawing lands in a bitmap.
class COffscreenContext : public CDrawContext
{
public:
	// Null when the size is empty.
	static SharedPointer<COffscreenContext> create (const CPoint& size, double scaleFactor = 1.);

	CBitmap* getBitmap () const { return bitmap.get (); }

protected:
	COffscreenContext (SharedPointer<CBitmap> bitmap, const CRect& surfaceRect, double scaleFactor)
		: CDrawContext (surfaceRect, scaleFactor), bitmap (std::move (bitmap))
	{}

	SharedPointer<CBitmap> bitmap;
};

// Runs a drawing function on a fresh offscreen context and answers its bitmap.
template <typename DrawFunction>
SharedPointer<CBitmap> renderBitmapOffscreen (const CPoint& size, double scaleFactor, DrawFunction&& draw)
{
	auto context = COffscreenContext::create (size, scaleFactor);
	if (!context)
		return nullptr;
	context->beginDraw ();
	draw (*context);
	context->endDraw ();
	return shared (context->getBitmap ());
}

} // namespace vgui
