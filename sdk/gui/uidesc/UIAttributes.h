#pragma once

#include "sdk/gui/base/CPoint.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vgui {

// The string attributes of a description node, by name. Numbers are written as C-locale %g with
// six digits; read back, blanks are ignored, at most one "." is allowed and a lower-case "e" only
// after it. Booleans are exactly "true" and "false"; points are "x, y".
class UIAttributes
{
public:
	using Map = std::map<std::string, std::string, std::less<>>;

	bool hasAttribute (std::string_view name) const { return values.find (name) != values.end (); }
	const std::string* getAttributeValue (std::string_view name) const;
	void setAttribute (std::string_view name, std::string value);
	bool removeAttribute (std::string_view name);
	size_t size () const { return values.size (); }
	const Map& getMap () const { return values; }

	bool getBooleanAttribute (std::string_view name, bool& value) const;
	void setBooleanAttribute (std::string_view name, bool value);
	bool getDoubleAttribute (std::string_view name, double& value) const;
	void setDoubleAttribute (std::string_view name, double value);
	bool getIntegerAttribute (std::string_view name, int32_t& value) const;
	void setIntegerAttribute (std::string_view name, int32_t value);
	bool getPointAttribute (std::string_view name, CPoint& value) const;
	void setPointAttribute (std::string_view name, const CPoint& value);

	// The number rules, on their own.
	static std::optional<double> stringToDouble (std::string_view text);
	static std::string doubleToString (double value);
	// A 32-bit decimal: blanks are ignored and every other character is a digit, "+" or "-".
	static std::optional<int32_t> stringToInteger (std::string_view text);
	static std::string integerToString (int32_t value) { return std::to_string (value); }
	static std::optional<CPoint> stringToPoint (std::string_view text);
	static std::string pointToString (const CPoint& point);

	bool operator== (const UIAttributes&) const = default;

private:
	Map values;
};

} // namespace vgui
