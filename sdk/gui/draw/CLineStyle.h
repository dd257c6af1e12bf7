/*
 * Holds stroke settings as a plain value that can be copied and compared, and defines two
 * ready-made styles, a solid line and an even dash.
 */
#pragma once

#include <vector>

namespace vgui {

// How lines are stroked: caps, joins and an optional dash pattern in multiples of the line width.
class CLineStyle
{
public:
	enum LineCap
	{
		kLineCapButt = 0,
		kLineCapRound,
		kLineCapSquare
	};
	enum LineJoin
	{
		kLineJoinMiter = 0,
		kLineJoinRound,
		kLineJoinBevel
	};
	using CoordVector = std::vector<double>;

	CLineStyle (LineCap cap = kLineCapButt, LineJoin join = kLineJoinMiter, double dashPhase = 0.,
				CoordVector dashLengths = {})
		: cap (cap), join (join), dashPhase (dashPhase), dashLengths (std::move (dashLengths))
	{}

	LineCap getLineCap () const { return cap; }
	LineJoin getLineJoin () const { return join; }
	double getDashPhase () const { return dashPhase; }
	const CoordVector& getDashLengths () const { return dashLengths; }
	// An empty pattern is what makes a line solid; the phase plays no part in this test, and
	// lengths are stored as given, without a check.
	bool isDashed () const { return !dashLengths.empty (); }

	void setLineCap (LineCap c) { cap = c; }
	void setLineJoin (LineJoin j) { join = j; }
	void setDashPhase (double p) { dashPhase = p; }
	void setDashLengths (CoordVector lengths) { dashLengths = std::move (lengths); }

	// Compares all four fields, the doubles exactly, so patterns that differ only by rounding are
	// unequal.
	bool operator== (const CLineStyle&) const = default;

private:
	LineCap cap;
	LineJoin join;
	double dashPhase;
	CoordVector dashLengths;
};

inline const CLineStyle kLineSolid {};
// One line width on, one off.
inline const CLineStyle kLineOnOffDash {CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0., {1., 1.}};

} // namespace vgui
