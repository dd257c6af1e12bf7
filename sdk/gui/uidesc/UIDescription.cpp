/*
 * Answers name lookups on a parsed JSON description and builds view trees from its templates.
 * parse must succeed first; the lookups then read the sections of the kept tree on demand, and
 * fonts and bitmaps are made at first request and cached. createView hands a template's node to
 * build, which recurses through the children and makes each view before those below it.
 * currentController is shared state during a build: build switches it to a node's sub-controller
 * and puts it back on success and failure alike, so resolveControlTag and getControlListenerFor
 * answer for the controller in charge.
 */
#include "sdk/gui/uidesc/UIDescription.h"

#include "sdk/gui/uidesc/UIDescriptionReader.h"
#include "sdk/gui/uidesc/UIViewFactory.h"
#include "sdk/gui/views/CViewContainer.h"

#include <algorithm>

#include <array>
#include <optional>
#include <utility>

namespace vgui {
namespace {

constexpr std::string_view kRootName = "vstgui-ui-description";

// The four insets of "nineparttiled-offsets" ("left, top, right, bottom"); none unless all four
// are numbers.
std::optional<CNinePartTiledDescription> ninePartOffsetsOf (const UIAttributes& attributes)
{
	const auto* text = attributes.getAttributeValue ("nineparttiled-offsets");
	if (!text)
		return std::nullopt;
	double insets[4] = {};
	std::string_view rest = *text;
	for (int i = 0; i < 4; ++i)
	{
		const size_t comma = rest.find (',');
		// Each of the first three insets must be followed by a comma and the fourth must not. "4,
		// 5, 6, 7" passes, "4, 5, 6" stops at i = 2 for lack of a comma, and a fifth number stops
		// at i = 3.
		if ((comma == std::string_view::npos) != (i == 3))
			return std::nullopt;
		const auto value = UIAttributes::stringToDouble (rest.substr (0, comma));
		if (!value)
			return std::nullopt;
		insets[i] = *value;
		rest = comma == std::string_view::npos ? std::string_view () : rest.substr (comma + 1);
	}
	return CNinePartTiledDescription (insets[0], insets[1], insets[2], insets[3]);
}

const std::array<std::pair<std::string_view, CColor>, 10> kStandardColors = {{
	{"~ BlackCColor", kBlackCColor},
	{"~ WhiteCColor", kWhiteCColor},
	{"~ GreyCColor", kGreyCColor},
	{"~ RedCColor", kRedCColor},
	{"~ GreenCColor", kGreenCColor},
	{"~ BlueCColor", kBlueCColor},
	{"~ YellowCColor", kYellowCColor},
	{"~ CyanCColor", kCyanCColor},
	{"~ MagentaCColor", kMagentaCColor},
	{"~ TransparentCColor", kTransparentCColor},
}};

// Holds the addresses of the font references, so a font is read when it is looked up and not when
// this table is initialised.
const std::array<std::pair<std::string_view, const CFontRef*>, 8> kStandardFonts = {{
	{"~ SystemFont", &kSystemFont},
	{"~ NormalFontVeryBig", &kNormalFontVeryBig},
	{"~ NormalFontBig", &kNormalFontBig},
	{"~ NormalFont", &kNormalFont},
	{"~ NormalFontSmall", &kNormalFontSmall},
	{"~ NormalFontSmaller", &kNormalFontSmaller},
	{"~ NormalFontVerySmall", &kNormalFontVerySmall},
	{"~ SymbolFont", &kSymbolFont},
}};

// Deletes a view's sub-controller when the view goes.
class ControllerOwner : public ViewListenerAdapter
{
public:
	explicit ControllerOwner (IController* controller) : controller (controller) {}
	void viewWillDelete (CView* view) override
	{
		// The attribute goes before the controller is released, so the view no longer points to it
		// by then. The listener frees itself last, which is why it has to come from new, as in
		// giveController, and no member may be touched afterwards.
		view->unregisterViewListener (this);
		view->removeAttribute (kCViewControllerAttribute);
		controller->releasedByView ();
		delete this;
	}

private:
	IController* controller;
};

void giveController (CView& view, IController* controller)
{
	view.setAttribute (kCViewControllerAttribute, controller);
	view.registerViewListener (new ControllerOwner (controller));
}

} // namespace

bool UIDescription::parse (std::string_view json)
{
	// The text is read before anything is cleared, but the old contents go even when the new text
	// is malformed. Fonts, bitmaps and created attribute sets that callers hold by plain pointer
	// lose the reference or storage kept here.
	auto result = UIDescriptionReader::read (json);
	root = nullptr;
	fonts.clear ();
	bitmaps.clear ();
	createdCustomAttributes.clear ();
	parseError.clear ();
	if (!result.root)
	{
		parseError = std::move (result.error);
		return false;
	}
	auto* top = result.root->getChild (kRootName);
	if (!top)
	{
		parseError = "no \"vstgui-ui-description\" object";
		return false;
	}
	// Takes a reference of its own on the inner object, since the outer node that holds it goes
	// with result at the end of this call.
	root = shared (top);
	return true;
}

// With nothing parsed this gives null, so the lookups by name still work and fall back to the
// standard entries or their "unknown" answer.
const UINode* UIDescription::section (std::string_view name) const
{
	return root ? root->getChild (name) : nullptr;
}

// A table entry wins over a standard colour of the same name. An entry whose text is not a colour
// does not end the search; the standard names and then the name itself are still tried.
bool UIDescription::getColor (std::string_view name, CColor& color) const
{
	if (const auto* colors = section ("colors"))
		if (const auto* value = colors->getAttributes ().getAttributeValue (name))
			if (auto parsed = parseColorString (*value))
			{
				color = *parsed;
				return true;
			}
	for (const auto& [standard, value] : kStandardColors)
		if (standard == name)
		{
			color = value;
			return true;
		}
	if (auto parsed = parseColorString (name))
	{
		color = *parsed;
		return true;
	}
	color = kWhiteCColor;
	return false;
}

// The table is a sorted map, so of several names with an equal colour the alphabetically first is
// returned. Standard names come up only when no table entry matches.
std::string UIDescription::lookupColorName (const CColor& color) const
{
	if (const auto* colors = section ("colors"))
		for (const auto& [name, value] : colors->getAttributes ().getMap ())
			if (auto parsed = parseColorString (value); parsed && *parsed == color)
				return name;
	for (const auto& [standard, value] : kStandardColors)
		if (value == color)
			return std::string (standard);
	return {};
}

// Here the standard fonts come first, so a table entry cannot replace one. The cache keeps the
// reference, and callers get a plain pointer that they must retain to hold it beyond the next
// parse.
CFontDesc* UIDescription::getFont (std::string_view name) const
{
	for (const auto& [standard, font] : kStandardFonts)
		if (standard == name)
			return *font;
	if (auto it = fonts.find (name); it != fonts.end ())
		return it->second;
	const auto* table = section ("fonts");
	const auto* node = table ? table->getChild (name) : nullptr;
	if (!node)
		return nullptr;
	const auto& attributes = node->getAttributes ();
	const auto* family = attributes.getAttributeValue ("font-name");
	double size = 0.;
	// A family and a size above zero are required. The null answer is not cached, so the node is
	// read again on the next call.
	if (!family || !attributes.getDoubleAttribute ("size", size) || size <= 0.)
		return nullptr;
	int32_t style = kNormalFace;
	bool flag = false;
	if (attributes.getBooleanAttribute ("bold", flag) && flag)
		style |= kBoldFace;
	if (attributes.getBooleanAttribute ("italic", flag) && flag)
		style |= kItalicFace;
	auto font = makeOwned<CFontDesc> (*family, size, style);
	fonts.emplace (std::string (name), font);
	return font;
}

std::string UIDescription::lookupFontName (const CFontDesc* font) const
{
	if (!font)
		return {};
	for (const auto& [standard, standardFont] : kStandardFonts)
		if (*standardFont == font)
			return std::string (standard);
	// Only fonts that getFont has already made are here; they match by identity or by equal value.
	for (const auto& [name, made] : fonts)
		if (made.get () == font || *made == *font)
			return name;
	if (const auto* table = section ("fonts"))
		for (const auto& node : table->getChildren ())
		{
			const auto* family = node->getAttributes ().getAttributeValue ("font-name");
			double size = 0.;
			if (family && *family == font->getName () && node->getAttributes ().getDoubleAttribute ("size", size) &&
				size == font->getSize ())
				return node->getName ();
		}
	return {};
}

// Bitmaps of the previous creator are dropped, so every name is made afresh by the new one.
void UIDescription::setBitmapCreator (BitmapCreator creator)
{
	bitmapCreator = std::move (creator);
	bitmaps.clear ();
}

CBitmap* UIDescription::getBitmap (std::string_view name) const
{
	if (auto it = bitmaps.find (name); it != bitmaps.end ())
		return it->second;
	const auto* table = section ("bitmaps");
	const auto* node = table ? table->getChild (name) : nullptr;
	if (!node || !bitmapCreator)
		return nullptr;
	// A failed creation is not remembered, so the creator is asked again at the next request for
	// this name.
	SharedPointer<CBitmap> bitmap = bitmapCreator (std::string (name), node->getAttributes ());
	if (!bitmap)
		return nullptr;
	// Made from data rather than a file, it takes the entry's name.
	if (bitmap->getName ().empty ())
		bitmap->setName (std::string (name));
	// An entry with nine-part insets draws nine-part tiled, whatever the creator made.
	const auto offsets = ninePartOffsetsOf (node->getAttributes ());
	// A bitmap that is already nine-part tiled keeps its own insets, and one without a platform
	// bitmap is left as it is, as there is nothing to wrap.
	if (offsets && !dynamic_cast<CNinePartTiledBitmap*> (bitmap.get ()) && bitmap->getPlatformBitmap ())
	{
		auto tiled = makeOwned<CNinePartTiledBitmap> (shared (bitmap->getPlatformBitmap ()), *offsets);
		// Starts at 1 because the constructor has already been given the first resolution.
		for (size_t i = 1; i < bitmap->getNumResolutions (); ++i)
			tiled->addBitmap (shared (bitmap->getPlatformBitmapAt (i)));
		tiled->setName (bitmap->getName ());
		bitmap = tiled;
	}
	bitmaps.emplace (std::string (name), bitmap);
	return bitmap;
}

// Finds only bitmaps that getBitmap has made and cached, by identity. Null gives an empty name,
// since null is never cached.
std::string UIDescription::lookupBitmapName (const CBitmap* bitmap) const
{
	for (const auto& [name, made] : bitmaps)
		if (made.get () == bitmap)
			return name;
	return {};
}

int32_t UIDescription::getTagForName (std::string_view name) const
{
	const auto* tags = section ("control-tags");
	int32_t tag = -1;
	if (!tags || !tags->getAttributes ().getIntegerAttribute (name, tag))
		return -1;
	return tag;
}

std::string UIDescription::lookupControlTagName (int32_t tag) const
{
	if (const auto* tags = section ("control-tags"))
		for (const auto& [name, value] : tags->getAttributes ().getMap ())
			if (auto number = UIAttributes::stringToDouble (value); number && *number == tag)
				return name;
	return {};
}

// Sets made here live in a map of their own and are not added to the parsed tree; for a set from
// the description the pointer leads into the tree itself, so edits change it. The next parse ends
// the life of both.
UIAttributes* UIDescription::getCustomAttributes (std::string_view name, bool create)
{
	if (auto it = createdCustomAttributes.find (name); it != createdCustomAttributes.end ())
		return &it->second;
	if (const auto* custom = section ("custom"))
		if (auto* node = custom->getChild (name))
			return &node->getAttributes ();
	if (!create)
		return nullptr;
	return &createdCustomAttributes[std::string (name)];
}

const UINode* UIDescription::getTemplate (std::string_view name) const
{
	const auto* templates = section ("templates");
	return templates ? templates->getChild (name) : nullptr;
}

std::vector<std::string> UIDescription::getTemplateNames () const
{
	std::vector<std::string> names;
	if (const auto* templates = section ("templates"))
		for (const auto& node : templates->getChildren ())
			names.push_back (node->getName ());
	return names;
}

// The controller gets the table's tag as its starting value, -1 for an unknown name, and may
// answer with another. Outside a build there is no current controller and the table's tag stands.
int32_t UIDescription::resolveControlTag (std::string_view name) const
{
	const int32_t tag = getTagForName (name);
	return currentController ? currentController->getTagForName (name, tag) : tag;
}

IControlListener* UIDescription::getControlListenerFor (std::string_view name) const
{
	return currentController ? currentController->getControlListener (name) : nullptr;
}

CView* UIDescription::createView (std::string_view templateName, IController* controller) const
{
	createError.clear ();
	const auto* node = getTemplate (templateName);
	if (!node)
	{
		createError = "no template \"" + std::string (templateName) + "\"";
		return nullptr;
	}
	// Saved and restored rather than set to null, so a controller that calls createView during a
	// build gets its own place back afterwards. The stack starts with this template's name, so a
	// template that contains itself is caught at once.
	auto* previous = std::exchange (currentController, controller);
	std::vector<std::string> templateStack {std::string (templateName)};
	auto view = build (*node, {}, "templates/" + std::string (templateName), templateStack);
	currentController = previous;
	return view ? view.release () : nullptr;
}

SharedPointer<CView> UIDescription::build (const UINode& node, const std::string& className, const std::string& path,
										   std::vector<std::string>& templateStack) const
{
	// Works on a copy, so the fallback class is not written into the description. A child without
	// "class" takes its key as the class: the key "CViewContainer" builds a CViewContainer.
	UIAttributes attributes = node.getAttributes ();
	if (!attributes.hasAttribute ("class"))
		attributes.setAttribute ("class", className);
	const std::string viewClass = *attributes.getAttributeValue ("class");

	// The sub-controller comes first and is in charge of this node and everything below it.
	IController* subController = nullptr;
	auto* outerController = currentController;
	if (const auto* name = attributes.getAttributeValue ("sub-controller"); name && currentController)
	{
		subController = currentController->createSubController (*name, this);
		if (subController)
			currentController = subController;
	}
	// Keeps the first message, so the deepest node's error survives while its parents fail with an
	// empty one. The sub-controller is released here only as long as no view owns it.
	auto fail = [&] (std::string message) {
		if (createError.empty ())
			createError = std::move (message);
		if (subController)
			subController->releasedByView ();
		currentController = outerController;
		return SharedPointer<CView> ();
	};

	SharedPointer<CView> view;
	// A custom view bypasses the class check below, and its attributes are applied here because
	// the factory did not create it.
	if (attributes.hasAttribute ("custom-view-name") && currentController)
		if (auto* custom = currentController->createView (attributes, this))
		{
			view = owned (custom);
			UIViewFactory::applyAttributeValues (custom, viewClass, attributes, this);
		}
	if (!view)
	{
		if (!UIViewFactory::getViewCreator (viewClass))
			return fail ("unknown class \"" + viewClass + "\" at " + path);
		view = owned (UIViewFactory::createView (attributes, this));
		if (!view)
			return fail ("class \"" + viewClass + "\" refused the attributes at " + path);
	}
	// From here on the view's listener releases the sub-controller. Clearing the pointer next
	// keeps fail from releasing it a second time when a child cannot be built.
	if (subController)
		giveController (*view, subController);
	subController = nullptr; // the view owns it now

	// Children of a view that is not a container are not built.
	if (auto* container = view->asViewContainer ())
	{
		for (const auto& child : node.getChildren ())
		{
			const UINode* source = child.get ();
			std::string childPath = path + "/" + child->getName ();
			// A child may stand for a whole template.
			const auto* templateName = child->getAttributes ().getAttributeValue ("template");
			if (templateName)
			{
				// The stack holds only the templates being built around this child. With A holding
				// B and B holding A, it is [A, B] when A comes up again and the build fails; using
				// B twice side by side is fine, as it is popped in between.
				if (std::find (templateStack.begin (), templateStack.end (), *templateName) != templateStack.end ())
					return fail ("template cycle through \"" + *templateName + "\" at " + childPath);
				source = getTemplate (*templateName);
				if (!source)
					return fail ("no template \"" + *templateName + "\" at " + childPath);
				templateStack.push_back (*templateName);
			}
			// For a template reference the template's node is built instead of the child's, so the
			// child's other attributes are not read.
			auto childView = build (*source, child->getName (), childPath, templateStack);
			if (templateName)
				templateStack.pop_back ();
			if (!childView)
				return fail ({});
			container->addView (childView.release ());
		}
	}
	// Runs once the children are in place, with this node's sub-controller in charge if it has
	// one. A different view in the answer takes this one's place; null keeps it.
	if (currentController)
		if (auto* verified = currentController->verifyView (view, attributes, this);
			verified && verified != view.get ())
			view = owned (verified);
	currentController = outerController;
	return view;
}

} // namespace vgui
