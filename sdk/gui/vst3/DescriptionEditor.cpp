/*
 * Fills an editor frame from a named template of a UI description. The constructor reads the
 * template's size attribute, so the view has a rectangle before any view is built; open creates
 * the views, wraps them in a frame of their size and passes it to openFrame, which sets the
 * rectangle again from the zoomed frame.
 */
#include "sdk/gui/vst3/DescriptionEditor.h"

#include <cstdio>
#include <cstdlib>

namespace vgui {

std::optional<CPoint> DescriptionEditor::parseSizeString (const std::string& text)
{
	auto comma = text.find (',');
	if (text.empty () || comma == std::string::npos)
		return std::nullopt;
	auto width = std::strtol (text.c_str (), nullptr, 10);
	// strtol skips leading blanks and stops at the first non-digit: "400, 300" gives 400 and 300.
	auto height = std::strtol (text.c_str () + comma + 1, nullptr, 10);
	return CPoint (static_cast<double> (width), static_cast<double> (height));
}

DescriptionEditor::DescriptionEditor (void* controller, SharedPointer<UIDescription> desc, std::string name)
	: VSTGUIEditor (controller), description (std::move (desc)), templateName (std::move (name))
{
	const UINode* node = description ? description->getTemplate (templateName) : nullptr;
	const std::string* size = node ? node->getAttributes ().getAttributeValue ("size") : nullptr;
	// A missing template, attribute or comma leaves the rectangle empty.
	if (auto parsed = size ? parseSizeString (*size) : std::nullopt)
		setRect (vst3::ViewRect (0, 0, static_cast<int32_t> (parsed->x), static_cast<int32_t> (parsed->y)));
}

bool DescriptionEditor::open (void* parent, PlatformType type, IPlatformFrameConfig* config)
{
	if (!description)
		return false;
	CView* content = description->createView (templateName, getViewController ());
	if (!content)
	{
		std::fprintf (stderr, "editor: template \"%s\" cannot be built: %s\n", templateName.c_str (),
					  description->getCreateError ().c_str ());
		return false;
	}
	auto size = content->getViewSize ().getSize ();
	auto* frame = new CFrame (CRect (0., 0., size.x, size.y), this);
	// Puts the content at the frame's origin, wherever the template placed it.
	content->setViewSize (CRect (0., 0., size.x, size.y));
	frame->addView (content); // takes the reference createView gave
	return openFrame (frame, parent, type, config);
}

} // namespace vgui
