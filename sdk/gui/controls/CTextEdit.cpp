/*
 * Lets a label be edited in place through a session object that exists only while editing runs.
 * Focus or a press starts the session with a copy of the label's text; keys and mouse then change
 * the session's buffer, and the label itself is written only on commit. Return, a press outside or
 * a lost focus commits, while Escape or leaving the frame drops the buffer. All these endings meet
 * in endEditing, which takes the session away before it calls anyone, so a nested attempt to end
 * finds nothing to do.
 */
#include "sdk/gui/controls/CTextEdit.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/controls/TextEditSession.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>
#include <cmath>

namespace vgui {

CTextEdit::CTextEdit (const CRect& size, IControlListener* listener, int32_t tag, std::string text, CBitmap* background,
					  int32_t style)
	: CTextLabel (size, std::move (text), background, style)
{
	setListener (listener);
	setTag (tag);
	setWantsFocus (true);
}

// A copy takes the settings but no running session, no text edit listeners and none of the mouse
// state.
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
	// Keeps a running session in step with text set from outside, which replaces what was typed so
	// far.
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
	// Setting the current value again lets the new function write the text at once.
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

TextEditLook CTextEdit::editLook () const
{
	TextEditLook look;
	look.font = getFont ();
	look.fontColor = getFontColor ();
	look.selectionColor = selectionColor;
	look.align = getHoriAlign ();
	look.shown = secure ? bulletPerCodePoint : nullptr;
	return look;
}

void CTextEdit::takeFocus ()
{
	// A double-click edit focused by a single press waits for the second click.
	auto* frame = getFrame ();
	const bool byPress = frame && frame->inEventProcessing () && (frame->getCurrentMouseButtons () & kLButton);
	if (byPress && (getStyle () & kDoubleClickStyle))
		return;
	startEditing ();
	// Tells onMouseDownEvent that this same press began the edit. It stays false if a listener
	// ended the edit already.
	startedByPress = byPress && editor;
}

void CTextEdit::startEditing ()
{
	if (editor)
		return;
	// Listeners called below may release the view, so this reference keeps it alive until the call
	// returns.
	SharedPointer<CView> keep = shared<CView> (this);
	bWasReturnPressed = false;
	editor = std::make_unique<TextEditSession> (getText ());
	editor->buffer.selectAll ();
	// Observing the frame's mouse events is how presses outside the view reach onMouseEvent;
	// endEditing undoes it.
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
	// The session is gone before the focus is given up, so a looseFocus that follows returns at
	// once and nothing is committed twice.
	endEditing (true, returnPressed);
	if (auto* frame = getFrame (); frame && frame->getFocusView () == this)
		frame->setFocusView (nullptr);
}

void CTextEdit::endEditing (bool commit, bool returnPressed)
{
	SharedPointer<CView> keep = shared<CView> (this);
	// From here isEditing is false, and setText during the commit no longer writes to the session,
	// whose text is still needed below.
	auto ended = std::move (editor);
	if (auto* frame = getFrame ())
		frame->unregisterMouseObserver (this);
	selecting = false;
	invalid ();
	if (!commit)
		return;
	// Set before the text is applied, so that listeners told of the value can already read it.
	bWasReturnPressed = returnPressed;
	const auto text = ended->getText ();
	// Leaving an untouched text makes no edit, but Return applies even the same text again.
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
		// Begun only once the text is accepted, so a refused text causes no edit at all.
		beginEdit ();
		setValue (value);
		// With a value-to-string function, setValue has already had the chance to write the text;
		// without one the typed text is kept as it is.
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
	// Set around the base call so that a looseFocus arriving during removal drops the text rather
	// than committing it.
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
	// The event is in frame coordinates and the view's size in its parent's, so the point is
	// converted before the two are compared.
	CPoint local = event.mousePosition;
	if (auto* parent = getParentView ())
		parent->frameToLocal (local);
	if (!getViewSize ().pointInside (local))
		platformLooseFocus (false);
}

void CTextEdit::onMouseDownEvent (MouseDownEvent& event)
{
	if (!event.buttonState.isLeft ())
		return;
	// Read and cleared in one step, so only one press is swallowed and the next one places the
	// caret.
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
			// A view that already has the focus starts directly; otherwise the focus change leads
			// to takeFocus, which decides whether to start. The press counts as consumed only if a
			// session resulted.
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
	if (!getFont ())
		return;
	editor->buffer.setCaret (editor->offsetAt (event.mousePosition.x, textRect (), editLook ()),
							 event.modifiers.has (ModifierKey::Shift));
	selecting = true;
	invalid ();
}

void CTextEdit::onMouseMoveEvent (MouseMoveEvent& event)
{
	if (!editor || !selecting || event.buttonState.empty ())
		return;
	event.consumed = true;
	// A drag is replayed as a left press with Shift at the new point, so it takes the same path as
	// a shift-click. The click count of 1 keeps it out of the select-all branch.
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
	// The subclass hook sees the key first, and a key it takes never reaches the session.
	if (platformOnKeyboardEvent (event))
	{
		event.consumed = true;
		return;
	}
	const auto result = editor->applyKey (event, secure);
	event.consumed = result.consumed;
	// Commit and cancel both return from the switch, because the session no longer exists after
	// them. Cancel has no text to restore: what was typed was only in the buffer.
	switch (result.end)
	{
		case TextEditSession::KeyEnd::commit:
			platformLooseFocus (true);
			return;
		case TextEditSession::KeyEnd::cancel:
			endEditing (false, false);
			if (auto* frame = getFrame (); frame && frame->getFocusView () == this)
				frame->setFocusView (nullptr);
			return;
		case TextEditSession::KeyEnd::none:
			break;
	}
	if (!result.consumed)
		return;
	invalid ();
	if (result.changed)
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
			// The placeholder uses the font colour at half its alpha, 255 becoming 127, to set it
			// apart from real text.
			context->setFontColor (getFontColor ().withAlpha (static_cast<uint8_t> (getFontColor ().alpha / 2)));
			context->drawString (placeholder, textRect (), getHoriAlign (), true, kTruncateTail);
			context->restoreGlobalState ();
			setDirty (false);
			return;
		}
		// The base class would draw the plain text, so the secure style draws the background and
		// bullets itself.
		if (secure)
		{
			drawBack (context);
			drawPlatformText (context, bulletPerCodePoint (getText ()));
			setDirty (false);
			return;
		}
		CTextLabel::draw (context);
		return;
	}

	drawBack (context);
	editor->draw (context, textRect (), editLook ());
	setDirty (false);
}

} // namespace vgui
