#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/controls/TextEditBuffer.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"

#include <string>

namespace vgui {

class CFontDesc;

// How a line being edited is drawn.
struct TextEditLook
{
	CFontDesc* font {nullptr};
	CColor fontColor;
	CColor selectionColor;
	CHoriTxtAlign align {kLeftText};
	// How a text is shown (bullets for a secure field); null shows it as it is.
	std::string (*shown) (const std::string& text) {nullptr};
};

// One line of text being edited inside the frame: the buffer with its caret and selection, the
// text from before the edit, and how far the line is scrolled to keep the caret in view. The
// text views that edit in place (CTextEdit and the views built on other labels) share its keys,
// its drawing and its caret placement.
class TextEditSession : public IPlatformTextEdit
{
public:
	explicit TextEditSession (const std::string& text);

	std::string getText () const override { return buffer.getText (); }
	bool setText (const std::string& text) override;
	bool updateSize () override { return true; }

	enum class KeyEnd
	{
		none,
		commit, // Return or Enter
		cancel, // Escape
	};
	struct KeyResult
	{
		bool consumed {false};
		bool changed {false};
		KeyEnd end {KeyEnd::none};
	};
	// Applies a key-down: caret keys, Backspace and Delete, Ctrl+A, C, X and V (no copying under
	// the secure style), and typed characters. Tab and other shortcuts are left unconsumed.
	KeyResult applyKey (const KeyboardEvent& event, bool secure);

	// Draws the line inside rect (clipped to it) with the selection and the caret, scrolled so
	// that the caret stays inside.
	void draw (CDrawContext* context, const CRect& rect, const TextEditLook& look);
	// The caret position nearest to x on the line drawn inside rect.
	size_t offsetAt (CCoord x, const CRect& rect, const TextEditLook& look) const;

	TextEditBuffer buffer;
	std::string original;
	CCoord scroll {0.};
};

// The text as a secure text edit shows it: one bullet per code point.
std::string bulletPerCodePoint (const std::string& text);

} // namespace vgui
