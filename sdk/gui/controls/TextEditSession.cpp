/*
 * Runs the editing of one text on a TextEditBuffer: keys change it, draw() paints it with
 * selection and caret, and offsetAt() turns an x position into a byte offset. applyKey() only
 * reports a commit or cancel and leaves the caller to act on it. Positions are offsets into the
 * real text, while widths are measured on the shown form of a prefix, so masked text lines up.
 * offsetAt() uses the scroll that the last draw() settled, so its answer matches what was last
 * painted.
 */
#include "sdk/gui/controls/TextEditSession.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/frame/CClipboard.h"

#include <algorithm>
#include <cmath>

namespace vgui {

namespace {

constexpr const char* kBullet = "\xE2\x80\xA2";

// Control with Alt is excluded because AltGr arrives as that pair on Windows, and its characters
// must be typed.
bool isCommandKey (const KeyboardEvent& event)
{
	return event.modifiers.has (ModifierKey::Control) && !event.modifiers.has (ModifierKey::Alt);
}

std::string shownOf (const TextEditLook& look, const std::string& text)
{
	return look.shown ? look.shown (text) : text;
}

// Where the text starts: aligned inside the text rectangle while it fits, else scrolled.
CCoord textOrigin (const CRect& rect, CCoord width, CHoriTxtAlign align, CCoord scroll)
{
	if (width > rect.getWidth ())
		return rect.left - scroll;
	switch (align)
	{
		case kLeftText:
			return rect.left;
		case kRightText:
			return rect.right - width;
		default:
			return rect.left + (rect.getWidth () - width) / 2.;
	}
}

} // namespace

// One bullet for each code point keeps a prefix of the text matching a prefix of the bullets,
// which the caret and hit measurements need.
std::string bulletPerCodePoint (const std::string& text)
{
	std::string bullets;
	for (size_t i = utf8::codePointCount (text); i > 0; --i)
		bullets += kBullet;
	return bullets;
}

TextEditSession::TextEditSession (const std::string& text) : original (text)
{
	buffer.setText (text);
}

bool TextEditSession::setText (const std::string& text)
{
	buffer.setText (text);
	return true;
}

TextEditSession::KeyResult TextEditSession::applyKey (const KeyboardEvent& event, bool secure)
{
	KeyResult result;
	if (event.type != EventType::KeyDown)
		return result;
	const bool shift = event.modifiers.has (ModifierKey::Shift);
	// Claimed unless a branch below hands the key back; changed is set when the text was edited,
	// not when just the caret moved.
	result.consumed = true;
	switch (event.virt)
	{
		case VirtualKey::Return:
		case VirtualKey::Enter:
			result.end = KeyEnd::commit;
			return result;
		case VirtualKey::Escape:
			result.end = KeyEnd::cancel;
			return result;
		case VirtualKey::Tab:
			result.consumed = false; // the frame moves the focus, which commits
			return result;
		case VirtualKey::Left:
			buffer.moveLeft (shift);
			return result;
		case VirtualKey::Right:
			buffer.moveRight (shift);
			return result;
		case VirtualKey::Home:
		case VirtualKey::Up:
			buffer.moveHome (shift);
			return result;
		case VirtualKey::End:
		case VirtualKey::Down:
			buffer.moveEnd (shift);
			return result;
		case VirtualKey::Back:
			result.changed = buffer.backspace ();
			return result;
		case VirtualKey::Delete:
			result.changed = buffer.deleteForward ();
			return result;
		default:
			break;
	}
	if (isCommandKey (event))
	{
		switch (event.character)
		{
			case U'a':
				buffer.selectAll ();
				break;
			case U'c':
				if (buffer.hasSelection () && !secure)
					CClipboard::setText (buffer.getSelectedText ());
				break;
			case U'x':
				// For secure text a cut does nothing at all, rather than delete what never reached
				// the clipboard.
				if (buffer.hasSelection () && !secure)
				{
					CClipboard::setText (buffer.getSelectedText ());
					result.changed = buffer.backspace ();
				}
				break;
			case U'v':
				// One request: on X11 each asks the owner and may wait for its answer.
				if (const auto pasted = CClipboard::getText (); !pasted.empty ())
				{
					buffer.insert (pasted);
					result.changed = true;
				}
				break;
			default:
				result.consumed = false; // the host's shortcuts
				break;
		}
		return result;
	}
	// Control characters and DEL are not text, and Super combinations are handed back unconsumed.
	if (event.character >= 0x20 && event.character != 0x7f && !event.modifiers.has (ModifierKey::Super))
	{
		std::string typed;
		utf8::append (typed, event.character);
		buffer.insert (typed);
		result.changed = true;
		return result;
	}
	result.consumed = false;
	return result;
}

void TextEditSession::draw (CDrawContext* context, const CRect& rect, const TextEditLook& look)
{
	auto font = look.font ? look.font->getPlatformFont () : nullptr;
	const auto& text = buffer.getText ();
	const auto shown = shownOf (look, text);
	auto widthTo = [&] (size_t offset) {
		return font ? font->getStringWidth (shownOf (look, text.substr (0, offset))) : 0.;
	};
	const CCoord fullWidth = font ? font->getStringWidth (shown) : 0.;
	const CCoord caretX = widthTo (buffer.getCaret ());
	if (fullWidth <= rect.getWidth ())
		scroll = 0.;
	else
	{
		// Keeps the caret in view: with a width of 100, a full width of 250, a caret at 180 and
		// scroll 0, the range 81 to 180 gives 81, so the caret shows at 99. The next clamp stops
		// at 151 here, so no wide gap opens after the text's end.
		scroll = std::clamp (scroll, caretX - rect.getWidth () + 1., caretX);
		scroll = std::clamp (scroll, 0., fullWidth - rect.getWidth () + 1.);
	}
	const CCoord origin = textOrigin (rect, fullWidth, look.align, scroll);

	context->saveGlobalState ();
	context->setClipRect (rect);
	if (buffer.hasSelection ())
	{
		context->setFillColor (look.selectionColor);
		context->drawRect (CRect (origin + widthTo (buffer.getSelectionStart ()), rect.top,
								  origin + widthTo (buffer.getSelectionEnd ()), rect.bottom),
						   kDrawFilled);
	}
	context->setFont (look.font);
	context->setFontColor (look.fontColor);
	context->drawString (shown, CRect (origin, rect.top, origin + fullWidth + 1., rect.bottom), kLeftText);
	// The half offset centres the one-wide line on a pixel column.
	const CCoord x = std::floor (origin + caretX) + 0.5;
	context->setFrameColor (look.fontColor);
	context->setLineWidth (1.);
	context->drawLine ({x, rect.top + 2.}, {x, rect.bottom - 2.});
	context->restoreGlobalState ();
}

size_t TextEditSession::offsetAt (CCoord x, const CRect& rect, const TextEditLook& look) const
{
	auto font = look.font ? look.font->getPlatformFont () : nullptr;
	if (!font)
		return buffer.getCaret ();
	const auto& text = buffer.getText ();
	const CCoord origin = textOrigin (rect, font->getStringWidth (shownOf (look, text)), look.align, scroll);
	size_t best = 0;
	CCoord bestDistance = 1e30;
	buffer.forEachBoundary ([&] (size_t offset) {
		const CCoord distance = std::abs (origin + font->getStringWidth (shownOf (look, text.substr (0, offset))) - x);
		// Strictly less, so a tie goes to the earlier boundary: with boundaries at 0, 10 and 20, x
		// 15 gives the one at 10 and x 16 the one at 20.
		if (distance < bestDistance)
		{
			bestDistance = distance;
			best = offset;
		}
	});
	return best;
}

} // namespace vgui
