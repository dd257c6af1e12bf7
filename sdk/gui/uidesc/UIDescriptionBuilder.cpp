/*
 * Collects resources and view trees in memory and writes them as indented JSON in the layout that
 * UIDescription reads. The chained calls only append to lists or set attributes, turning numbers,
 * points and colours into text on the spot. write then walks the lists, escaping each string
 * through quoted and descending into templates with writeNode. It changes no state, so it can be
 * called again after more entries are added.
 */
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include "sdk/gui/uidesc/UIAttributes.h"

#include <cstdio>

namespace vgui {
namespace {

std::string quoted (const std::string& text)
{
	std::string out = "\"";
	// Unsigned, so that the bytes of UTF-8 text, 0x80 and up, do not turn negative and fall into
	// the control character branch. They pass through unchanged.
	for (unsigned char c : text)
	{
		switch (c)
		{
			case '"':
				out += "\\\"";
				break;
			case '\\':
				out += "\\\\";
				break;
			case '\n':
				out += "\\n";
				break;
			case '\t':
				out += "\\t";
				break;
			default:
				if (c < 0x20)
				{
					char buffer[8];
					std::snprintf (buffer, sizeof (buffer), "\\u%04x", c);
					out += buffer;
				}
				else
					out += static_cast<char> (c);
		}
	}
	return out + "\"";
}

std::string indent (int depth)
{
	return std::string (static_cast<size_t> (depth) * 2, ' ');
}

// {"a": "1", "b": "2"} on one line.
std::string flatObject (const std::vector<std::pair<std::string, std::string>>& values)
{
	std::string out = "{";
	for (size_t i = 0; i < values.size (); ++i)
		out += (i ? ", " : "") + quoted (values[i].first) + ": " + quoted (values[i].second);
	return out + "}";
}

// The caller has already written the key and indentation, and adds what follows the closing brace.
// Only a template's root gets a "class" entry; a child's class is its key, so two children of one
// class give the same key twice, in order.
void writeNode (std::string& out, const UIViewNode& node, int depth, bool withClass)
{
	auto attributes = node.getAttributes ();
	if (withClass)
		attributes.insert (attributes.begin (), {"class", node.getClassName ()});
	out += "{\n" + indent (depth + 1) + "\"attributes\": " + flatObject (attributes);
	if (!node.getChildren ().empty ())
	{
		out += ",\n" + indent (depth + 1) + "\"children\": {\n";
		const auto& children = node.getChildren ();
		for (size_t i = 0; i < children.size (); ++i)
		{
			out += indent (depth + 2) + quoted (children[i].getClassName ()) + ": ";
			// Two levels deeper, because the "children" object lies between. A template at depth 3
			// has its attributes at 8 spaces and its children's keys at 10.
			writeNode (out, children[i], depth + 2, false);
			out += i + 1 < children.size () ? ",\n" : "\n";
		}
		out += indent (depth + 1) + "}";
	}
	out += "\n" + indent (depth) + "}";
}

} // namespace

// Setting a name again replaces the text but keeps its first position, so the output order does
// not change.
UIViewNode& UIViewNode::attr (const std::string& name, const std::string& value)
{
	for (auto& [existing, text] : attributes)
		if (existing == name)
		{
			text = value;
			return *this;
		}
	attributes.emplace_back (name, value);
	return *this;
}

// Six significant digits are kept, so 1234567 is written as 1.23457e+06.
UIViewNode& UIViewNode::attr (const std::string& name, double value)
{
	return attr (name, UIAttributes::doubleToString (value));
}

UIViewNode& UIViewNode::attr (const std::string& name, bool value)
{
	return attr (name, std::string (value ? "true" : "false"));
}

UIViewNode& UIViewNode::at (CCoord x, CCoord y)
{
	return attr ("origin", UIAttributes::pointToString ({x, y}));
}

UIViewNode& UIViewNode::size (CCoord width, CCoord height)
{
	return attr ("size", UIAttributes::pointToString ({width, height}));
}

UIViewNode& UIViewNode::add (UIViewNode child)
{
	children.push_back (std::move (child));
	return *this;
}

// Like the other resource calls, this appends without looking for an earlier entry of that name,
// so a repeated name is written twice.
UIDescriptionBuilder& UIDescriptionBuilder::color (const std::string& name, const CColor& value)
{
	colors.emplace_back (name, toColorString (value));
	return *this;
}

UIDescriptionBuilder& UIDescriptionBuilder::font (const std::string& name, const std::string& family, double size,
												  bool bold, bool italic)
{
	Pairs values {{"font-name", family}, {"size", UIAttributes::doubleToString (size)}};
	// The flags are written only when set; UIDescription::getFont takes a missing one as off.
	if (bold)
		values.emplace_back ("bold", "true");
	if (italic)
		values.emplace_back ("italic", "true");
	fonts.push_back ({name, std::move (values)});
	return *this;
}

UIDescriptionBuilder& UIDescriptionBuilder::bitmap (const std::string& name, const std::string& path)
{
	bitmaps.push_back ({name, {{"path", path}}});
	return *this;
}

UIDescriptionBuilder& UIDescriptionBuilder::bitmap (const std::string& name, const std::string& path,
													const CNinePartTiledDescription& offsets)
{
	// The order left, top, right, bottom is the one UIDescription reads back by position: insets
	// of 4, 5, 6 and 7 become "4, 5, 6, 7".
	const std::string insets =
		UIAttributes::doubleToString (offsets.left) + ", " + UIAttributes::doubleToString (offsets.top) + ", " +
		UIAttributes::doubleToString (offsets.right) + ", " + UIAttributes::doubleToString (offsets.bottom);
	bitmaps.push_back ({name, {{"path", path}, {"nineparttiled-offsets", insets}}});
	return *this;
}

UIDescriptionBuilder& UIDescriptionBuilder::tag (const std::string& name, int32_t value)
{
	// Written as a plain integer and not through doubleToString, which would round a tag of more
	// than six digits.
	tags.emplace_back (name, std::to_string (value));
	return *this;
}

UIDescriptionBuilder& UIDescriptionBuilder::custom (const std::string& name, Pairs values)
{
	customs.push_back ({name, std::move (values)});
	return *this;
}

UIDescriptionBuilder& UIDescriptionBuilder::tpl (const std::string& name, UIViewNode root)
{
	templates.emplace_back (name, std::move (root));
	return *this;
}

std::string UIDescriptionBuilder::write () const
{
	// "version" always comes first, so every section after it can begin with a comma.
	std::string out = "{\n  \"vstgui-ui-description\": {\n    \"version\": \"1\"";
	auto namedSection = [&] (const char* section, const std::vector<Named>& entries) {
		out += ",\n    " + quoted (section) + ": {";
		for (size_t i = 0; i < entries.size (); ++i)
			out += std::string (i ? "," : "") + "\n      " + quoted (entries[i].name) + ": " +
				   flatObject (entries[i].values);
		// An empty section is still written, as {} on one line.
		out += entries.empty () ? "}" : "\n    }";
	};
	auto flatSection = [&] (const char* section, const Pairs& entries) {
		out += ",\n    " + quoted (section) + ": {";
		for (size_t i = 0; i < entries.size (); ++i)
			out +=
				std::string (i ? "," : "") + "\n      " + quoted (entries[i].first) + ": " + quoted (entries[i].second);
		out += entries.empty () ? "}" : "\n    }";
	};
	namedSection ("bitmaps", bitmaps);
	namedSection ("fonts", fonts);
	flatSection ("colors", colors);
	flatSection ("control-tags", tags);
	namedSection ("custom", customs);
	out += ",\n    \"templates\": {";
	for (size_t i = 0; i < templates.size (); ++i)
	{
		out += std::string (i ? "," : "") + "\n      " + quoted (templates[i].first) + ": ";
		// Depth 3 matches the six spaces written before the template's name, so its closing brace
		// lines up with the key.
		writeNode (out, templates[i].second, 3, true);
	}
	out += templates.empty () ? "}" : "\n    }";
	return out + "\n  }\n}\n";
}

} // namespace vgui
