#include "sdk/gui/uidesc/UIDescription.h"

#include "sdk/gui/uidesc/UIDescriptionReader.h"

#include <array>
#include <utility>

namespace vgui {
namespace {

constexpr std::string_view kRootName = "vstgui-ui-description";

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

} // namespace

bool UIDescription::parse (std::string_view json)
{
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
	root = shared (top);
	return true;
}

const UINode* UIDescription::section (std::string_view name) const
{
	return root ? root->getChild (name) : nullptr;
}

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

CFontDesc* UIDescription::getFont (std::string_view name)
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

void UIDescription::setBitmapCreator (BitmapCreator creator)
{
	bitmapCreator = std::move (creator);
	bitmaps.clear ();
}

CBitmap* UIDescription::getBitmap (std::string_view name)
{
	if (auto it = bitmaps.find (name); it != bitmaps.end ())
		return it->second;
	const auto* table = section ("bitmaps");
	const auto* node = table ? table->getChild (name) : nullptr;
	if (!node || !bitmapCreator)
		return nullptr;
	auto bitmap = bitmapCreator (std::string (name), node->getAttributes ());
	if (!bitmap)
		return nullptr;
	bitmaps.emplace (std::string (name), bitmap);
	return bitmap;
}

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

} // namespace vgui
