#pragma once

#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/controls/TextEditBuffer.h"
#include "sdk/gui/frame/FrameInterfaces.h"

#include <functional>
#include <memory>
#include <string>

namespace vgui {

class CTextEdit;
class TextEditSession;
struct TextEditLook;

// Told when a text edit starts and ends editing.
class ITextEditListener
{
public:
	virtual ~ITextEditListener () = default;
	virtual void onTextEditPlatformControlTookFocus (CTextEdit* textEdit) {}
	virtual void onTextEditPlatformControlLostFocus (CTextEdit* textEdit) {}
};

// What the editor of a text edit asks of its view. Subclasses may take keys before the editor
// (platformOnKeyboardEvent) and hear each change of the text.
class IPlatformTextEditCallback
{
public:
	virtual ~IPlatformTextEditCallback () = default;
	virtual CColor platformGetBackColor () const = 0;
	virtual CColor platformGetFontColor () const = 0;
	virtual CFontDesc* platformGetFont () const = 0;
	virtual CHoriTxtAlign platformGetHoriTxtAlign () const = 0;
	virtual const std::string& platformGetText () const = 0;
	virtual const std::string& platformGetPlaceholderText () const = 0;
	virtual CRect platformGetSize () const = 0;
	virtual CRect platformGetVisibleSize () const = 0;
	virtual CPoint platformGetTextInset () const = 0;
	// Editing ends: committed with the Return flag, or (false) because the focus went elsewhere.
	virtual void platformLooseFocus (bool returnPressed) = 0;
	// Answers true (consuming the event) to keep it from the editor.
	virtual bool platformOnKeyboardEvent (KeyboardEvent& event) = 0;
	virtual void platformTextDidChange () = 0;
	virtual bool platformIsSecureTextEdit () = 0;
};

// The editor running while a text edit has the focus.
class IPlatformTextEdit
{
public:
	virtual ~IPlatformTextEdit () = default;
	virtual std::string getText () const = 0;
	virtual bool setText (const std::string& text) = 0;
	// The view's size or font changed.
	virtual bool updateSize () = 0;
};

// A label that edits its text inside the frame while it has the keyboard focus: a caret, a
// selection, editing by code point, the process clipboard (Ctrl+A, C, X, V). Return commits with
// the Return flag set, Escape restores the text from before the edit, losing the focus commits.
// With a string-to-value function the text becomes the control's value (a text it refuses
// changes nothing); a value-to-string function writes the text for each value.
class CTextEdit : public CTextLabel, public IPlatformTextEditCallback, public IMouseObserver
{
public:
	using StringToValueFunction = std::function<bool (const std::string& text, float& value, CTextEdit* textEdit)>;
	using ValueToStringFunction = std::function<bool (float value, std::string& text, CTextEdit* textEdit)>;

	// Editing starts only on a double click.
	static constexpr int32_t kDoubleClickStyle = 1 << 11;

	CTextEdit (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, std::string text = {},
			   CBitmap* background = nullptr, int32_t style = 0);
	~CTextEdit () override;

	void setText (std::string text) override;
	void setValue (float val) override;
	void setStringToValueFunction (StringToValueFunction fn) { stringToValue = std::move (fn); }
	void setValueToStringFunction (ValueToStringFunction fn);
	void setPlaceholderString (std::string text);
	const std::string& getPlaceholderString () const { return placeholder; }
	// Shows a bullet for each character.
	void setSecureStyle (bool state);
	bool getSecureStyle () const { return secure; }
	void setSelectionColor (const CColor& color) { selectionColor = color; }

	void registerTextEditListener (ITextEditListener* listener) { textEditListeners.add (listener); }
	void unregisterTextEditListener (ITextEditListener* listener) { textEditListeners.remove (listener); }

	// Whether the last edit ended with Return (reset when the next one starts).
	bool bWasReturnPressed {false};

	// The editor while editing, else null.
	IPlatformTextEdit* getPlatformTextEdit () const;
	bool isEditing () const { return editor != nullptr; }
	// The editor's state (for views that draw or test it).
	const TextEditBuffer* getEditBuffer () const;

	// CView
	void draw (CDrawContext* context) override;
	void onMouseDownEvent (MouseDownEvent& event) override;
	void onMouseMoveEvent (MouseMoveEvent& event) override;
	void onMouseUpEvent (MouseUpEvent& event) override;
	void onKeyboardEvent (KeyboardEvent& event) override;
	void takeFocus () override;
	void looseFocus () override;
	bool removed (CView* parent) override;
	void setViewSize (const CRect& rect, bool invalid = true) override;
	CView* newCopy () const override { return new CTextEdit (*this); }

	// IPlatformTextEditCallback
	CColor platformGetBackColor () const override { return getBackColor (); }
	CColor platformGetFontColor () const override { return getFontColor (); }
	CFontDesc* platformGetFont () const override { return getFont (); }
	CHoriTxtAlign platformGetHoriTxtAlign () const override { return getHoriAlign (); }
	const std::string& platformGetText () const override { return getText (); }
	const std::string& platformGetPlaceholderText () const override { return placeholder; }
	CRect platformGetSize () const override { return getViewSize (); }
	CRect platformGetVisibleSize () const override { return getViewSize (); }
	CPoint platformGetTextInset () const override { return getTextInset (); }
	void platformLooseFocus (bool returnPressed) override;
	bool platformOnKeyboardEvent (KeyboardEvent& event) override { return false; }
	void platformTextDidChange () override {}
	bool platformIsSecureTextEdit () override { return secure; }

	// IMouseObserver: a press outside the edit ends editing.
	void onMouseEntered (CView*, CFrame*) override {}
	void onMouseExited (CView*, CFrame*) override {}
	void onMouseEvent (MouseEvent& event, CFrame* frame) override;

protected:
	CTextEdit (const CTextEdit& other);

private:
	void startEditing ();
	// Ends editing: with commit the text is applied and the listeners told; without, it is
	// dropped (Escape, or the view leaving its frame).
	void endEditing (bool commit, bool returnPressed);
	void applyText (const std::string& text);
	TextEditLook editLook () const;

	std::unique_ptr<TextEditSession> editor;
	StringToValueFunction stringToValue;
	ValueToStringFunction valueToString;
	std::string placeholder;
	bool secure {false};
	bool leaving {false};
	bool selecting {false};
	bool startedByPress {false};
	CColor selectionColor {58, 120, 196, 255};
	DispatchList<ITextEditListener> textEditListeners;
};

} // namespace vgui
