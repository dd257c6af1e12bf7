#pragma once

#include "sdk/gui/draw/CDrawContext.h"

#include <cairo.h>

#include <utility>

namespace vgui {

// The cairo backend of a draw context, on any cairo surface; Base is CDrawContext or
// COffscreenContext.
template <class Base>
class CairoContext : public Base
{
public:
	// Keeps a reference to the surface; baseArgs go to Base's constructor.
	template <typename... BaseArgs>
	explicit CairoContext (cairo_surface_t* surface, BaseArgs&&... baseArgs)
		: Base (std::forward<BaseArgs> (baseArgs)...), surface (cairo_surface_reference (surface)),
		  cr (cairo_create (surface))
	{}
	~CairoContext () override;

	using CDrawContext::drawLine;
	using CDrawContext::drawString;
	void drawLine (const CPoint& start, const CPoint& end) override;
	void drawRect (const CRect& rect, CDrawStyle style = kDrawStroked) override;
	void drawPoint (const CPoint& point, const CColor& color) override;
	void clearRect (const CRect& rect) override;
	void drawBitmap (CBitmap& bitmap, const CRect& dest, const CPoint& offset = {}, float alpha = 1.f) override;
	void drawGraphicsPath (CGraphicsPath& path, CDrawContext::PathDrawMode mode = CDrawContext::kPathFilled,
						   const CGraphicsTransform* transformation = nullptr) override;
	void fillLinearGradient (CGraphicsPath& path, const CGradient& gradient, const CPoint& startPoint,
							 const CPoint& endPoint, bool evenOdd = false,
							 const CGraphicsTransform* transformation = nullptr) override;
	void drawString (std::string_view text, const CPoint& point, bool antialias = true) override;
	void endDraw () override;

	cairo_t* getCairo () const { return cr; }
	cairo_surface_t* getSurface () const { return surface; }

protected:
	CCoord getDrawnStringWidth (std::string_view text, const IPlatformFont& font, bool antialias) override;

private:
	class Scope;

	// The clip, transform and antialiasing the primitives draw under, set on cairo inside one saved
	// state and kept there from one primitive to the next while the context's own stay the same.
	struct Prepared
	{
		bool active {false};
		bool usable {false};
		bool antialias {false};
		double scale {0.};
		CRect clip;
		CGraphicsTransform device;
		cairo_matrix_t matrix {};
	};

	// Brings cairo to the context's current clip, transform and antialiasing; false when the
	// transform is unusable and the primitive draws nothing.
	bool prepare ();
	// Gives cairo back the state it had before the first primitive.
	void unprepare ();

	// The device transform as a cairo matrix; false when it is singular or not finite.
	bool deviceMatrix (cairo_matrix_t& matrix) const;

	void setSourceColor (const CColor& color) const;
	void applyLineStyle () const;
	void addPath (const CGraphicsPath& path) const;
	// Pixel snapping in integral mode: fills to whole pixels, odd-width strokes to pixel centres.
	bool snapping () const;
	CPoint snapStroke (const CPoint& p) const;

	cairo_surface_t* surface;
	cairo_t* cr;
	Prepared prepared;
};

using CairoDrawContext = CairoContext<CDrawContext>;

// An offscreen context drawing into a new CairoBitmap.
class CairoOffscreenContext : public CairoContext<COffscreenContext>
{
public:
	static SharedPointer<COffscreenContext> create (const CPoint& size, double scaleFactor);

	// The bitmap's scaled renditions no longer show what was drawn: they go.
	void endDraw () override;

private:
	CairoOffscreenContext (cairo_surface_t* surface, SharedPointer<CBitmap> bitmap, const CPoint& size,
						   double scaleFactor);
};

// A context for drawing into an existing cairo image surface whose pixel size is
// surfaceRect × scaleFactor.
SharedPointer<CDrawContext> createCairoDrawContext (cairo_surface_t* surface, const CRect& surfaceRect,
													double scaleFactor);

} // namespace vgui
