#pragma once

#include "sdk/gui/controls/CTextEdit.h"
#include "source/Core/Messages/DialogRequest.h"
#include "source/GUI/Views/VellControl.h"

#include <string>
#include <vector>

namespace vgui {
class CFrame;
}

// The in-editor dialog panel: a title, a message of up to 100-byte lines, one or two buttons and,
// for prompts, a one-line text field. A press on a button sets the value (1 for the first, 0.8
// for the second) and tells the listener; the page that shows the dialog reads the text and the
// request's callback from it.
class RuskDialog : public VellControl, public vgui::ITextEditListener
{
public:
    static constexpr float kFirstButtonValue = 1.f;
    static constexpr float kSecondButtonValue = 0.8f;
    static constexpr size_t kMaxLineBytes = 100;

    RuskDialog(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~RuskDialog() override;

    // Takes the request's style, title, message, text and callback and lays the panel out. A
    // style with a text field starts editing at once.
    void configure(vgui::CFrame* frame, const DialogRequest& request);

    int32_t getStyle() const { return style_; }
    const std::string& getTitle() const { return title_; }
    const std::vector<std::string>& getLines() const { return lines_; }
    const std::vector<std::string>& getButtonLabels() const { return buttons_; }
    const std::string& getInputText() const { return inputText_; }
    const DialogRequest::Callback& getCallback() const { return callback_; }
    vgui::CRect getButtonRect(size_t index) const { return index == 0 ? firstButton_ : secondButton_; }
    const vgui::CRect& getTextFieldRect() const { return textField_; }
    bool hasTextField() const { return textField_.getHeight() > 0.; }
    // The field while it is open for typing, else null.
    vgui::CTextEdit* getTextEdit() const { return textEdit_.get(); }

    // The labels of the buttons of a style, first then second.
    static std::vector<std::string> buttonLabelsFor(int32_t style);
    static bool hasTextFieldStyle(int32_t style);
    // The message split at "\n", each line cut into pieces of at most kMaxLineBytes bytes that
    // end on whole UTF-8 characters.
    static std::vector<std::string> splitMessage(const std::string& message);

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    // Opens the text field for typing; looseFocus takes what was typed into the input text.
    void takeFocus() override;
    void looseFocus() override;
    bool removed(vgui::CView* parent) override;

    // ITextEditListener: Return or a click elsewhere ended the typing.
    void onTextEditPlatformControlLostFocus(vgui::CTextEdit* textEdit) override;

private:
    void layout();
    bool isInButton(const vgui::CPoint& where) const;
    void closeTextEdit(bool takeText);

    int32_t style_ = DialogRequest::kAlert;
    // The size the panel has for every style but the missing folder's.
    vgui::CRect panelSize_;
    bool hasPanelSize_ = false;
    DialogRequest::Callback callback_;
    std::string inputText_;
    std::string title_;
    std::vector<std::string> lines_;
    std::vector<std::string> buttons_;
    vgui::CRect titleRect_;
    vgui::CRect messageRect_;
    vgui::CRect textField_;
    vgui::CRect firstButton_;
    vgui::CRect secondButton_;
    vgui::CPoint mouse_{-1., -1.};
    bool hovered_ = false;
    vgui::SharedPointer<vgui::CTextEdit> textEdit_;
    vgui::SharedPointer<vgui::CFontDesc> titleFont_;
    vgui::SharedPointer<vgui::CFontDesc> messageFont_;
    vgui::SharedPointer<vgui::CFontDesc> fieldFont_;
    vgui::SharedPointer<vgui::CFontDesc> buttonFont_;
};
