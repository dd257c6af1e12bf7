/*
 * Builds the table of creators that turn description attributes into views and read them back as
 * text. standardViewCreators makes one creator per view name; each holds its own attributes as
 * pairs of set and get functions and names the base whose creator applies next, so a CKnob also
 * takes the attributes of CKnobBase, CControl and CView. The builder functions wrap typed setters
 * and getters with text conversion. Attributes are applied in table order, not in the order of the
 * description, so one that others depend on has to stand before them.
 */
#include "sdk/gui/uidesc/StandardViewCreators.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/controls/CMultiLineTextLabel.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/controls/CRockerSwitch.h"
#include "sdk/gui/controls/CSlider.h"
#include "sdk/gui/controls/CSwitch.h"
#include "sdk/gui/controls/CTextButton.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIViewSwitchContainer.h"
#include "sdk/gui/views/CScrollView.h"
#include "sdk/gui/views/CViewContainer.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace vgui {
namespace {

using Description = const UIDescription*;

// Value readers and writers shared by the creators' attribute tables.
std::optional<double> toDouble (const std::string& text)
{
	return UIAttributes::stringToDouble (text);
}

// Only the exact lower-case words count; anything else, such as "1" or "True", yields no value,
// and the boolean attribute leaves the view as it was.
std::optional<bool> toBool (const std::string& text)
{
	if (text == "true")
		return true;
	if (text == "false")
		return false;
	return std::nullopt;
}

std::string fromBool (bool value)
{
	return value ? "true" : "false";
}

// Answers a colour in every case: with a description the text is looked up there, without one it
// is parsed as a colour string, and text that cannot be parsed becomes white. The color builder
// relies on this when it dereferences the result unchecked.
std::optional<CColor> toColor (const std::string& text, Description d)
{
	CColor color;
	if (d)
		d->getColor (text, color); // an unknown name is opaque white
	else if (auto parsed = parseColorString (text))
		color = *parsed;
	else
		color = kWhiteCColor;
	return color;
}

// A colour that has a name in the description is written by that name; otherwise, or without a
// description, it is written by value.
std::string fromColor (const CColor& color, Description d)
{
	auto name = d ? d->lookupColorName (color) : std::string ();
	return name.empty () ? toColorString (color) : name;
}

// One attribute of a class: how a text sets it and how it reads back.
template <typename ViewT>
struct Attribute
{
	std::string name;
	IViewCreator::AttrType type;
	// Answers false when the text could not be used; apply ignores the answer and goes on with the
	// next attribute.
	std::function<bool (ViewT&, const std::string&, Description)> set;
	// May be empty, in which case getAttributeValue treats the attribute as not readable.
	std::function<std::string (ViewT&, Description)> get;
};

// A creator described by its class, its base and a table of attributes.
template <typename ViewT>
class TableCreator : public IViewCreator
{
public:
	using Make = std::function<CView*()>;

	// name and base are kept as plain pointers, so they must outlive the creator; the string
	// literals passed below do.
	TableCreator (const char* name, const char* base, Make make, std::vector<Attribute<ViewT>> attributes)
		: name (name), base (base), make (std::move (make)), attributes (std::move (attributes))
	{}

	const char* getViewName () const override { return name; }
	const char* getBaseViewName () const override { return base; }
	// An empty make marks a class that is not built by itself, such as CControl or CKnobBase,
	// whose creator only lends its attributes to the classes that name it as their base.
	CView* create (const UIAttributes&, Description) const override { return make ? make () : nullptr; }
	// Sets each attribute of the table that values holds. The cast fails for null or for a view of
	// another class, and the false answer then ends the walk through the base classes.
	bool apply (CView* view, const UIAttributes& values, Description d) const override
	{
		auto* typed = dynamic_cast<ViewT*> (view);
		if (!typed)
			return false;
		for (const auto& a : attributes)
			if (const auto* text = values.getAttributeValue (a.name))
				a.set (*typed, *text, d);
		return true;
	}
	// Appends without clearing, so the names of a class and of its bases can be gathered in one
	// list.
	bool getAttributeNames (StringList& names) const override
	{
		for (const auto& a : attributes)
			names.push_back (a.name);
		return true;
	}
	// Knows only this class's own table: the CKnob creator answers kUnknownType for "min-value",
	// which belongs to CControl.
	AttrType getAttributeType (const std::string& attributeName) const override
	{
		for (const auto& a : attributes)
			if (a.name == attributeName)
				return a.type;
		return kUnknownType;
	}
	// Answers false and leaves value untouched when the view is of another class or the name is
	// not in this class's own table.
	bool getAttributeValue (CView* view, const std::string& attributeName, std::string& value,
							Description d) const override
	{
		auto* typed = dynamic_cast<ViewT*> (view);
		if (!typed)
			return false;
		for (const auto& a : attributes)
			if (a.name == attributeName && a.get)
			{
				value = a.get (*typed, d);
				return true;
			}
		return false;
	}

private:
	const char* name;
	const char* base;
	Make make;
	std::vector<Attribute<ViewT>> attributes;
};

// Attribute builders.
template <typename ViewT>
Attribute<ViewT> number (std::string name, std::function<void (ViewT&, double)> set, std::function<double (ViewT&)> get)
{
	// Text that is not a number leaves the view unchanged and makes set answer false. The lambdas
	// capture copies of the functions, since the parameters are gone by the time an attribute is
	// used.
	return {std::move (name), IViewCreator::kFloatType,
			[set] (ViewT& v, const std::string& text, Description) {
				auto value = toDouble (text);
				if (value)
					set (v, *value);
				return value.has_value ();
			},
			[get] (ViewT& v, Description) { return UIAttributes::doubleToString (get (v)); }};
}

// Converts through toBool and fromBool, so the text that get writes is text that set accepts.
template <typename ViewT>
Attribute<ViewT> boolean (std::string name, std::function<void (ViewT&, bool)> set, std::function<bool (ViewT&)> get)
{
	return {std::move (name), IViewCreator::kBooleanType,
			[set] (ViewT& v, const std::string& text, Description) {
				auto value = toBool (text);
				if (value)
					set (v, *value);
				return value.has_value ();
			},
			[get] (ViewT& v, Description) { return fromBool (get (v)); }};
}

// The set function answers true for any text, since toColor falls back to a colour where a name or
// value cannot be resolved.
template <typename ViewT>
Attribute<ViewT> color (std::string name, std::function<void (ViewT&, const CColor&)> set,
						std::function<CColor (ViewT&)> get)
{
	return {std::move (name), IViewCreator::kColorType,
			[set] (ViewT& v, const std::string& text, Description d) {
				set (v, *toColor (text, d));
				return true;
			},
			[get] (ViewT& v, Description d) { return fromColor (get (v), d); }};
}

template <typename ViewT>
Attribute<ViewT> bitmap (std::string name, std::function<void (ViewT&, CBitmap*)> set,
						 std::function<CBitmap*(ViewT&)> get)
{
	return {std::move (name), IViewCreator::kBitmapType,
			[set] (ViewT& v, const std::string& text, Description d) {
				// An unknown name, or a missing description, still calls the setter with null, so
				// it takes away an image the view already had. The answer is false in that case.
				auto* b = d ? d->getBitmap (text) : nullptr;
				set (v, b);
				return b != nullptr;
			},
			[get] (ViewT& v, Description d) { return d ? d->lookupBitmapName (get (v)) : std::string (); }};
}

template <typename ViewT>
Attribute<ViewT> font (std::string name, std::function<void (ViewT&, CFontDesc*)> set,
					   std::function<CFontDesc*(ViewT&)> get)
{
	return {std::move (name), IViewCreator::kFontType,
			[set] (ViewT& v, const std::string& text, Description d) {
				auto* f = d ? d->getFont (text) : nullptr;
				// Unlike a bitmap, a font that cannot be found is not passed on, and the view
				// keeps the one it has.
				if (f)
					set (v, f);
				return f != nullptr;
			},
			[get] (ViewT& v, Description d) { return d ? d->lookupFontName (get (v)) : std::string (); }};
}

template <typename ViewT>
Attribute<ViewT> point (std::string name, std::function<void (ViewT&, const CPoint&)> set,
						std::function<CPoint (ViewT&)> get)
{
	return {std::move (name), IViewCreator::kPointType,
			[set] (ViewT& v, const std::string& text, Description) {
				// Text that cannot be read as a point leaves the view unchanged, so half a point
				// is not applied.
				auto p = UIAttributes::stringToPoint (text);
				if (p)
					set (v, *p);
				return p.has_value ();
			},
			[get] (ViewT& v, Description) { return UIAttributes::pointToString (get (v)); }};
}

// The text goes to the setter as it stands, empty text included, so set answers true in every
// case.
template <typename ViewT>
Attribute<ViewT> text (std::string name, std::function<void (ViewT&, const std::string&)> set,
					   std::function<std::string (ViewT&)> get)
{
	return {std::move (name), IViewCreator::kStringType,
			[set] (ViewT& v, const std::string& value, Description) {
				set (v, value);
				return true;
			},
			[get] (ViewT& v, Description) { return get (v); }};
}

// One of a list of names, standing for the enumerators 0, 1, 2 ... in that order.
template <typename ViewT, typename Enum>
Attribute<ViewT> choice (std::string name, std::vector<std::string> names, std::function<void (ViewT&, Enum)> set,
						 std::function<Enum (ViewT&)> get)
{
	return {std::move (name), IViewCreator::kListType,
			[names, set] (ViewT& v, const std::string& value, Description) {
				// The position in names becomes the enumerator: with left, center and right, the
				// text "right" is found at index 2 and cast to the enumerator of value 2. The list
				// must therefore follow the order of the enum. A word that is not listed changes
				// nothing.
				auto it = std::find (names.begin (), names.end (), value);
				if (it == names.end ())
					return false;
				set (v, static_cast<Enum> (it - names.begin ()));
				return true;
			},
			[names, get] (ViewT& v, Description) {
				// The cast to size_t turns a negative value into a huge index, so one check covers
				// both ends, and a value outside the list reads as empty text.
				const auto index = static_cast<size_t> (get (v));
				return index < names.size () ? names[index] : std::string ();
			}};
}

// A style bit of a parameter display as a boolean attribute.
Attribute<CParamDisplay> styleBit (std::string name, int32_t bit)
{
	// Changes one bit and keeps the others: with style 5 and bit 4, off gives 5 & ~4 = 1, and on
	// then gives 5 again. The style attributes can therefore be set one after another without
	// undoing each other.
	return boolean<CParamDisplay> (
		std::move (name),
		[bit] (CParamDisplay& v, bool on) { v.setStyle (on ? (v.getStyle () | bit) : (v.getStyle () & ~bit)); },
		[bit] (CParamDisplay& v) { return (v.getStyle () & bit) != 0; });
}

// The autosize flags as blank- or comma-separated words, written back in flag order.
constexpr std::pair<const char*, int32_t> kAutosizeWords[] = {
	{"left", kAutosizeLeft},     {"top", kAutosizeTop}, {"right", kAutosizeRight},
	{"bottom", kAutosizeBottom}, {"row", kAutosizeRow}, {"column", kAutosizeColumn},
};

// Accepts any run of blanks and commas between words, so "left, top" gives both flags or-ed
// together. Empty text gives kAutosizeNone, while a single unknown word makes the whole text
// invalid, and the view then keeps its flags.
std::optional<int32_t> parseAutosize (const std::string& text)
{
	int32_t flags = kAutosizeNone;
	size_t pos = 0;
	while (pos < text.size ())
	{
		const auto start = text.find_first_not_of (" ,", pos);
		// Only separators were left, as after a trailing comma.
		if (start == std::string::npos)
			break;
		// The last word has no separator after it: find_first_of answers npos, which min cuts down
		// to the length of the text.
		const auto end = std::min (text.find_first_of (" ,", start), text.size ());
		const auto word = text.substr (start, end - start);
		const auto* found = std::find_if (std::begin (kAutosizeWords), std::end (kAutosizeWords),
										  [&] (const auto& entry) { return word == entry.first; });
		if (found == std::end (kAutosizeWords))
			return std::nullopt;
		flags |= found->second;
		pos = end;
	}
	return flags;
}

// Follows the order of the table, so "top left" reads back as "left top". No flags give empty
// text, which parseAutosize turns into kAutosizeNone again.
std::string autosizeToString (int32_t flags)
{
	std::string text;
	for (const auto& [word, flag] : kAutosizeWords)
		if (flags & flag)
			text += (text.empty () ? "" : " ") + std::string (word);
	return text;
}

// The origin and size attributes move the view inside its parent; origin comes first.
std::vector<Attribute<CView>> viewAttributes ()
{
	// Both attributes change a copy of the current rect, so origin keeps the size and size keeps
	// the top left corner. For a new view at (0,0,0,0), an origin of (10,20) gives (10,20,10,20),
	// and a size of (100,50) then gives (10,20,110,70).
	return {
		point<CView> (
			"origin", [] (CView& v, const CPoint& p) { v.setViewSize (CRect (v.getViewSize ()).moveTo (p)); },
			[] (CView& v) { return v.getViewSize ().getTopLeft (); }),
		point<CView> (
			"size", [] (CView& v, const CPoint& s) { v.setViewSize (CRect (v.getViewSize ()).setSize (s)); },
			[] (CView& v) { return v.getViewSize ().getSize (); }),
		boolean<CView> (
			"transparent", [] (CView& v, bool on) { v.setTransparency (on); },
			[] (CView& v) { return v.getTransparency (); }),
		boolean<CView> (
			"mouse-enabled", [] (CView& v, bool on) { v.setMouseEnabled (on); },
			[] (CView& v) { return v.getMouseEnabled (); }),
		boolean<CView> (
			"wants-focus", [] (CView& v, bool on) { v.setWantsFocus (on); }, [] (CView& v) { return v.wantsFocus (); }),
		number<CView> (
			"opacity", [] (CView& v, double a) { v.setAlphaValue (static_cast<float> (a)); },
			[] (CView& v) { return v.getAlphaValue (); }),
		text<CView> (
			"tooltip", [] (CView& v, const std::string& t) { v.setTooltipText (t); },
			[] (CView& v) { return v.getTooltipText (); }),
		{"autosize", IViewCreator::kStringType,
		 [] (CView& v, const std::string& value, Description) {
			 // Written out in full because the text builder answers true for any value, while a
			 // misspelt autosize word has to be reported and must leave the flags alone.
			 auto flags = parseAutosize (value);
			 if (flags)
				 v.setAutosizeFlags (*flags);
			 return flags.has_value ();
		 },
		 [] (CView& v, Description) { return autosizeToString (v.getAutosizeFlags ()); }},
		bitmap<CView> (
			"bitmap", [] (CView& v, CBitmap* b) { v.setBackground (b); }, [] (CView& v) { return v.getBackground (); }),
		bitmap<CView> (
			"disabled-bitmap", [] (CView& v, CBitmap* b) { v.setDisabledBackground (b); },
			[] (CView& v) { return v.getDisabledBackground (); }),
	};
}

// The end of the chain: its base is null, so applying stops here, and the other creators in the
// list all lead to it through their base names.
class ViewCreator : public TableCreator<CView>
{
public:
	ViewCreator ()
		: TableCreator<CView> (
			  "CView", nullptr, [] { return new CView (CRect ()); }, viewAttributes ())
	{}
};

// A number stands for itself, cut to an integer; other text is a tag name looked up in the
// description. Without a description a name gives -1, which the control-tag attribute takes as
// unresolved.
int32_t resolveTag (const std::string& text, Description d)
{
	if (auto number = UIAttributes::stringToDouble (text))
		return static_cast<int32_t> (*number);
	return d ? d->resolveControlTag (text) : -1;
}

// Applied after the attributes of the more derived classes and before those of CView, for each
// creator that has CControl among its bases.
std::vector<Attribute<CControl>> controlAttributes ()
{
	return {
		{"control-tag", IViewCreator::kTagType,
		 [] (CControl& c, const std::string& value, Description d) {
			 // The text is used twice: first for the tag and then, as a control-tag name, to find
			 // a listener. When no listener is found, the control keeps the one it has.
			 c.setTag (resolveTag (value, d));
			 if (d)
				 if (auto* listener = d->getControlListenerFor (value))
					 c.setListener (listener);
			 // A tag of -1 has been stored by now; the answer only tells that the text did not
			 // resolve.
			 return c.getTag () != -1;
		 },
		 [] (CControl& c, Description d) {
			 // A tag that has no name in the description is written as its number, which
			 // resolveTag accepts as well.
			 auto name = d ? d->lookupControlTagName (c.getTag ()) : std::string ();
			 return name.empty () ? std::to_string (c.getTag ()) : name;
		 }},
		number<CControl> (
			"min-value", [] (CControl& c, double v) { c.setMin (static_cast<float> (v)); },
			[] (CControl& c) { return c.getMin (); }),
		number<CControl> (
			"max-value", [] (CControl& c, double v) { c.setMax (static_cast<float> (v)); },
			[] (CControl& c) { return c.getMax (); }),
		number<CControl> (
			"default-value", [] (CControl& c, double v) { c.setDefaultValue (static_cast<float> (v)); },
			[] (CControl& c) { return c.getDefaultValue (); }),
		number<CControl> (
			"wheel-inc-value", [] (CControl& c, double v) { c.setWheelInc (static_cast<float> (v)); },
			[] (CControl& c) { return c.getWheelInc (); }),
	};
}

// Also reached by scroll views and switch containers, whose creators name CViewContainer as their
// base.
std::vector<Attribute<CViewContainer>> containerAttributes ()
{
	return {color<CViewContainer> (
		"background-color", [] (CViewContainer& v, const CColor& c) { v.setBackgroundColor (c); },
		[] (CViewContainer& v) { return v.getBackgroundColor (); })};
}

// Shared by CKnob and CAnimKnob, whose creators both name CKnobBase as their base, so angles, zoom
// and inset mean the same attributes for drawn and for image knobs.
std::vector<Attribute<CKnobBase>> knobBaseAttributes ()
{
	return {
		number<CKnobBase> (
			"angle-start", [] (CKnobBase& k, double v) { k.setStartAngle (static_cast<float> (v)); },
			[] (CKnobBase& k) { return k.getStartAngle (); }),
		number<CKnobBase> (
			"angle-range", [] (CKnobBase& k, double v) { k.setRangeAngle (static_cast<float> (v)); },
			[] (CKnobBase& k) { return k.getRangeAngle (); }),
		number<CKnobBase> (
			"zoom-factor", [] (CKnobBase& k, double v) { k.setZoomFactor (static_cast<float> (v)); },
			[] (CKnobBase& k) { return k.getZoomFactor (); }),
		number<CKnobBase> (
			"value-inset", [] (CKnobBase& k, double v) { k.setInsetValue (v); },
			[] (CKnobBase& k) { return k.getInsetValue (); }),
	};
}

std::vector<Attribute<CKnob>> knobAttributes ()
{
	return {
		number<CKnob> (
			"corona-inset", [] (CKnob& k, double v) { k.setCoronaInset (v); },
			[] (CKnob& k) { return k.getCoronaInset (); }),
		number<CKnob> (
			"handle-line-width", [] (CKnob& k, double v) { k.setHandleLineWidth (v); },
			[] (CKnob& k) { return k.getHandleLineWidth (); }),
		color<CKnob> (
			"handle-color", [] (CKnob& k, const CColor& c) { k.setColorHandle (c); },
			[] (CKnob& k) { return k.getColorHandle (); }),
		color<CKnob> (
			"handle-shadow-color", [] (CKnob& k, const CColor& c) { k.setColorShadowHandle (c); },
			[] (CKnob& k) { return k.getColorShadowHandle (); }),
		color<CKnob> (
			"corona-color", [] (CKnob& k, const CColor& c) { k.setCoronaColor (c); },
			[] (CKnob& k) { return k.getCoronaColor (); }),
		bitmap<CKnob> (
			"handle-bitmap", [] (CKnob& k, CBitmap* b) { k.setHandleBitmap (b); },
			[] (CKnob& k) { return k.getHandleBitmap (); }),
		boolean<CKnob> (
			"corona-drawing",
			[] (CKnob& k, bool on) {
				// Corona drawing is one bit of the draw style, so the remaining bits must be
				// carried over from the current value.
				k.setDrawStyle (on ? (k.getDrawStyle () | CKnob::kCoronaDrawing)
								   : (k.getDrawStyle () & ~CKnob::kCoronaDrawing));
			},
			[] (CKnob& k) { return (k.getDrawStyle () & CKnob::kCoronaDrawing) != 0; }),
	};
}

// Height of one image wins over the number of images, and may be 0.
template <typename ViewT>
std::vector<Attribute<ViewT>> multiBitmapAttributes ()
{
	// A template because CAnimKnob, CSwitchBase and CRockerSwitch each need a table typed for
	// their own class. The number of images is cut to a whole number, so 31.9 gives 31.
	return {
		number<ViewT> (
			"height-of-one-image", [] (ViewT& v, double h) { v.setHeightOfOneImage (h); },
			[] (ViewT& v) { return v.getHeightOfOneImage (); }),
		number<ViewT> (
			"sub-pixmaps", [] (ViewT& v, double n) { v.setNumSubPixmaps (static_cast<int32_t> (n)); },
			[] (ViewT& v) { return v.getNumSubPixmaps (); }),
	};
}

std::vector<Attribute<CAnimKnob>> animKnobAttributes ()
{
	// Starts from the shared image attributes and adds its own at the end, so the image height and
	// count are applied before inverse-bitmap.
	auto attributes = multiBitmapAttributes<CAnimKnob> ();
	attributes.push_back (boolean<CAnimKnob> (
		"inverse-bitmap", [] (CAnimKnob& k, bool on) { k.setInverseBitmap (on); },
		[] (CAnimKnob& k) { return k.getInverseBitmap (); }));
	return attributes;
}

std::vector<Attribute<CSlider>> sliderAttributes ()
{
	return {
		{"orientation", IViewCreator::kListType,
		 [] (CSlider& s, const std::string& value, Description) {
			 // Checked first, so a misspelt orientation leaves the style alone instead of falling
			 // through to vertical.
			 if (value != "horizontal" && value != "vertical")
				 return false;
			 // The style is replaced as a whole, not bit by bit: horizontal also brings kLeft and
			 // vertical brings kBottom, and bits set earlier do not carry over.
			 const bool horizontal = value == "horizontal";
			 s.setStyle (horizontal ? CSlider::kHorizontal | CSlider::kLeft : CSlider::kVertical | CSlider::kBottom);
			 return true;
		 },
		 [] (CSlider& s, Description) { return std::string (s.isHorizontal () ? "horizontal" : "vertical"); }},
		bitmap<CSlider> (
			"handle-bitmap", [] (CSlider& s, CBitmap* b) { s.setHandle (b); },
			[] (CSlider& s) { return s.getHandle (); }),
		point<CSlider> (
			"handle-offset", [] (CSlider& s, const CPoint& p) { s.setOffsetHandle (p); },
			[] (CSlider& s) { return s.getOffsetHandle (); }),
		number<CSlider> (
			"zoom-factor", [] (CSlider& s, double v) { s.setZoomFactor (static_cast<float> (v)); },
			[] (CSlider& s) { return s.getZoomFactor (); }),
	};
}

// Serves COptionMenu and CTextLabel directly and CTextEdit and CMultiLineTextLabel through
// CTextLabel, so font, colours, frame and style bits are declared once for all of them.
std::vector<Attribute<CParamDisplay>> paramDisplayAttributes ()
{
	// value-precision loses its fraction before it reaches the display, so 2.7 becomes 2.
	return {
		font<CParamDisplay> (
			"font", [] (CParamDisplay& v, CFontDesc* f) { v.setFont (f); },
			[] (CParamDisplay& v) { return v.getFont (); }),
		color<CParamDisplay> (
			"font-color", [] (CParamDisplay& v, const CColor& c) { v.setFontColor (c); },
			[] (CParamDisplay& v) { return v.getFontColor (); }),
		color<CParamDisplay> (
			"back-color", [] (CParamDisplay& v, const CColor& c) { v.setBackColor (c); },
			[] (CParamDisplay& v) { return v.getBackColor (); }),
		color<CParamDisplay> (
			"frame-color", [] (CParamDisplay& v, const CColor& c) { v.setFrameColor (c); },
			[] (CParamDisplay& v) { return v.getFrameColor (); }),
		color<CParamDisplay> (
			"shadow-color", [] (CParamDisplay& v, const CColor& c) { v.setShadowColor (c); },
			[] (CParamDisplay& v) { return v.getShadowColor (); }),
		choice<CParamDisplay, CHoriTxtAlign> (
			"text-alignment", {"left", "center", "right"},
			[] (CParamDisplay& v, CHoriTxtAlign a) { v.setHoriAlign (a); },
			[] (CParamDisplay& v) { return v.getHoriAlign (); }),
		point<CParamDisplay> (
			"text-inset", [] (CParamDisplay& v, const CPoint& p) { v.setTextInset (p); },
			[] (CParamDisplay& v) { return v.getTextInset (); }),
		number<CParamDisplay> (
			"round-rect-radius", [] (CParamDisplay& v, double r) { v.setRoundRectRadius (r); },
			[] (CParamDisplay& v) { return v.getRoundRectRadius (); }),
		number<CParamDisplay> (
			"frame-width", [] (CParamDisplay& v, double w) { v.setFrameWidth (w); },
			[] (CParamDisplay& v) { return v.getFrameWidth (); }),
		number<CParamDisplay> (
			"value-precision", [] (CParamDisplay& v, double p) { v.setPrecision (static_cast<uint8_t> (p)); },
			[] (CParamDisplay& v) { return v.getPrecision (); }),
		styleBit ("style-shadow-text", kShadowText),
		styleBit ("style-3D-in", k3DIn),
		styleBit ("style-3D-out", k3DOut),
		styleBit ("style-no-text", kNoTextStyle),
		styleBit ("style-no-draw", kNoDrawStyle),
		styleBit ("style-round-rect", kRoundRectStyle),
		styleBit ("style-no-frame", kNoFrame),
	};
}

std::vector<Attribute<CTextLabel>> textLabelAttributes ()
{
	// The words none, head and tail must keep the order of TextTruncateMode, because choice casts
	// the position of the word to the enumerator.
	return {
		text<CTextLabel> (
			"title", [] (CTextLabel& v, const std::string& t) { v.setText (t); },
			[] (CTextLabel& v) { return v.getText (); }),
		choice<CTextLabel, TextTruncateMode> (
			"text-truncate-mode", {"none", "head", "tail"},
			[] (CTextLabel& v, TextTruncateMode m) { v.setTextTruncateMode (m); },
			[] (CTextLabel& v) { return v.getTextTruncateMode (); }),
	};
}

// The text and its font are not listed here: title comes from the CTextLabel creator and font from
// the CParamDisplay one. Both apply after this table, so the layout and auto-height are already
// set when the text arrives.
std::vector<Attribute<CMultiLineTextLabel>> multiLineTextLabelAttributes ()
{
	using Label = CMultiLineTextLabel;
	// clip, truncate and wrap stand for the LineLayout values 0, 1 and 2; a layout added to the
	// enum needs its word at the same position here.
	return {
		choice<Label, Label::LineLayout> (
			"line-layout", {"clip", "truncate", "wrap"}, [] (Label& v, Label::LineLayout l) { v.setLineLayout (l); },
			[] (Label& v) { return v.getLineLayout (); }),
		boolean<Label> (
			"auto-height", [] (Label& v, bool on) { v.setAutoHeight (on); },
			[] (Label& v) { return v.getAutoHeight (); }),
		boolean<Label> (
			"vertical-centered", [] (Label& v, bool on) { v.setVerticalCentered (on); },
			[] (Label& v) { return v.getVerticalCentered (); }),
	};
}

// The creator for CCheckBox names CControl as its base, not CParamDisplay, so title, font and font
// colour have to be declared here.
std::vector<Attribute<CCheckBox>> checkBoxAttributes ()
{
	return {
		text<CCheckBox> (
			"title", [] (CCheckBox& v, const std::string& t) { v.setTitle (t); },
			[] (CCheckBox& v) { return v.getTitle (); }),
		font<CCheckBox> (
			"font", [] (CCheckBox& v, CFontDesc* f) { v.setFont (f); }, [] (CCheckBox& v) { return v.getFont (); }),
		color<CCheckBox> (
			"font-color", [] (CCheckBox& v, const CColor& c) { v.setFontColor (c); },
			[] (CCheckBox& v) { return v.getFontColor (); }),
		color<CCheckBox> (
			"boxfill-color", [] (CCheckBox& v, const CColor& c) { v.setBoxFillColor (c); },
			[] (CCheckBox& v) { return v.getBoxFillColor (); }),
		color<CCheckBox> (
			"boxframe-color", [] (CCheckBox& v, const CColor& c) { v.setBoxFrameColor (c); },
			[] (CCheckBox& v) { return v.getBoxFrameColor (); }),
		color<CCheckBox> (
			"checkmark-color", [] (CCheckBox& v, const CColor& c) { v.setCheckMarkColor (c); },
			[] (CCheckBox& v) { return v.getCheckMarkColor (); }),
	};
}

std::vector<Attribute<CTextButton>> textButtonAttributes ()
{
	// kick-style picks one of two whole styles rather than a bit: off means kOnOffStyle, and get
	// compares for equality instead of masking.
	return {
		text<CTextButton> (
			"title", [] (CTextButton& v, const std::string& t) { v.setTitle (t); },
			[] (CTextButton& v) { return v.getTitle (); }),
		font<CTextButton> (
			"font", [] (CTextButton& v, CFontDesc* f) { v.setFont (f); }, [] (CTextButton& v) { return v.getFont (); }),
		boolean<CTextButton> (
			"kick-style",
			[] (CTextButton& v, bool on) { v.setStyle (on ? CTextButton::kKickStyle : CTextButton::kOnOffStyle); },
			[] (CTextButton& v) { return v.getStyle () == CTextButton::kKickStyle; }),
	};
}

// A style bit of an option menu as a boolean attribute.
Attribute<COptionMenu> menuStyleBit (std::string name, int32_t bit)
{
	// The same read, change and write as in styleBit, but typed for COptionMenu so that the entry
	// fits that class's table.
	return boolean<COptionMenu> (
		std::move (name),
		[bit] (COptionMenu& v, bool on) { v.setStyle (on ? (v.getStyle () | bit) : (v.getStyle () & ~bit)); },
		[bit] (COptionMenu& v) { return (v.getStyle () & bit) != 0; });
}

// The entries are independent: turning on the multiple check style does not turn on the check
// style here, so a description names each one it needs.
std::vector<Attribute<COptionMenu>> optionMenuAttributes ()
{
	return {
		menuStyleBit ("menu-popup-style", kPopupStyle),
		menuStyleBit ("menu-check-style", kCheckStyle),
		menuStyleBit ("menu-multiple-check-style", kMultipleCheckStyle),
	};
}

std::vector<Attribute<CTextEdit>> textEditAttributes ()
{
	return {
		boolean<CTextEdit> (
			"secure-style", [] (CTextEdit& v, bool on) { v.setSecureStyle (on); },
			[] (CTextEdit& v) { return v.getSecureStyle (); }),
		boolean<CTextEdit> (
			"style-doubleclick",
			[] (CTextEdit& v, bool on) {
				// Only the double-click bit changes, so style bits set through other attributes
				// stay as they are.
				v.setStyle (on ? (v.getStyle () | CTextEdit::kDoubleClickStyle)
							   : (v.getStyle () & ~CTextEdit::kDoubleClickStyle));
			},
			[] (CTextEdit& v) { return (v.getStyle () & CTextEdit::kDoubleClickStyle) != 0; }),
		text<CTextEdit> (
			"placeholder-title", [] (CTextEdit& v, const std::string& t) { v.setPlaceholderString (t); },
			[] (CTextEdit& v) { return v.getPlaceholderString (); }),
	};
}

// A style bit of a scroll view as a boolean attribute; "bordered" is the inverse of its bit.
Attribute<CScrollView> scrollStyleBit (std::string name, int32_t bit, bool inverse = false)
{
	return boolean<CScrollView> (
		std::move (name),
		[bit, inverse] (CScrollView& v, bool on) {
			// Comparing on with inverse flips the meaning for an inverse attribute: "bordered" on
			// gives true != true, so kDontDrawFrame is cleared, and off gives false != true, so it
			// is set. With inverse false, on simply sets the bit. The getter applies the same
			// flip, so the text reads back as it was written.
			v.setStyle (on != inverse ? (v.getStyle () | bit) : (v.getStyle () & ~bit));
		},
		[bit, inverse] (CScrollView& v) { return ((v.getStyle () & bit) != 0) != inverse; });
}

// A colour of both bars of a scroll view; read back from whichever bar exists.
Attribute<CScrollView> scrollbarColor (std::string name, void (CScrollbar::*set) (const CColor&),
									   const CColor& (CScrollbar::*get) () const)
{
	// The setter and getter come as member function pointers, so this one builder serves the
	// background, frame and scroller colours.
	return color<CScrollView> (
		std::move (name),
		[set] (CScrollView& v, const CColor& c) {
			// Either bar may be missing, so each is checked. Nothing is remembered here for a bar
			// that is made later, which is why the order of the table matters.
			for (auto* bar : {v.getHorizontalScrollbar (), v.getVerticalScrollbar ()})
				if (bar)
					(bar->*set) (c);
		},
		[get] (CScrollView& v) {
			// The vertical bar is asked first and the horizontal one only when there is no
			// vertical bar. With no bar at all the attribute reads as transparent.
			auto* bar = v.getVerticalScrollbar () ? v.getVerticalScrollbar () : v.getHorizontalScrollbar ();
			return bar ? (bar->*get) () : kTransparentCColor;
		});
}

// The style comes before the bar colours, so that the bars exist when their colours are set.
std::vector<Attribute<CScrollView>> scrollViewAttributes ()
{
	// container-size carries a size only, so the rect starts at the origin: 400 by 300 gives
	// (0,0,400,300).
	return {
		point<CScrollView> (
			"container-size", [] (CScrollView& v, const CPoint& s) { v.setContainerSize (CRect (0., 0., s.x, s.y)); },
			[] (CScrollView& v) { return v.getContainerSize ().getSize (); }),
		scrollStyleBit ("horizontal-scrollbar", kHorizontalScrollbar),
		scrollStyleBit ("vertical-scrollbar", kVerticalScrollbar),
		scrollStyleBit ("bordered", kDontDrawFrame, true),
		scrollStyleBit ("auto-drag-scrolling", kAutoDragScrolling),
		scrollStyleBit ("overlay-scrollbars", kOverlayScrollbars),
		scrollStyleBit ("follow-focus-view", kFollowFocusView),
		scrollStyleBit ("auto-hide-scrollbars", kAutoHideScrollbars),
		number<CScrollView> (
			"scrollbar-width", [] (CScrollView& v, double w) { v.setScrollbarWidth (w); },
			[] (CScrollView& v) { return v.getScrollbarWidth (); }),
		scrollbarColor ("scrollbar-background-color", &CScrollbar::setBackgroundColor, &CScrollbar::getBackgroundColor),
		scrollbarColor ("scrollbar-frame-color", &CScrollbar::setFrameColor, &CScrollbar::getFrameColor),
		scrollbarColor ("scrollbar-scroller-color", &CScrollbar::setScrollerColor, &CScrollbar::getScrollerColor),
	};
}

// Answers null when the container has no controller or one of another class, so each caller has to
// check before using it.
UIDescriptionViewSwitchController* switchControllerOf (UIViewSwitchContainer& v)
{
	return dynamic_cast<UIDescriptionViewSwitchController*> (v.getController ());
}

std::vector<Attribute<UIViewSwitchContainer>> viewSwitchAttributes ()
{
	// animation-time is cut to a whole number before it reaches the container, so 120.9 becomes
	// 120.
	return {
		text<UIViewSwitchContainer> (
			"template-names",
			[] (UIViewSwitchContainer& v, const std::string& names) {
				if (auto* c = switchControllerOf (v))
					c->setTemplateNames (names);
			},
			[] (UIViewSwitchContainer& v) {
				// Joins the names with commas and no blanks, so the templates a and b read back as
				// "a,b"; without a controller the text is empty.
				std::string names;
				if (auto* c = switchControllerOf (v))
					for (const auto& name : c->getTemplateNames ())
						names += (names.empty () ? "" : ",") + name;
				return names;
			}),
		{"template-switch-control", IViewCreator::kTagType,
		 [] (UIViewSwitchContainer& v, const std::string& value, Description d) {
			 // Takes a number or a control-tag name, as control-tag does, but answers only whether
			 // there was a controller to hold the tag; a name that resolves to -1 is passed on
			 // too.
			 auto* c = switchControllerOf (v);
			 if (c)
				 c->setSwitchControlTag (resolveTag (value, d));
			 return c != nullptr;
		 },
		 [] (UIViewSwitchContainer& v, Description d) {
			 auto* c = switchControllerOf (v);
			 // Without a controller the tag counts as -1 and is written as that number unless the
			 // description has a name for it.
			 const int32_t tag = c ? c->getSwitchControlTag () : -1;
			 auto name = d ? d->lookupControlTagName (tag) : std::string ();
			 return name.empty () ? std::to_string (tag) : name;
		 }},
		number<UIViewSwitchContainer> (
			"animation-time",
			[] (UIViewSwitchContainer& v, double ms) { v.setAnimationTime (static_cast<uint32_t> (ms)); },
			[] (UIViewSwitchContainer& v) { return v.getAnimationTime (); }),
	};
}

// The switch container comes with a controller that builds the description's templates.
class ViewSwitchCreator : public TableCreator<UIViewSwitchContainer>
{
public:
	// Passes no make function, because one takes no arguments and the controller needs the
	// description; create is overridden instead.
	ViewSwitchCreator ()
		: TableCreator<UIViewSwitchContainer> ("UIViewSwitchContainer", "CViewContainer", nullptr,
											   viewSwitchAttributes ())
	{}
	// The controller has to be in place before apply runs, because template-names and
	// template-switch-control are stored in it and not in the view. Without a description none is
	// set here.
	CView* create (const UIAttributes&, Description d) const override
	{
		auto* container = new UIViewSwitchContainer (CRect ());
		if (d)
			container->setController (new UIDescriptionViewSwitchController (container, d, d->getCurrentController ()));
		return container;
	}
};

// Makes a view with an empty rect; it gets its place and size when the CView table is applied at
// the end of the chain. COptionMenu and CScrollView are constructed with other arguments and use
// lambdas instead.
template <typename ViewT>
CView* makeAt ()
{
	return new ViewT (CRect ());
}

} // namespace

// Answers the same list on each call. The lambda runs once, on the first call, and C++ makes other
// threads wait until it is done.
const std::vector<const IViewCreator*>& standardViewCreators ()
{
	static const std::vector<const IViewCreator*> creators = [] {
		std::vector<const IViewCreator*> list;
		// Nothing here deletes the creators, so they last as long as the process and callers may
		// keep the pointers.
		auto add = [&] (auto* creator) { list.push_back (creator); };
		add (new ViewCreator);
		add (new TableCreator<CViewContainer> (
			"CViewContainer", "CView", [] { return new CViewContainer (CRect ()); }, containerAttributes ()));
		add (new TableCreator<CControl> ("CControl", "CView", nullptr, controlAttributes ()));
		add (new TableCreator<CKnobBase> ("CKnobBase", "CControl", nullptr, knobBaseAttributes ()));
		add (new TableCreator<CKnob> ("CKnob", "CKnobBase", makeAt<CKnob>, knobAttributes ()));
		add (new TableCreator<CAnimKnob> ("CAnimKnob", "CKnobBase", makeAt<CAnimKnob>, animKnobAttributes ()));
		// Starts out as a vertical slider; the orientation attribute then changes the style, so
		// one creator covers both directions.
		add (new TableCreator<CSlider> ("CSlider", "CControl", makeAt<CVerticalSlider>, sliderAttributes ()));
		// Both switches use a table typed for CSwitchBase, so the cast in apply accepts either
		// one; only the view name and the class that is made differ.
		add (new TableCreator<CSwitchBase> ("CVerticalSwitch", "CControl", makeAt<CVerticalSwitch>,
											multiBitmapAttributes<CSwitchBase> ()));
		add (new TableCreator<CSwitchBase> ("CHorizontalSwitch", "CControl", makeAt<CHorizontalSwitch>,
											multiBitmapAttributes<CSwitchBase> ()));
		add (new TableCreator<CRockerSwitch> ("CRockerSwitch", "CControl", makeAt<CRockerSwitch>,
											  multiBitmapAttributes<CRockerSwitch> ()));
		// The empty table adds no attributes, but the creator is still needed to make the class
		// and to lead on to CControl.
		add (new TableCreator<CKickButton> ("CKickButton", "CControl", makeAt<CKickButton>, {}));
		add (new TableCreator<COnOffButton> ("COnOffButton", "CControl", makeAt<COnOffButton>, {}));
		add (new TableCreator<CParamDisplay> ("CParamDisplay", "CControl", makeAt<CParamDisplay>,
											  paramDisplayAttributes ()));
		add (new TableCreator<COptionMenu> (
			"COptionMenu", "CParamDisplay", [] { return new COptionMenu; }, optionMenuAttributes ()));
		add (new TableCreator<CTextLabel> ("CTextLabel", "CParamDisplay", makeAt<CTextLabel>, textLabelAttributes ()));
		add (new TableCreator<CTextEdit> ("CTextEdit", "CTextLabel", makeAt<CTextEdit>, textEditAttributes ()));
		add (new TableCreator<CMultiLineTextLabel> ("CMultiLineTextLabel", "CTextLabel", makeAt<CMultiLineTextLabel>,
													multiLineTextLabelAttributes ()));
		add (new TableCreator<CCheckBox> ("CCheckBox", "CControl", makeAt<CCheckBox>, checkBoxAttributes ()));
		add (new TableCreator<CTextButton> ("CTextButton", "CControl", makeAt<CTextButton>, textButtonAttributes ()));
		// Starts with both bars, so a description that mentions neither gets both, and setting
		// "horizontal-scrollbar" or "vertical-scrollbar" to false clears that bit.
		add (new TableCreator<CScrollView> (
			"CScrollView", "CViewContainer",
			[] { return new CScrollView (CRect (), CRect (), kHorizontalScrollbar | kVerticalScrollbar); },
			scrollViewAttributes ()));
		add (new ViewSwitchCreator);
		return list;
	}();
	return creators;
}

} // namespace vgui
