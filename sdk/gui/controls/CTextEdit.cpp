#include "sdk/gui/controls/CTextEdit.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CClipboard.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>
#include <cmath>

namespace vgui {

// The editor: the text being edited with its caret and selection, and how far it is scrolled to
// keep the caret in view.
class CTextEdit::Editor : public IPlatformTextEdit
{
public:
	explicit Editor (const std::string& text) { buffer.setText (text); }

	std::string getText () const override { return buffer.getText (); }
	bool setText (const std::string& text) override
	{
		buffer.setText (text);
		return true;
	}
	bool updateSize () override { return true; }

	TextEditBuffer buffer;
	std::string original;
	CCoord scroll {0.};
};

namespace {

constexpr const char* kBullet = "\xE2\x80\xA2";

bool isCommandKey (const KeyboardEvent& event)
{
	return event.modifiers.has (ModifierKey::Control) && !event.modifiers.has (ModifierKey::Alt);
}

} // namespace

CTextEdit::CTextEdit (const CRect& size, IControlListener* listener, int32_t tag, std::string text, CBitmap* background,
					  int32_t style)
	: CTextLabel (size, std::move (text), background, style)
{
	setListener (listener);
	setTag (tag);
	setWantsFocus (true);
}

CTextEdit::CTextEdit (const CTextEdit& other)
	: CTextLabel (other), stringToValue (other.stringToValue), valueToString (other.valueToString),
	  placeholder (other.placeholder), secure (other.secure), selectionColor (other.selectionColor)
{}

CTextEdit::~CTextEdit () = default;

IPlatformTextEdit* CTextEdit::getPlatformTextEdit () const
{
	return editor.get ();
}

const TextEditBuffer* CTextEdit::getEditBuffer () const
{
	return editor ? &editor->buffer : nullptr;
}

void CTextEdit::setText (std::string newText)
{
	CTextLabel::setText (std::move (newText));
	if (editor)
		editor->buffer.setText (getText ());
}

void CTextEdit::setValue (float val)
{
	CTextLabel::setValue (val);
	std::string text;
	if (valueToString && valueToString (getValue (), text, this))
		CTextLabel::setText (text);
}

void CTextEdit::setValueToStringFunction (ValueToStringFunction fn)
{
	valueToString = std::move (fn);
	setValue (getValue ());
}

void CTextEdit::setPlaceholderString (std::string text)
{
	placeholder = std::move (text);
	invalid ();
}

void CTextEdit::setSecureStyle (bool state)
{
	secure = state;
	invalid ();
}

std::string CTextEdit::shownText (const std::string& text) const
{
	if (!secure)
		return text;
	std::string bullets;
	for (size_t i = utf8::codePointCount (text); i > 0; --i)
		bullets += kBullet;
	return bullets;
}

void CTextEdit::takeFocus ()
{
	// A double-click edit focused by a single press waits for the second click.
	auto* frame = getFrame ();
	const bool byPress = frame && frame->inEventProcessing () && (frame->getCurrentMouseButtons () & kLButton);
	if (byPress && (getStyle () & kDoubleClickStyle))
		return;
	startEditing ();
	startedByPress = byPress && editor;
}

void CTextEdit::startEditing ()
{
	if (editor)
		return;
	SharedPointer<CView> keep = shared<CView> (this);
	bWasReturnPressed = false;
	editor = std::make_unique<Editor> (getText ());
	editor->original = getText ();
	editor->buffer.selectAll ();
	if (auto* frame = getFrame ())
		frame->registerMouseObserver (this);
	textEditListeners.forEach ([this] (ITextEditListener* l) { l->onTextEditPlatformControlTookFocus (this); });
	invalid ();
}

void CTextEdit::looseFocus ()
{
	if (!editor)
		return;
	// Editing ends without a commit when the view leaves or its frame closes: nothing around
	// it may be called any more.
	auto* frame = getFrame ();
	const bool abandoned = leaving || !isAttached () || (frame && frame->isClosing ());
	endEditing (!abandoned, false);
}

void CTextEdit::platformLooseFocus (bool returnPressed)
{
	if (!editor)
		return;
	SharedPointer<CView> keep = shared<CView> (this);
	endEditing (true, returnPressed);
	if (auto* frame = getFrame (); frame && frame->getFocusView () == this)
		frame->setFocusView (nullptr);
}

void CTextEdit::endEditing (bool commit, bool returnPressed)
{
	SharedPointer<CView> keep = shared<CView> (this);
	auto ended = std::move (editor);
	if (auto* frame = getFrame ())
		frame->unregisterMouseObserver (this);
	selecting = false;
	invalid ();
	if (!commit)
		return;
	bWasReturnPressed = returnPressed;
	const auto text = ended->getText ();
	if (text != ended->original || returnPressed)
		applyText (text);
	textEditListeners.forEach ([this] (ITextEditListener* l) { l->onTextEditPlatformControlLostFocus (this); });
}

// The committed text goes through setText, so a subclass that changes texts (upper-cases them,
// say) changes typed ones too.
void CTextEdit::applyText (const std::string& text)
{
	if (stringToValue)
	{
		float value = 0.f;
		if (!stringToValue (text, value, this))
			return; // refused: the text and value stay as they were
		beginEdit ();
		setValue (value);
		if (!valueToString)
			setText (text);
		valueChanged ();
		endEdit ();
		return;
	}
	beginEdit ();
	setText (text);
	valueChanged ();
	endEdit ();
}

bool CTextEdit::removed (CView* parent)
{
	leaving = true;
	const bool result = CTextLabel::removed (parent);
	if (editor)
		endEditing (false, false);
	leaving = false;
	return result;
}

void CTextEdit::setViewSize (const CRect& rect, bool invalidate)
{
	CTextLabel::setViewSize (rect, invalidate);
	if (editor)
		editor->updateSize ();
}

void CTextEdit::onMouseEvent (MouseEvent& event, CFrame* frame)
{
	if (event.type != EventType::MouseDown || !editor)
		return;
	CPoint local = event.mousePosition;
	if (auto* parent = getParentView ())
		parent->frameToLocal (local);
	if (!getViewSize ().pointInside (local))
		platformLooseFocus (false);
}

namespace {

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

void CTextEdit::onMouseDownEvent (MouseDownEvent& event)
{
	if (!event.buttonState.isLeft ())
		return;
	if (std::exchange (startedByPress, false))
	{
		// The press that focused the edit keeps the whole text selected.
		event.consumed = true;
		return;
	}
	if (!editor)
	{
		if ((getStyle () & kDoubleClickStyle) && event.clickCount < 2)
			return;
		if (auto* frame = getFrame ())
		{
			if (frame->getFocusView () == this)
				startEditing ();
			else
				frame->setFocusView (this);
			event.consumed = editor != nullptr;
		}
		return;
	}
	event.consumed = true;
	if (event.clickCount >= 2)
	{
		editor->buffer.selectAll ();
		invalid ();
		return;
	}
	// The caret goes to the nearest code-point boundary.
	auto font = getFont () ? getFont ()->getPlatformFont () : nullptr;
	if (!font)
		return;
	const auto& text = editor->buffer.getText ();
	const CRect rect = textRect ();
	const CCoord origin = textOrigin (rect, font->getStringWidth (shownText (text)), getHoriAlign (), editor->scroll);
	size_t best = 0;
	CCoord bestDistance = 1e30;
	editor->buffer.forEachBoundary ([&] (size_t offset) {
		const CCoord x = origin + font->getStringWidth (shownText (text.substr (0, offset)));
		const CCoord distance = std::abs (x - event.mousePosition.x);
		if (distance < bestDistance)
		{
			bestDistance = distance;
			best = offset;
		}
	});
	editor->buffer.setCaret (best, event.modifiers.has (ModifierKey::Shift));
	selecting = true;
	invalid ();
}

void CTextEdit::onMouseMoveEvent (MouseMoveEvent& event)
{
	if (!editor || !selecting || event.buttonState.empty ())
		return;
	event.consumed = true;
	MouseDownEvent down;
	down.mousePosition = event.mousePosition;
	down.buttonState = MouseButton::Left;
	down.modifiers.add (ModifierKey::Shift);
	down.clickCount = 1;
	onMouseDownEvent (down);
}

void CTextEdit::onMouseUpEvent (MouseUpEvent& event)
{
	startedByPress = false;
	if (editor)
		event.consumed = true;
	selecting = false;
}

void CTextEdit::onKeyboardEvent (KeyboardEvent& event)
{
	if (!editor || event.type != EventType::KeyDown)
		return;
	SharedPointer<CView> keep = shared<CView> (this);
	if (platformOnKeyboardEvent (event))
	{
		event.consumed = true;
		return;
	}
	auto& buffer = editor->buffer;
	const bool shift = event.modifiers.has (ModifierKey::Shift);
	bool changed = false;
	event.consumed = true;
	switch (event.virt)
	{
		case VirtualKey::Return:
		case VirtualKey::Enter:
			platformLooseFocus (true);
			return;
		case VirtualKey::Escape:
			endEditing (false, false);
			if (auto* frame = getFrame (); frame && frame->getFocusView () == this)
				frame->setFocusView (nullptr);
			return;
		case VirtualKey::Tab:
			event.consumed = false; // the frame moves the focus, which commits
			return;
		case VirtualKey::Left:
			buffer.moveLeft (shift);
			break;
		case VirtualKey::Right:
			buffer.moveRight (shift);
			break;
		case VirtualKey::Home:
		case VirtualKey::Up:
			buffer.moveHome (shift);
			break;
		case VirtualKey::End:
		case VirtualKey::Down:
			buffer.moveEnd (shift);
			break;
		case VirtualKey::Back:
			changed = buffer.backspace ();
			break;
		case VirtualKey::Delete:
			changed = buffer.deleteForward ();
			break;
		default:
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
						if (buffer.hasSelection () && !secure)
						{
							CClipboard::setText (buffer.getSelectedText ());
							changed = buffer.backspace ();
						}
						break;
					case U'v':
						// One request: on X11 each asks the owner and may wait for its answer.
						if (const auto pasted = CClipboard::getText (); !pasted.empty ())
						{
							buffer.insert (pasted);
							changed = true;
						}
						break;
					default:
						event.consumed = false; // the host's shortcuts
						return;
				}
			}
			else if (event.character >= 0x20 && event.character != 0x7f && !event.modifiers.has (ModifierKey::Super))
			{
				std::string typed;
				utf8::append (typed, event.character);
				buffer.insert (typed);
				changed = true;
			}
			else
				event.consumed = false;
			break;
	}
	invalid ();
	if (changed)
		platformTextDidChange ();
}

void CTextEdit::draw (CDrawContext* context)
{
	if (!editor)
	{
		if (getText ().empty () && !placeholder.empty ())
		{
			drawBack (context);
			context->saveGlobalState ();
			context->setFont (getFont ());
			context->setFontColor (getFontColor ().withAlpha (static_cast<uint8_t> (getFontColor ().alpha / 2)));
			context->drawString (placeholder, textRect (), getHoriAlign (), true, kTruncateTail);
			context->restoreGlobalState ();
			setDirty (false);
			return;
		}
		if (secure)
		{
			drawBack (context);
			drawPlatformText (context, shownText (getText ()));
			setDirty (false);
			return;
		}
		CTextLabel::draw (context);
		return;
	}

	drawBack (context);
	const CRect rect = textRect ();
	auto font = getFont () ? getFont ()->getPlatformFont () : nullptr;
	const auto& buffer = editor->buffer;
	const auto shown = shownText (buffer.getText ());
	auto widthTo = [&] (size_t offset) {
		return font ? font->getStringWidth (shownText (buffer.getText ().substr (0, offset))) : 0.;
	};
	const CCoord fullWidth = font ? font->getStringWidth (shown) : 0.;
	// Scroll so that the caret stays inside the text rectangle.
	const CCoord caretX = widthTo (buffer.getCaret ());
	if (fullWidth <= rect.getWidth ())
		editor->scroll = 0.;
	else
	{
		editor->scroll = std::clamp (editor->scroll, caretX - rect.getWidth () + 1., caretX);
		editor->scroll = std::clamp (editor->scroll, 0., fullWidth - rect.getWidth () + 1.);
	}
	const CCoord origin = textOrigin (rect, fullWidth, getHoriAlign (), editor->scroll);

	context->saveGlobalState ();
	context->setClipRect (rect);
	if (buffer.hasSelection ())
	{
		context->setFillColor (selectionColor);
		context->drawRect (CRect (origin + widthTo (buffer.getSelectionStart ()), rect.top,
								  origin + widthTo (buffer.getSelectionEnd ()), rect.bottom),
						   kDrawFilled);
	}
	context->setFont (getFont ());
	context->setFontColor (getFontColor ());
	context->drawString (shown, CRect (origin, rect.top, origin + fullWidth + 1., rect.bottom), kLeftText);
	const CCoord x = std::floor (origin + caretX) + 0.5;
	context->setFrameColor (getFontColor ());
	context->setLineWidth (1.);
	context->drawLine ({x, rect.top + 2.}, {x, rect.bottom - 2.});
	context->restoreGlobalState ();
	setDirty (false);
}

} // namespace vgui
