// An editable text shown over several lines: the preset browser's user notes and a pack's
// description. Shown, it is a multi-line label (wrapping, automatic height); while it has the
// keyboard focus its text is edited in place on one line with a caret and a selection. Return
// and a focus moving elsewhere apply the text as one edit, Escape drops the edit.
#pragma once

#include "sdk/gui/controls/CMultiLineTextLabel.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/frame/CFrame.h"

#include <functional>
#include <memory>
#include <string>

namespace vgui {
class TextEditSession;
class TextEditBuffer;
struct TextEditLook;
}  // namespace vgui

class MultiLineTextEdit : public vgui::CMultiLineTextLabel,
                          public vgui::IPlatformTextEditCallback,
                          public vgui::IMouseObserver
{
public:
    using StringToValueFunction =
        std::function<bool(const std::string& text, float& value, MultiLineTextEdit*)>;
    using ValueToStringFunction = std::function<bool(float value, std::string& text, MultiLineTextEdit*)>;

    // Told when editing starts and ends.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onTextEditTookFocus(MultiLineTextEdit*) {}
        virtual void onTextEditLostFocus(MultiLineTextEdit*) {}
    };

    MultiLineTextEdit(const vgui::CRect& size, vgui::IControlListener* listener, int32_t tag);
    ~MultiLineTextEdit() override;

    // With a string-to-value function that takes the text, the value is set and, when the
    // value-to-string function writes it, that text is shown; otherwise the text as it is.
    void setText(std::string text) override;
    // The value's text from the value-to-string function, else printed with the precision.
    void setValue(float value) override;
    void setStringToValueFunction(StringToValueFunction function) { stringToValue_ = std::move(function); }
    void setValueToStringFunction(ValueToStringFunction function) { valueToString_ = std::move(function); }
    // Each change while editing is applied at once.
    void setImmediateTextChange(bool state) { immediateTextChange_ = state; }
    bool getImmediateTextChange() const { return immediateTextChange_; }
    // Shown while the text is empty.
    void setPlaceholderString(std::string text);
    const std::string& getPlaceholderString() const { return placeholder_; }
    // One bullet per byte of the text.
    void setSecureStyle(bool state);
    bool getSecureStyle() const { return secure_; }

    void registerTextEditListener(Listener* listener) { textEditListeners_.add(listener); }
    void unregisterTextEditListener(Listener* listener) { textEditListeners_.remove(listener); }

    bool isEditing() const { return editor_ != nullptr; }
    const vgui::TextEditBuffer* getEditBuffer() const;
    // Whether the last edit ended with Return.
    bool wasReturnPressed() const { return returnPressed_; }

    // CView
    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;
    void takeFocus() override;
    void looseFocus() override;
    bool removed(vgui::CView* parent) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    vgui::CView* newCopy() const override { return new MultiLineTextEdit(*this); }

    // IPlatformTextEditCallback
    vgui::CColor platformGetBackColor() const override { return getBackColor(); }
    vgui::CColor platformGetFontColor() const override { return getFontColor(); }
    // The font at the view's zoom, made again only when that size changes.
    vgui::CFontDesc* platformGetFont() const override;
    vgui::CHoriTxtAlign platformGetHoriTxtAlign() const override { return getHoriAlign(); }
    const std::string& platformGetText() const override { return getText(); }
    const std::string& platformGetPlaceholderText() const override { return placeholder_; }
    vgui::CRect platformGetSize() const override;
    vgui::CRect platformGetVisibleSize() const override { return platformGetSize(); }
    vgui::CPoint platformGetTextInset() const override { return getTextInset(); }
    void platformLooseFocus(bool returnPressed) override;
    bool platformOnKeyboardEvent(vgui::KeyboardEvent& event) override;
    void platformTextDidChange() override;
    bool platformIsSecureTextEdit() override { return secure_; }

    // IMouseObserver: a press outside the view ends the edit and applies it.
    void onMouseEntered(vgui::CView*, vgui::CFrame*) override {}
    void onMouseExited(vgui::CView*, vgui::CFrame*) override {}
    void onMouseEvent(vgui::MouseEvent& event, vgui::CFrame* frame) override;

protected:
    MultiLineTextEdit(const MultiLineTextEdit& other);

private:
    void startEditing();
    // With apply, a text that differs from the label's is applied as one edit.
    void endEditing(bool apply, bool returnPressed);
    void applyText(const std::string& text);
    vgui::TextEditLook editLook() const;
    // The line the editor draws on: the text area's top line.
    vgui::CRect editLineRect() const;

    std::unique_ptr<vgui::TextEditSession> editor_;
    StringToValueFunction stringToValue_;
    ValueToStringFunction valueToString_;
    std::string placeholder_;
    bool immediateTextChange_ = false;
    bool secure_ = false;
    bool returnPressed_ = false;
    bool leaving_ = false;
    bool startedByPress_ = false;
    mutable vgui::SharedPointer<vgui::CFontDesc> scaledFont_;
    vgui::DispatchList<Listener> textEditListeners_;
};
