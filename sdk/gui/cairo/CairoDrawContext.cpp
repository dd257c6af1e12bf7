#include "sdk/gui/cairo/CairoDrawContext.h"

#include "sdk/gui/cairo/CairoBitmap.h"
#include "sdk/gui/cairo/CairoFontEngine.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vgui {
namespace {

cairo_matrix_t toCairo (const CGraphicsTransform& t)
{
	cairo_matrix_t m;
	cairo_matrix_init (&m, t.m11, t.m21, t.m12, t.m22, t.dx, t.dy);
	return m;
}

double radians (double degrees)
{
	return degrees * std::numbers::pi / 180.;
}

CRect roundedRect (const CRect& r)
{
	return CRect (std::round (r.left), std::round (r.top), std::round (r.right), std::round (r.bottom));
}

} // namespace

namespace {

// Holds cairo's state for a primitive that changes more of it than its source, path and line style.
class SavedCairoState
{
public:
	explicit SavedCairoState (cairo_t* cr) : cr (cr) { cairo_save (cr); }
	~SavedCairoState () { cairo_restore (cr); }
	SavedCairoState (const SavedCairoState&) = delete;
	SavedCairoState& operator= (const SavedCairoState&) = delete;

private:
	cairo_t* cr;
};

} // namespace

// Sets up clip, transform and antialiasing for one primitive. They stay set for the primitives that
// follow while the context's clip, transform and drawing mode stay the same: saving, clipping and
// restoring around each primitive cost more than drawing a small one. Each primitive sets the
// source and line style it draws with; one that changes anything else (clip, matrix, operator,
// fill rule) puts it back before it ends.
template <class Base>
class CairoContext<Base>::Scope
{
public:
	explicit Scope (CairoContext& context) : usable (context.prepare ()), matrix (context.prepared.matrix)
	{
		// What an earlier primitive left of its path (the current point of a text) goes.
		cairo_new_path (context.cr);
	}
	explicit operator bool () const { return usable; }
	// The device matrix the primitive draws under (when usable).
	const cairo_matrix_t& getMatrix () const { return matrix; }

private:
	bool usable;
	const cairo_matrix_t& matrix;
};

template <class Base>
bool CairoContext<Base>::prepare ()
{
	const double scale = this->getScaleFactor ();
	const CRect& clip = this->getAbsoluteClipRect ();
	const bool antialias = this->getDrawMode ().antiAliasing ();
	const auto device = this->getDeviceTransform ();
	if (prepared.active && prepared.scale == scale && prepared.clip == clip && prepared.antialias == antialias &&
		prepared.device == device)
		return prepared.usable;
	unprepare ();
	cairo_save (cr);
	cairo_identity_matrix (cr);
	const double x = clip.left * scale;
	const double y = clip.top * scale;
	const double w = clip.getWidth () * scale;
	const double h = clip.getHeight () * scale;
	// A clip holding the whole surface changes no pixel; without it cairo takes its faster paths.
	double x1 = 0., y1 = 0., x2 = 0., y2 = 0.;
	cairo_clip_extents (cr, &x1, &y1, &x2, &y2);
	if (!(x <= x1 && y <= y1 && x + w >= x2 && y + h >= y2))
	{
		cairo_rectangle (cr, x, y, w, h);
		cairo_clip (cr);
	}
	prepared.usable = deviceMatrix (prepared.matrix);
	if (prepared.usable)
		cairo_set_matrix (cr, &prepared.matrix);
	cairo_set_antialias (cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
	prepared.active = true;
	prepared.antialias = antialias;
	prepared.scale = scale;
	prepared.clip = clip;
	prepared.device = device;
	return prepared.usable;
}

template <class Base>
void CairoContext<Base>::unprepare ()
{
	if (!prepared.active)
		return;
	cairo_restore (cr);
	prepared.active = false;
}

template <class Base>
bool CairoContext<Base>::deviceMatrix (cairo_matrix_t& matrix) const
{
	// A singular or non-finite transform would put cairo into a permanent error state: such
	// primitives draw nothing instead.
	const auto device = this->getDeviceTransform ();
	const double det = device.determinant ();
	if (det == 0. || !std::isfinite (det) || !std::isfinite (device.dx) || !std::isfinite (device.dy))
		return false;
	matrix = toCairo (device);
	return true;
}

template <class Base>
CairoContext<Base>::~CairoContext ()
{
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
}

template <class Base>
void CairoContext<Base>::setSourceColor (const CColor& color) const
{
	cairo_set_source_rgba (cr, color.normRed (), color.normGreen (), color.normBlue (),
						   color.normAlpha () * this->getGlobalAlpha ());
}

template <class Base>
void CairoContext<Base>::applyLineStyle () const
{
	const auto& style = this->getLineStyle ();
	const double width = this->getLineWidth ();
	cairo_set_line_width (cr, width);
	static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
	static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
	cairo_set_line_cap (cr, caps[style.getLineCap ()]);
	cairo_set_line_join (cr, joins[style.getLineJoin ()]);
	// cairo refuses negative dashes and patterns without length, and would stop drawing: those
	// draw solid.
	std::vector<double> dashes;
	double total = 0.;
	bool valid = true;
	for (double d : style.getDashLengths ())
	{
		dashes.push_back (d * width);
		total += d * width;
		valid = valid && d >= 0. && std::isfinite (d);
	}
	if (!dashes.empty () && valid && total > 0.)
		cairo_set_dash (cr, dashes.data (), static_cast<int> (dashes.size ()), style.getDashPhase () * width);
	else
		cairo_set_dash (cr, nullptr, 0, 0.);
}

template <class Base>
bool CairoContext<Base>::snapping () const
{
	return this->getDrawMode ().integralMode () && this->getCurrentTransform ().isAxisAligned ();
}

template <class Base>
CPoint CairoContext<Base>::snapStroke (const CPoint& p) const
{
	const auto device = this->getDeviceTransform ();
	const double deviceWidth = this->getLineWidth () * std::sqrt (std::abs (device.determinant ()));
	const bool odd = static_cast<long> (std::lround (deviceWidth)) % 2 == 1;
	CPoint d = device.transformed (p);
	d = odd ? CPoint (std::floor (d.x) + 0.5, std::floor (d.y) + 0.5) : CPoint (std::round (d.x), std::round (d.y));
	return device.inverse ().transformed (d);
}

template <class Base>
void CairoContext<Base>::drawLine (const CPoint& start, const CPoint& end)
{
	Scope scope (*this);
	if (!scope)
		return;
	const CPoint a = snapping () ? snapStroke (start) : start;
	const CPoint b = snapping () ? snapStroke (end) : end;
	applyLineStyle ();
	setSourceColor (this->getFrameColor ());
	cairo_move_to (cr, a.x, a.y);
	cairo_line_to (cr, b.x, b.y);
	cairo_stroke (cr);
}

template <class Base>
void CairoContext<Base>::drawRect (const CRect& rect, CDrawStyle style)
{
	Scope scope (*this);
	if (!scope)
		return;
	const auto device = this->getDeviceTransform ();
	if (style != kDrawStroked)
	{
		CRect r = CRect (rect).normalize ();
		if (snapping ())
			r = device.inverse ().transformed (roundedRect (device.transformed (r)));
		cairo_rectangle (cr, r.left, r.top, r.getWidth (), r.getHeight ());
		setSourceColor (this->getFillColor ());
		cairo_fill (cr);
	}
	if (style != kDrawFilled)
	{
		CRect r = CRect (rect).normalize ();
		if (snapping ())
		{
			// The frame lies inside the rectangle, on whole device pixels.
			const double deviceWidth = this->getLineWidth () * std::sqrt (std::abs (device.determinant ()));
			CRect d = roundedRect (device.transformed (r));
			const double half = std::max (1., std::round (deviceWidth)) / 2.;
			d.inset (half, half);
			r = device.inverse ().transformed (d);
		}
		applyLineStyle ();
		cairo_rectangle (cr, r.left, r.top, r.getWidth (), r.getHeight ());
		setSourceColor (this->getFrameColor ());
		cairo_stroke (cr);
	}
}

template <class Base>
void CairoContext<Base>::drawPoint (const CPoint& point, const CColor& color)
{
	Scope scope (*this);
	if (!scope)
		return;
	const auto device = this->getDeviceTransform ();
	CPoint d = device.transformed (point);
	cairo_identity_matrix (cr);
	cairo_rectangle (cr, std::floor (d.x), std::floor (d.y), 1., 1.);
	setSourceColor (color);
	cairo_fill (cr);
	cairo_set_matrix (cr, &scope.getMatrix ());
}

template <class Base>
void CairoContext<Base>::clearRect (const CRect& rect)
{
	Scope scope (*this);
	if (!scope)
		return;
	const auto device = this->getDeviceTransform ();
	CRect r = roundedRect (device.transformed (CRect (rect).normalize ()));
	cairo_identity_matrix (cr);
	cairo_rectangle (cr, r.left, r.top, r.getWidth (), r.getHeight ());
	cairo_set_operator (cr, CAIRO_OPERATOR_CLEAR);
	cairo_fill (cr);
	cairo_set_operator (cr, CAIRO_OPERATOR_OVER);
	cairo_set_matrix (cr, &scope.getMatrix ());
}

template <class Base>
void CairoContext<Base>::drawBitmap (CBitmap& bitmap, const CRect& dest, const CPoint& offset, float alpha)
{
	auto* platformBitmap =
		dynamic_cast<CairoBitmap*> (bitmap.getBestPlatformBitmapForScaleFactor (this->getBitmapScaleFactor ()));
	if (!platformBitmap || dest.isEmpty ())
		return;
	Scope scope (*this);
	if (!scope)
		return;
	// The bitmap's own clip and source go with it.
	const SavedCairoState saved (cr);
	const double scale = platformBitmap->getScaleFactor ();
	const CPoint pixels = platformBitmap->getSize ();
	const CPoint points (pixels.x / scale, pixels.y / scale);
	// Nothing lands outside the bitmap's own extent, which starts offset before dest's corner.
	const CPoint origin (dest.left - offset.x, dest.top - offset.y);
	CRect r = CRect (dest).normalize ().bound (CRect (origin, points));
	if (r.isEmpty ())
		return;
	const auto device = this->getDeviceTransform ();
	if (snapping ())
		r = device.inverse ().transformed (roundedRect (device.transformed (r)));
	cairo_rectangle (cr, r.left, r.top, r.getWidth (), r.getHeight ());
	cairo_clip (cr);

	// Scaled down, the picture is resampled once into a rendition at the device's density and
	// copied from there after; on whole device pixels, as integral drawing wants, the copy is
	// exact.
	cairo_surface_t* source = platformBitmap->getSurface ();
	CPoint density (scale, scale);
	CPoint place = origin;
	cairo_filter_t filter = CAIRO_FILTER_GOOD;
	if (device.isAxisAligned () && device.m11 > 0. && device.m22 > 0. &&
		(device.m11 < scale * (1. - 1e-3) || device.m22 < scale * (1. - 1e-3)))
	{
		if (auto* rendition = platformBitmap->getScaledRendition (device.m11 / scale, device.m22 / scale))
		{
			source = rendition;
			density = {device.m11, device.m22};
			filter = CAIRO_FILTER_BILINEAR;
			if (snapping ())
			{
				const CPoint d = device.transformed (origin);
				place = device.inverse ().transformed (CPoint (std::round (d.x), std::round (d.y)));
			}
		}
	}
	cairo_pattern_t* pattern = cairo_pattern_create_for_surface (source);
	cairo_matrix_t matrix;
	cairo_matrix_init_scale (&matrix, density.x, density.y);
	cairo_matrix_translate (&matrix, -place.x, -place.y);
	cairo_pattern_set_matrix (pattern, &matrix);
	cairo_pattern_set_filter (pattern, filter);
	// Edge pixels repeat outward, so a scaled bitmap keeps full cover up to its extent.
	cairo_pattern_set_extend (pattern, CAIRO_EXTEND_PAD);
	cairo_set_source (cr, pattern);
	cairo_paint_with_alpha (cr, std::clamp (alpha, 0.f, 1.f) * this->getGlobalAlpha ());
	cairo_pattern_destroy (pattern);
}

template <class Base>
void CairoContext<Base>::addPath (const CGraphicsPath& path) const
{
	using Element = CGraphicsPath::Element;
	for (const auto& e : path.getElements ())
	{
		const CRect r = CRect (e.rect).normalize ();
		switch (e.type)
		{
			case Element::kBeginSubpath:
				cairo_move_to (cr, e.point.x, e.point.y);
				break;
			case Element::kLine:
				cairo_line_to (cr, e.point.x, e.point.y);
				break;
			case Element::kCloseSubpath:
				cairo_close_path (cr);
				break;
			case Element::kRect:
				cairo_rectangle (cr, r.left, r.top, r.getWidth (), r.getHeight ());
				break;
			case Element::kArc:
			case Element::kEllipse: {
				if (r.isEmpty ())
					break; // a degenerate ellipse has no outline and would break the matrix
				cairo_matrix_t saved;
				cairo_get_matrix (cr, &saved);
				const CPoint c = r.getCenter ();
				cairo_translate (cr, c.x, c.y);
				cairo_scale (cr, r.getWidth () / 2., r.getHeight () / 2.);
				if (e.type == Element::kEllipse)
				{
					cairo_new_sub_path (cr);
					cairo_arc (cr, 0., 0., 1., 0., 2. * std::numbers::pi);
					cairo_close_path (cr);
				}
				else if (e.clockwise)
					cairo_arc (cr, 0., 0., 1., radians (e.startAngle), radians (e.endAngle));
				else
					cairo_arc_negative (cr, 0., 0., 1., radians (e.startAngle), radians (e.endAngle));
				cairo_set_matrix (cr, &saved);
				break;
			}
			case Element::kRoundRect: {
				const double rad = e.radius;
				if (rad <= 0.)
				{
					cairo_rectangle (cr, r.left, r.top, r.getWidth (), r.getHeight ());
					break;
				}
				const double pi = std::numbers::pi;
				cairo_new_sub_path (cr);
				cairo_arc (cr, r.right - rad, r.top + rad, rad, -pi / 2., 0.);
				cairo_arc (cr, r.right - rad, r.bottom - rad, rad, 0., pi / 2.);
				cairo_arc (cr, r.left + rad, r.bottom - rad, rad, pi / 2., pi);
				cairo_arc (cr, r.left + rad, r.top + rad, rad, pi, 3. * pi / 2.);
				cairo_close_path (cr);
				break;
			}
		}
	}
}

template <class Base>
void CairoContext<Base>::drawGraphicsPath (CGraphicsPath& path, CDrawContext::PathDrawMode mode,
										   const CGraphicsTransform* transformation)
{
	Scope scope (*this);
	if (!scope)
		return;
	cairo_new_path (cr);
	{
		cairo_matrix_t saved;
		cairo_get_matrix (cr, &saved);
		if (transformation)
		{
			const auto m = toCairo (*transformation);
			cairo_transform (cr, &m);
		}
		addPath (path);
		// Strokes keep the context's line width whatever the path's own transform.
		cairo_set_matrix (cr, &saved);
	}
	if (mode == CDrawContext::kPathStroked)
	{
		applyLineStyle ();
		setSourceColor (this->getFrameColor ());
		cairo_stroke (cr);
	}
	else
	{
		cairo_set_fill_rule (cr, mode == CDrawContext::kPathFilledEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
																		  : CAIRO_FILL_RULE_WINDING);
		setSourceColor (this->getFillColor ());
		cairo_fill (cr);
		cairo_set_fill_rule (cr, CAIRO_FILL_RULE_WINDING);
	}
}

template <class Base>
void CairoContext<Base>::fillLinearGradient (CGraphicsPath& path, const CGradient& gradient, const CPoint& startPoint,
											 const CPoint& endPoint, bool evenOdd,
											 const CGraphicsTransform* transformation)
{
	Scope scope (*this);
	if (!scope)
		return;
	// The path's transform, the gradient and the fill rule go with it.
	const SavedCairoState saved (cr);
	cairo_new_path (cr);
	if (transformation)
	{
		const auto m = toCairo (*transformation);
		cairo_transform (cr, &m);
	}
	addPath (path);
	cairo_pattern_t* pattern = cairo_pattern_create_linear (startPoint.x, startPoint.y, endPoint.x, endPoint.y);
	for (const auto& [position, color] : gradient.getColorStops ())
		cairo_pattern_add_color_stop_rgba (pattern, position, color.normRed (), color.normGreen (), color.normBlue (),
										   color.normAlpha () * this->getGlobalAlpha ());
	cairo_set_source (cr, pattern);
	cairo_set_fill_rule (cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
	cairo_fill (cr);
	cairo_pattern_destroy (pattern);
}

template <class Base>
void CairoContext<Base>::drawString (std::string_view text, const CPoint& point, bool antialias)
{
	auto platformFont = this->getPlatformFont ();
	auto* font = dynamic_cast<CairoFont*> (platformFont.get ());
	if (!font || text.empty ())
		return;
	Scope scope (*this);
	if (!scope)
		return;
	// The source stays set after the text, so the next label in the same colour finds it set already.
	setSourceColor (this->getFontColor ());
	PangoLayout* layout = font->prepareLayout (cr, scope.getMatrix (), text, antialias);
	const double baseline = pango_layout_get_baseline (layout) / double (PANGO_SCALE);
	cairo_move_to (cr, point.x, point.y - baseline);
	pango_cairo_show_layout (cr, layout);
}

// Shapes the text in a drawing layout of the font under the matrix drawString (point) will use, so
// the drawing that follows finds it shaped.
template <class Base>
CCoord CairoContext<Base>::getDrawnStringWidth (std::string_view text, const IPlatformFont& font, bool antialias)
{
	const auto* cairoFont = dynamic_cast<const CairoFont*> (&font);
	cairo_matrix_t matrix;
	if (!cairoFont || !deviceMatrix (matrix))
		return font.getStringWidth (text, antialias);
	PangoLayout* layout = cairoFont->prepareLayout (cr, matrix, text, antialias);
	PangoRectangle logical;
	pango_layout_get_extents (layout, nullptr, &logical);
	return logical.width / double (PANGO_SCALE);
}

template <class Base>
void CairoContext<Base>::endDraw ()
{
	// The next drawing starts from cairo's own state.
	unprepare ();
	cairo_surface_flush (surface);
}

template class CairoContext<CDrawContext>;
template class CairoContext<COffscreenContext>;

// Offscreen ----------------------------------------------------------------

CairoOffscreenContext::CairoOffscreenContext (cairo_surface_t* surface, SharedPointer<CBitmap> bitmap,
											  const CPoint& size, double scaleFactor)
	: CairoContext<COffscreenContext> (surface, std::move (bitmap), CRect (CPoint (), size), scaleFactor)
{}

void CairoOffscreenContext::endDraw ()
{
	CairoContext<COffscreenContext>::endDraw ();
	if (auto* platformBitmap = dynamic_cast<CairoBitmap*> (getBitmap ()->getPlatformBitmap ()))
		platformBitmap->dropRenditions ();
}

SharedPointer<COffscreenContext> CairoOffscreenContext::create (const CPoint& size, double scaleFactor)
{
	auto platformBitmap = CairoBitmap::create (static_cast<int> (std::ceil (size.x * scaleFactor)),
											   static_cast<int> (std::ceil (size.y * scaleFactor)));
	if (!platformBitmap)
		return nullptr;
	platformBitmap->setScaleFactor (scaleFactor);
	cairo_surface_t* surface = platformBitmap->getSurface ();
	auto bitmap = makeOwned<CBitmap> (SharedPointer<IPlatformBitmap> (std::move (platformBitmap)));
	return owned<COffscreenContext> (new CairoOffscreenContext (surface, std::move (bitmap), size, scaleFactor));
}

SharedPointer<CDrawContext> createCairoDrawContext (cairo_surface_t* surface, const CRect& surfaceRect,
													double scaleFactor)
{
	if (!surface || cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS)
		return nullptr;
	return owned<CDrawContext> (new CairoDrawContext (surface, surfaceRect, scaleFactor));
}

} // namespace vgui
