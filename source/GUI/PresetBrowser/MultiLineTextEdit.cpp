/*
 * Turns a text label into an editable field by keeping a TextEditSession only while an edit runs;
 * editor_ being set is what marks the editing state. Taking focus or a press starts the session,
 * keys and presses change its buffer, and losing focus, Return, Escape or a press outside ends it
 * through endEditing. The label's own text changes when the edit is applied, or after each change
 * with immediateTextChange_. Optional converters link the text to the control's value in both
 * directions.
 */
#include "source/GUI/PresetBrowser/MultiLineTextEdit.h"

#include "sdk/gui/controls/TextEditSession.h"
#include "sdk/gui/draw/CDrawContext.h"

#include <cstdio>
#include <utility>

using namespace vgui;

namespace {

constexpr const char* kByteBullet = "\xE2\x80\xA2";
const CColor kSelectionColor(58, 120, 196, 255);

// Gives one bullet per byte, not per character, so byte i of the text matches byte 3 * i of the
// result. A character of two bytes shows as two bullets.
std::string bulletPerByte(const std::string& text)
{
    std::string bullets;
    bullets.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i)
        bullets += kByteBullet;
    return bullets;
}

}  // namespace

MultiLineTextEdit::MultiLineTextEdit(const CRect& size, IControlListener* listener, int32_t tag)
    : CMultiLineTextLabel(size)
{
    setListener(listener);
    setTag(tag);
    setWantsFocus(true);
    setText("");
}

// A running edit is not copied: the copy starts out as a plain label with the same settings.
MultiLineTextEdit::MultiLineTextEdit(const MultiLineTextEdit& other)
    : CMultiLineTextLabel(other), stringToValue_(other.stringToValue_), valueToString_(other.valueToString_),
      placeholder_(other.placeholder_), immediateTextChange_(other.immediateTextChange_),
      secure_(other.secure_), returnPressed_(other.returnPressed_)
{}

MultiLineTextEdit::~MultiLineTextEdit() = default;

const TextEditBuffer* MultiLineTextEdit::getEditBuffer() const
{
    return editor_ ? &editor_->buffer : nullptr;
}

// With a converter, the text is parsed and shown again as the value prints, so the label may
// differ from what was passed in. If parsing fails or nothing can print the value, the text is
// shown as given.
void MultiLineTextEdit::setText(std::string text)
{
    if (stringToValue_) {
        float value = getValue();
        std::string shown;
        if (stringToValue_(text, value, this)) {
            // The base class's setValue is called because this class's own version calls setText
            // and would recurse.
            CParamDisplay::setValue(value);
            if (valueToString_ && valueToString_(getValue(), shown, this)) {
                CMultiLineTextLabel::setText(shown);
                // Keeps a running edit in step with the text as the label now holds it.
                if (editor_)
                    editor_->setText(getText());
                return;
            }
        }
    }
    CMultiLineTextLabel::setText(std::move(text));
    if (editor_)
        editor_->setText(getText());
}

void MultiLineTextEdit::setValue(float value)
{
    CParamDisplay::setValue(value);
    std::string text;
    if (valueToString_ && valueToString_(getValue(), text, this)) {
        setText(std::move(text));
        return;
    }
    char printed[256];
    // Without a usable converter the value is printed with the control's precision; the buffer
    // size cuts off an overlong result.
    std::snprintf(printed, sizeof printed, "%.*f", int(getPrecision()), double(getValue()));
    setText(printed);
}

void MultiLineTextEdit::setPlaceholderString(std::string text)
{
    placeholder_ = std::move(text);
    invalid();
}

void MultiLineTextEdit::setSecureStyle(bool state)
{
    secure_ = state;
    invalid();
}

// --- Editing ------------------------------------------------------------------------------------

void MultiLineTextEdit::takeFocus()
{
    CFrame* frame = getFrame();
    // Detects focus taken by a left press still being handled. onMouseDownEvent then leaves the
    // selection made here as it is, instead of placing the caret.
    const bool byPress = frame && frame->inEventProcessing() && (frame->getCurrentMouseButtons() & kLButton);
    startEditing();
    startedByPress_ = byPress && editor_;
}

void MultiLineTextEdit::startEditing()
{
    if (editor_)
        return;
    // The frame and listener calls below may drop the last outside reference to the view, so one
    // is held until the end.
    SharedPointer<CView> keep = shared<CView>(this);
    returnPressed_ = false;
    // The session must exist before setFocusView, which can lead back here through takeFocus; the
    // test at the top then ends the second call.
    editor_ = std::make_unique<TextEditSession>(getText());
    editor_->buffer.selectAll();
    if (CFrame* frame = getFrame()) {
        // Observing the frame's mouse events lets onMouseEvent notice presses outside the view.
        frame->registerMouseObserver(this);
        if (frame->getFocusView() != this)
            frame->setFocusView(this);
    }
    textEditListeners_.forEach([this](Listener* l) { l->onTextEditTookFocus(this); });
    invalid();
}

void MultiLineTextEdit::looseFocus()
{
    if (!editor_)
        return;
    // A view leaving its frame, or a closing frame, drops the edit: nothing around it may be
    // called any more.
    CFrame* frame = getFrame();
    const bool abandoned = leaving_ || !isAttached() || (frame && frame->isClosing());
    endEditing(!abandoned, returnPressed_);
}

void MultiLineTextEdit::platformLooseFocus(bool returnPressed)
{
    if (!editor_)
        return;
    SharedPointer<CView> keep = shared<CView>(this);
    // The edit ends before the focus is cleared, so the looseFocus that may follow finds no
    // session and returns.
    endEditing(true, returnPressed);
    if (CFrame* frame = getFrame(); frame && frame->getFocusView() == this)
        frame->setFocusView(nullptr);
}

void MultiLineTextEdit::endEditing(bool apply, bool returnPressed)
{
    SharedPointer<CView> keep = shared<CView>(this);
    // Taking the session out first makes nested calls that end the edit return at once, and keeps
    // setText from writing into it.
    auto ended = std::move(editor_);
    if (CFrame* frame = getFrame())
        frame->unregisterMouseObserver(this);
    invalid();
    if (!apply)
        return;
    // Set before the text is applied, so listeners called from there already see how the edit
    // ended.
    returnPressed_ = returnPressed;
    // Unchanged text causes no value change, yet the listeners below still learn that the edit is
    // over.
    if (const std::string text = ended->getText(); text != getText())
        applyText(text);
    textEditListeners_.forEach([this](Listener* l) { l->onTextEditLostFocus(this); });
}

// The change is bracketed by beginEdit and endEdit, and the text is set first so that valueChanged
// reports the new state.
void MultiLineTextEdit::applyText(const std::string& text)
{
    beginEdit();
    setText(text);
    valueChanged();
    endEdit();
}

bool MultiLineTextEdit::platformOnKeyboardEvent(KeyboardEvent& event)
{
    if (!editor_ || event.type != EventType::KeyDown)
        return false;
    if (event.virt == VirtualKey::Escape) {
        // The edit is dropped: the field shows the label's text again.
        editor_->setText(getText());
        // The field now equals the label, so endEditing finds nothing to apply.
        platformLooseFocus(false);
        event.consumed = true;
        return true;
    }
    if (event.virt == VirtualKey::Return || event.virt == VirtualKey::Enter) {
        platformLooseFocus(true);
        event.consumed = true;
        return true;
    }
    return false;
}

void MultiLineTextEdit::onKeyboardEvent(KeyboardEvent& event)
{
    if (!editor_ || event.type != EventType::KeyDown)
        return;
    SharedPointer<CView> keep = shared<CView>(this);
    // Escape, Return and Enter end the edit here, after which editor_ is null and must not be
    // used.
    if (platformOnKeyboardEvent(event))
        return;
    const auto result = editor_->applyKey(event, secure_);
    event.consumed = result.consumed;
    if (!result.consumed)
        return;
    invalid();
    if (result.changed)
        platformTextDidChange();
}

void MultiLineTextEdit::platformTextDidChange()
{
    if (immediateTextChange_ && editor_)
        applyText(editor_->getText());
}

void MultiLineTextEdit::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.isLeft())
        return;
    if (std::exchange(startedByPress_, false)) {
        // The press that focused the view keeps the whole text selected.
        event.consumed = true;
        return;
    }
    CFrame* frame = getFrame();
    if (!editor_) {
        if (frame) {
            // A view that already has the focus starts the edit directly; otherwise setting the
            // focus starts it through takeFocus.
            if (frame->getFocusView() == this)
                startEditing();
            else
                frame->setFocusView(this);
        }
        event.consumed = editor_ != nullptr;
        return;
    }
    event.consumed = true;
    if (event.clickCount >= 2) {
        editor_->buffer.selectAll();
    } else if (getFont()) {
        // Uses the same line and look as draw, so the caret lands where the text is shown.
        editor_->buffer.setCaret(editor_->offsetAt(event.mousePosition.x, editLineRect(), editLook()),
                                 event.modifiers.has(ModifierKey::Shift));
    }
    invalid();
}

void MultiLineTextEdit::onMouseUpEvent(MouseUpEvent& event)
{
    // A press that sets the focus from within onMouseDownEvent leaves this flag set; without the
    // reset, the next press would be mistaken for the focusing one.
    startedByPress_ = false;
    if (editor_)
        event.consumed = true;
}

// Observed positions are in frame coordinates, so they are converted to the parent's, in which the
// view's size is given. A press outside applies the text and is not consumed here.
void MultiLineTextEdit::onMouseEvent(MouseEvent& event, CFrame*)
{
    if (event.type != EventType::MouseDown || !editor_)
        return;
    CPoint local = event.mousePosition;
    if (CView* parent = getParentView())
        parent->frameToLocal(local);
    if (!getViewSize().pointInside(local))
        platformLooseFocus(false);
}

bool MultiLineTextEdit::removed(CView* parent)
{
    // Marks the edit as abandoned in case the base call leads to looseFocus. An edit still open
    // afterwards is dropped without telling listeners.
    leaving_ = true;
    const bool result = CMultiLineTextLabel::removed(parent);
    if (editor_)
        endEditing(false, false);
    leaving_ = false;
    return result;
}

void MultiLineTextEdit::setViewSize(const CRect& rect, bool invalidate)
{
    CMultiLineTextLabel::setViewSize(rect, invalidate);
    if (editor_)
        editor_->updateSize();
}

// --- Drawing ------------------------------------------------------------------------------------

TextEditLook MultiLineTextEdit::editLook() const
{
    return TextEditLook{getFont(), getFontColor(), kSelectionColor, getHoriAlign(),
                        secure_ ? bulletPerByte : nullptr};
}

CRect MultiLineTextEdit::editLineRect() const
{
    CRect line = textRect();
    const CCoord height = getFont() ? getFont()->getSize() * 1.5 : line.getHeight();
    line.bottom = std::min(line.bottom, line.top + height);
    return line;
}

void MultiLineTextEdit::draw(CDrawContext* context)
{
    if (editor_) {
        drawBack(context);
        editor_->draw(context, editLineRect(), editLook());
        setDirty(false);
        return;
    }
    if (getText().empty()) {
        drawBack(context);
        if (!placeholder_.empty()) {
            context->saveGlobalState();
            context->setFont(getFont());
            // The placeholder is drawn at half the text's opacity, so an alpha of 255 becomes 127.
            context->setFontColor(getFontColor().withAlpha(static_cast<uint8_t>(getFontColor().alpha / 2)));
            context->drawString(placeholder_, textRect(), getHoriAlign(), true, kTruncateTail);
            context->restoreGlobalState();
        }
        setDirty(false);
        return;
    }
    if (secure_) {
        drawBack(context);
        drawPlatformText(context, bulletPerByte(getText()), getTextTruncateMode());
        setDirty(false);
        return;
    }
    CMultiLineTextLabel::draw(context);
}

// Returns the font at the frame's zoom, so size 12 at zoom 1.5 gives 18. The copy leaves the
// label's font untouched and is reused until the size or name differs; scaledFont_ owns it, so
// callers hold it only until the next rebuild.
CFontDesc* MultiLineTextEdit::platformGetFont() const
{
    CFontDesc* font = getFont();
    if (!font)
        return nullptr;
    const CFrame* frame = getFrame();
    const CCoord size = font->getSize() * (frame ? frame->getZoom() : 1.);
    if (!scaledFont_ || scaledFont_->getSize() != size || scaledFont_->getName() != font->getName()) {
        scaledFont_ = makeOwned<CFontDesc>(*font);
        scaledFont_->setSize(size);
    }
    return scaledFont_;
}

// Only the position is converted to frame coordinates; the width and height stay as they are.
CRect MultiLineTextEdit::platformGetSize() const
{
    CRect size = getViewSize();
    if (const CView* parent = getParentView()) {
        CPoint topLeft = size.getTopLeft();
        parent->localToFrame(topLeft);
        size.moveTo(topLeft);
    }
    return size;
}
