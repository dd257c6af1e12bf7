/*
 * Checks a parsed description without building any view and returns the problems as text. The
 * Linter first walks every template, testing classes, attribute names and values against the
 * registered view creators and noting each resource name it meets. It then reports the resources
 * that neither the templates nor the calling code use. Both passes share the set of used names, so
 * the template pass has to come first.
 */
#include "sdk/gui/uidesc/UIDescriptionLint.h"

#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIViewFactory.h"

#include <set>

namespace vgui {
namespace {

class Linter
{
public:
	Linter (const UIDescription& description) : description (description) {}

	std::vector<std::string> problems;
	// One set serves all kinds of resource, so a name used as a colour also counts for a font of
	// that name.
	std::set<std::string, std::less<>> used;

	void checkTemplates ()
	{
		for (const auto& name : description.getTemplateNames ())
			checkNode (*description.getTemplate (name), {}, "templates/" + name);
	}

	void checkUnused (const std::vector<std::string>& namesUsedByCode)
	{
		used.insert (namesUsedByCode.begin (), namesUsedByCode.end ());
		const struct
		{
			const char* section;
			const char* what;
			// True where the section's entries are child nodes, false where they are plain
			// attributes of the section.
			bool children;
		} sections[] = {{"colors", "colour", false},
						{"control-tags", "control tag", false},
						{"fonts", "font", true},
						{"bitmaps", "bitmap", true}};
		for (const auto& s : sections)
		{
			const auto* node = description.getRoot () ? description.getRoot ()->getChild (s.section) : nullptr;
			if (!node)
				continue;
			std::vector<std::string> names;
			if (s.children)
				for (const auto& child : node->getChildren ())
					names.push_back (child->getName ());
			else
				for (const auto& [name, value] : node->getAttributes ().getMap ())
					names.push_back (name);
			for (const auto& name : names)
				if (!used.contains (name))
					problems.push_back (std::string (s.what) + " \"" + name + "\" is defined but never used");
		}
	}

private:
	bool inSection (const char* section, const std::string& name, bool children) const
	{
		const auto* node = description.getRoot () ? description.getRoot ()->getChild (section) : nullptr;
		if (!node)
			return false;
		return children ? node->getChild (name) != nullptr : node->getAttributes ().hasAttribute (name);
	}

	// The description's own table is tried first because only its entries need to be noted as
	// used. Standard names and direct values such as "#ff0000" are accepted without being
	// recorded.
	void checkValue (IViewCreator::AttrType type, const std::string& name, const std::string& value,
					 const std::string& path)
	{
		auto report = [&] (const char* what) {
			problems.push_back (std::string ("unknown ") + what + " \"" + value + "\" in \"" + name + "\" at " + path);
		};
		CColor color;
		switch (type)
		{
			case IViewCreator::kColorType:
				if (inSection ("colors", value, false))
					used.insert (value);
				else if (!description.getColor (value, color))
					report ("colour");
				break;
			case IViewCreator::kFontType:
				if (inSection ("fonts", value, true))
					used.insert (value);
				else if (!description.getFont (value))
					report ("font");
				break;
			case IViewCreator::kBitmapType:
				// Does not ask getBitmap, which would run the bitmap creator and gives null when
				// none is set.
				if (inSection ("bitmaps", value, true))
					used.insert (value);
				else
					report ("bitmap");
				break;
			case IViewCreator::kTagType:
				if (inSection ("control-tags", value, false))
					used.insert (value);
				else if (!UIAttributes::stringToDouble (value))
					report ("control tag");
				break;
			// Values of the other types are not checked.
			default:
				break;
		}
	}

	void checkNode (const UINode& node, const std::string& className, const std::string& path)
	{
		const auto& attributes = node.getAttributes ();
		const auto* classValue = attributes.getAttributeValue ("class");
		const std::string viewClass = classValue ? *classValue : className;
		const auto* creator = UIViewFactory::getViewCreator (viewClass);
		// A reference is only checked for existence. checkTemplates visits the template itself, so
		// templates that refer to each other cannot make this recursion endless.
		if (const auto* templateName = attributes.getAttributeValue ("template"))
		{
			if (!description.getTemplate (*templateName))
				problems.push_back ("unknown template \"" + *templateName + "\" at " + path);
			return;
		}
		if (!creator)
		{
			problems.push_back ("unknown class \"" + viewClass + "\" at " + path);
			// Nothing below an unknown class is visited, so resources used only there are also
			// reported as unused.
			return;
		}
		for (const auto& [name, value] : attributes.getMap ())
		{
			// The first three are read by UIDescription::build itself, so they are valid on any
			// class.
			if (name == "class" || name == "sub-controller" || name == "custom-view-name" || name == "uidesc-label")
				continue;
			IViewCreator::AttrType type = IViewCreator::kUnknownType;
			bool known = false;
			// Climbs from the class through its base classes until one lists the attribute, so the
			// nearest class decides the type.
			for (const auto* c = creator; c && !known;)
			{
				IViewCreator::StringList names;
				c->getAttributeNames (names);
				for (const auto& n : names)
					if (n == name)
					{
						known = true;
						type = c->getAttributeType (name);
					}
				const char* base = c->getBaseViewName ();
				c = base ? UIViewFactory::getViewCreator (base) : nullptr;
			}
			if (!known)
				problems.push_back ("unknown attribute \"" + name + "\" of " + viewClass + " at " + path);
			else
				checkValue (type, name, value, path);
		}
		for (const auto& child : node.getChildren ())
			checkNode (*child, child->getName (), path + "/" + child->getName ());
	}

	const UIDescription& description;
};

} // namespace

std::vector<std::string> lintUIDescription (const UIDescription& description,
											const std::vector<std::string>& namesUsedByCode)
{
	Linter linter (description);
	// An unparsed description gives just this one message.
	if (!description.isParsed ())
		return {"the description is not parsed: " + description.getParseError ()};
	linter.checkTemplates ();
	linter.checkUnused (namesUsedByCode);
	return linter.problems;
}

} // namespace vgui
