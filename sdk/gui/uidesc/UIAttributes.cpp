/*
 * Keeps named attributes as text and converts them to and from booleans, numbers and points on
 * request. Typed setters format the value and hand it to setAttribute; typed getters look the text
 * up and parse it. A getter that finds no entry or cannot parse the text returns false and leaves
 * the caller's variable untouched, so a default can be set beforehand. The static converters hold
 * no state and can be used without an instance.
 */
#include "sdk/gui/uidesc/UIAttributes.h"

#include <charconv>
#include <cmath>

namespace vgui {

const std::string* UIAttributes::getAttributeValue (std::string_view name) const
{
	// The result points into the stored entry, so it dangles once that attribute is removed.
	auto it = values.find (name);
	return it == values.end () ? nullptr : &it->second;
}

void UIAttributes::setAttribute (std::string_view name, std::string value)
{
	values.insert_or_assign (std::string (name), std::move (value));
}

bool UIAttributes::removeAttribute (std::string_view name)
{
	auto it = values.find (name);
	if (it == values.end ())
		return false;
	values.erase (it);
	return true;
}

bool UIAttributes::getBooleanAttribute (std::string_view name, bool& value) const
{
	const auto* text = getAttributeValue (name);
	// The match is exact: "True" or "1" counts as a failure, not as false.
	if (!text || (*text != "true" && *text != "false"))
		return false;
	value = *text == "true";
	return true;
}

void UIAttributes::setBooleanAttribute (std::string_view name, bool value)
{
	setAttribute (name, value ? "true" : "false");
}

bool UIAttributes::getDoubleAttribute (std::string_view name, double& value) const
{
	const auto* text = getAttributeValue (name);
	auto number = text ? stringToDouble (*text) : std::nullopt;
	if (!number)
		return false;
	value = *number;
	return true;
}

void UIAttributes::setDoubleAttribute (std::string_view name, double value)
{
	setAttribute (name, doubleToString (value));
}

bool UIAttributes::getIntegerAttribute (std::string_view name, int32_t& value) const
{
	double number = 0.;
	// The text is read as a double, so "3.7" gives 3 because the cast drops the fraction. The
	// range test must come before the cast, as converting an out-of-range double is undefined.
	if (!getDoubleAttribute (name, number) || !(std::abs (number) < 2147483648.))
		return false;
	value = static_cast<int32_t> (number);
	return true;
}

void UIAttributes::setIntegerAttribute (std::string_view name, int32_t value)
{
	setAttribute (name, std::to_string (value));
}

bool UIAttributes::getPointAttribute (std::string_view name, CPoint& value) const
{
	const auto* text = getAttributeValue (name);
	auto point = text ? stringToPoint (*text) : std::nullopt;
	if (!point)
		return false;
	value = *point;
	return true;
}

void UIAttributes::setPointAttribute (std::string_view name, const CPoint& value)
{
	setAttribute (name, pointToString (value));
}

std::optional<double> UIAttributes::stringToDouble (std::string_view text)
{
	// Blanks go everywhere, not just at the ends, so "1 000" reads as 1000.
	std::string compact;
	for (char c : text)
		if (c != ' ' && c != '\t')
			compact += c;
	// Checked by hand first: the reader accepts less than from_chars does.
	bool digits = false;
	bool dot = false;
	bool exponent = false;
	for (size_t i = 0; i < compact.size (); ++i)
	{
		const char c = compact[i];
		if (c >= '0' && c <= '9')
			digits = true;
		else if ((c == '-' || c == '+') && (i == 0 || compact[i - 1] == 'e'))
			continue;
		else if (c == '.' && !dot && !exponent)
			dot = true;
		else if (c == 'e' && dot && digits && !exponent && i + 1 < compact.size ())
			exponent = true;
		else
			return std::nullopt;
	}
	if (!digits)
		return std::nullopt;
	const char* first = compact.data ();
	// from_chars rejects a leading plus. The loop has already refused a second sign, so "+-5"
	// cannot slip through here.
	if (*first == '+')
		++first;
	double value = 0.;
	auto [end, error] = std::from_chars (first, compact.data () + compact.size (), value);
	// Checking the end catches text that is only partly read, such as "1.5e+", where parsing stops
	// after 1.5.
	if (error != std::errc () || end != compact.data () + compact.size () || !std::isfinite (value))
		return std::nullopt;
	return value;
}

std::optional<int32_t> UIAttributes::stringToInteger (std::string_view text)
{
	std::string compact;
	for (char c : text)
	{
		if (c == ' ' || c == '\t')
			continue;
		if ((c < '0' || c > '9') && c != '+' && c != '-')
			return std::nullopt;
		compact += c;
	}
	const char* first = compact.data ();
	const char* last = compact.data () + compact.size ();
	// Without the look at the next character, skipping the plus would let "+-5" through as -5.
	if (first != last && *first == '+' && ++first != last && *first == '-')
		return std::nullopt;
	int32_t value = 0;
	auto [end, error] = std::from_chars (first, last, value);
	if (first == last || error != std::errc () || end != last)
		return std::nullopt;
	return value;
}

std::string UIAttributes::doubleToString (double value)
{
	char buffer[32];
	// Six significant digits are kept, so 1234.5678 becomes "1234.57".
	auto [end, error] = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6);
	return error == std::errc () ? std::string (buffer, end) : std::string ("0");
}

std::optional<CPoint> UIAttributes::stringToPoint (std::string_view text)
{
	const auto comma = text.find (',');
	if (comma == std::string_view::npos)
		return std::nullopt;
	auto x = stringToDouble (text.substr (0, comma));
	// Splitting at the first comma leaves "2,3" here for "1,2,3", which stringToDouble refuses.
	auto y = stringToDouble (text.substr (comma + 1));
	if (!x || !y)
		return std::nullopt;
	return CPoint (*x, *y);
}

std::string UIAttributes::pointToString (const CPoint& point)
{
	return doubleToString (point.x) + ", " + doubleToString (point.y);
}

} // namespace vgui
