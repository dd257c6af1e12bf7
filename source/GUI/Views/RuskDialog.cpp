/*
 * Shows a request as a panel with a message and buttons, turns presses into control values and
 * lays a temporary text edit over its field. configure copies the request and layout derives the
 * rectangles that drawing and mouse handling share. While textEdit_ is set, the typed text lives
 * in that child view; closeTextEdit brings it back into inputText_ or discards it. Focus loss and
 * the first button take the text, while a new configure, removal from the parent and destruction
 * drop it.
 */
#include "source/GUI/Views/RuskDialog.h"

#include "source/GUI/Views/DeferredRemoval.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/views/CViewContainer.h"

#include <cctype>

using namespace vgui;

namespace {

constexpr CColor kPanel{31, 42, 52, 240};
constexpr CColor kFieldBack{31, 42, 52, 255};
constexpr CColor kAccent{74, 202, 255, 255};
constexpr CColor kAccentClear{74, 202, 255, 0};
constexpr CColor kButtonHover{94, 212, 255, 255};
constexpr CColor kButtonText{25, 34, 42, 255};
constexpr CColor kWhite{255, 255, 255, 255};
constexpr CColor kBlack{0, 0, 0, 255};
constexpr CCoord kLineHeight = 22.;

// The longest start of the text of at most limit bytes that ends on a whole character (at least
// one character, so a line always moves on).
size_t cutAt(std::string_view text, size_t limit)
{
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + utf8::sequenceLength(static_cast<unsigned char>(text[end]));
        // With a limit of 100, a three-byte character starting at byte 99 would end at 102, so the
        // cut stays at 99.
        if (next > limit && end > 0)
            break;
        // A sequence broken off at the end of the text can claim more bytes than remain, so the
        // end is clamped.
        end = std::min(next, text.size());
    }
    return end;
}

// Empty text gives false, so closeTextEdit keeps the earlier inputText_ when the field was
// cleared. Bytes from 0x80 up pass as parts of UTF-8 characters, and the unsigned cast keeps the
// argument of isprint in its valid range.
bool beginsPrintable(const std::string& text)
{
    if (text.empty())
        return false;
    const auto first = static_cast<unsigned char>(text[0]);
    return first >= 0x80 || std::isprint(first);
}

}  // namespace

RuskDialog::RuskDialog(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag),
      titleFont_(makeOwned<CFontDesc>(kNormalFont->getName(), 16., kBoldFace)),
      messageFont_(makeOwned<CFontDesc>(kNormalFont->getName(), 16.)),
      fieldFont_(makeOwned<CFontDesc>(kNormalFont->getName(), 16.)),
      buttonFont_(makeOwned<CFontDesc>(kNormalFont->getName(), 14., kBoldFace))
{
    // The range has to hold both button values, 0.8 and 1; 0 stands for no press.
    setMin(0.f);
    setMax(1.f);
}

RuskDialog::~RuskDialog()
{
    // The edit may stay in its parent until the current event ends, so its pointer to this
    // listener has to go now.
    closeTextEdit(false);
}

std::vector<std::string> RuskDialog::splitMessage(const std::string& message)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t newline = message.find('\n', start);
        std::string_view line(message.data() + start,
                              (newline == std::string::npos ? message.size() : newline) - start);
        // The body runs once even for an empty line, so blank lines keep their place: "a\n\nb"
        // gives three entries, and an empty message gives one empty entry.
        do {
            const size_t cut = cutAt(line, kMaxLineBytes);
            lines.emplace_back(line.substr(0, cut));
            line.remove_prefix(cut);
        } while (!line.empty());
        if (newline == std::string::npos)
            break;
        start = newline + 1;
    }
    return lines;
}

bool RuskDialog::hasTextFieldStyle(int32_t style)
{
    return style == DialogRequest::kTextEntry || style == DialogRequest::kTextPrompt;
}

std::vector<std::string> RuskDialog::buttonLabelsFor(int32_t style)
{
    switch (style) {
    case DialogRequest::kQuestion:
    case DialogRequest::kTextPrompt:
        return {"OK", "Cancel"};
    case DialogRequest::kTextEntry:
        return {"OK", "Guess"};
    case DialogRequest::kLocateFolder:
        return {"Locate"};
    case DialogRequest::kUpdateNotice:
        return {"Download", "Cancel"};
    // layout and the hit tests choose between one and two buttons by the number of labels returned
    // here.
    default:
        return {"OK"};
    }
}

void RuskDialog::configure(CFrame* frame, const DialogRequest& request)
{
    // Discards what was typed for the previous request. It also clears textEdit_, without which
    // takeFocus would return early and open no field for the new one.
    closeTextEdit(false);
    // Kept from the first call only, so a later request gets the panel's own size back after a
    // missing folder has stretched the view.
    if (!hasPanelSize_) {
        panelSize_ = getViewSize();
        hasPanelSize_ = true;
    }
    style_ = request.style;
    callback_ = request.callback;
    title_ = request.title;
    inputText_ = request.inputText;
    lines_ = splitMessage(request.message);
    // A missing folder covers the whole editor; the others show on the panel's own place.
    CRect size = panelSize_;
    if (style_ == DialogRequest::kLocateFolder && frame && frame->getNbViews() > 0)
        size = frame->getView(0)->getViewSize();
    if (size != getViewSize()) {
        setViewSize(size);
        setMouseableArea(size);
    }
    buttons_ = buttonLabelsFor(style_);
    value = 0.f;
    mouse_ = {-1., -1.};
    hovered_ = false;
    // Needs the new style, labels and view size in place, and has to come before hasTextField,
    // which reads the height of the rectangle set here.
    layout();
    setDirty();
    if (hasTextField())
        takeFocus();
}

void RuskDialog::layout()
{
    const CRect r = getViewSize();
    const CCoord centre = r.left + r.getWidth() / 2.;
    titleRect_ = CRect(r.left + 32., r.top + 64., r.right - 32., r.top + 139.);
    messageRect_ = CRect(r.left + 32., r.top + 140., r.right - 32., r.bottom - 140.);
    // Styles without a field get a rectangle of zero height, which is what hasTextField tests.
    textField_ = hasTextFieldStyle(style_) ? CRect(r.left + 240., r.top + 243., r.right - 240., r.top + 273.)
                                           : CRect(r.left + 240., r.top + 243., r.right - 240., r.top + 243.);
    const CCoord top = r.bottom - 98.;
    const CCoord bottom = r.bottom - 64.;
    // Two buttons are 90 wide with a gap of 40 around the centre; a single one is 90 wide and
    // centred.
    if (buttons_.size() == 2) {
        firstButton_ = CRect(centre - 110., top, centre - 20., bottom);
        secondButton_ = CRect(centre + 20., top, centre + 110., bottom);
    } else {
        firstButton_ = CRect(centre - 45., top, centre + 45., bottom);
        secondButton_ = CRect();
    }
}

bool RuskDialog::isInButton(const CPoint& where) const
{
    return (!buttons_.empty() && firstButton_.pointInside(where)) ||
           (buttons_.size() == 2 && secondButton_.pointInside(where));
}

void RuskDialog::draw(CDrawContext* context)
{
    const CRect r = getViewSize();
    CRect panel = r;
    panel.inset(1., 1.);
    context->setFillColor(kPanel);
    context->setFrameColor(kBlack);
    context->setLineWidth(2.);
    context->drawRect(panel, kDrawFilledAndStroked);

    // Accent strokes: transparent at the outer ends, opaque at the centre.
    const CCoord centre = r.left + r.getWidth() / 2.;
    auto gradient = CGradient::create(0., 1., kAccentClear, kAccent);
    for (const CCoord top : {r.top + 2., r.bottom - 5.})
        for (const CCoord outer : {r.left + 32., r.right - 32.}) {
            // On the right half the outer end lies beyond the centre, so the edges are sorted for
            // the rectangle while the gradient still runs from the outer end inwards.
            const CRect band(std::min(outer, centre), top, std::max(outer, centre), top + 2.);
            auto path = context->createRoundRectGraphicsPath(band, 0.);
            if (path && gradient)
                context->fillLinearGradient(*path, *gradient, CPoint(outer, top), CPoint(centre, top));
        }

    context->setLineWidth(1.);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const CRect button = getButtonRect(i);
        auto path = context->createRoundRectGraphicsPath(button, 3.);
        if (!path)
            continue;
        context->setFillColor(button.pointInside(mouse_) ? kButtonHover : kAccent);
        context->drawGraphicsPath(*path, CDrawContext::kPathFilled);
        context->setFrameColor(kBlack);
        context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
        context->setFont(buttonFont_);
        context->setFontColor(kButtonText);
        context->drawString(buttons_[i], button, kCenterText);
    }

    if (hasTextField()) {
        context->setFrameColor(kAccent);
        context->setLineWidth(2.);
        context->drawRect(textField_, kDrawStroked);
        // An open edit shows the text itself; drawing inputText_ as well would put the older text
        // beneath it.
        if (!textEdit_) {
            context->setFont(fieldFont_);
            context->setFontColor(kWhite);
            context->drawString(inputText_, textField_, kCenterText);
        }
    }

    context->setFont(titleFont_);
    context->setFontColor(kAccent);
    context->drawString(title_, titleRect_, kCenterText);

    context->setFont(messageFont_);
    context->setFontColor(kWhite);
    // 11 is half of kLineHeight, so the block is centred: three lines start 33 above the middle
    // and take up 66. Change both together.
    CCoord top = messageRect_.top + messageRect_.getHeight() / 2. - 11. * static_cast<CCoord>(lines_.size());
    for (const auto& line : lines_) {
        context->drawString(line, CRect(messageRect_.left, top, messageRect_.right, top + kLineHeight),
                            kCenterText);
        top += kLineHeight;
    }
    setDirty(false);
}

CMouseEventResult RuskDialog::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    // Cleared so that a press outside the buttons fails the test below and reports nothing, even
    // after an earlier button press.
    value = 0.f;
    if (hasTextField() && !(textEdit_ && textEdit_->isEditing()) && textField_.pointInside(where)) {
        beginEdit();
        takeFocus();
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (buttons_.size() == 2 && secondButton_.pointInside(where))
        value = kSecondButtonValue;
    else if (!buttons_.empty() && firstButton_.pointInside(where)) {
        // What is being typed counts.
        closeTextEdit(true);
        value = kFirstButtonValue;
    }
    // Comes after closeTextEdit, so a listener that reads getInputText on the first button gets
    // the text just typed.
    if (value > 0.f)
        valueChanged();
    return kMouseEventHandled;
}

CMouseEventResult RuskDialog::onMouseMoved(CPoint& where, const CButtonState&)
{
    mouse_ = where;
    const bool inside = isInButton(where);
    // hovered_ covers both buttons together. A quick move can jump from one to the other without
    // changing it, so moves inside a button redraw too, and draw picks the highlight from mouse_.
    if (inside != hovered_) {
        hovered_ = inside;
        setDirty();
    } else if (inside)
        setDirty();
    return kMouseEventHandled;
}

CMouseEventResult RuskDialog::onMouseUp(CPoint&, const CButtonState&)
{
    // Puts the pointer back to its initial place off the buttons, which drops the highlight until
    // the next move.
    mouse_ = {-1., -1.};
    hovered_ = false;
    setDirty();
    return kMouseEventHandled;
}

void RuskDialog::takeFocus()
{
    // Does nothing while a field is open or while the dialog has no parent or frame. In the latter
    // case draw shows inputText_, and a later press on the field can open it.
    if (textEdit_ || !hasTextField())
        return;
    auto* parent = getParentView() ? getParentView()->asViewContainer() : nullptr;
    CFrame* frame = getFrame();
    if (!parent || !frame)
        return;
    // The field lies over the dialog's own text field, inside the dialog's container.
    CRect field = textField_;
    // Leaves the sides of the accent frame, drawn 2 wide around textField_, uncovered by the
    // edit's background.
    field.left += 2.;
    field.right -= 2.;
    auto* edit = new CTextEdit(field, nullptr, -1, inputText_);
    edit->setBackColor(kFieldBack);
    edit->setFontColor(kWhite);
    edit->setFont(fieldFont_);
    edit->setHoriAlign(kCenterText);
    edit->setStyle(kNoFrame);
    edit->registerTextEditListener(this);
    // Set before the edit is added and focused, so a nested takeFocus returns early and a focus
    // notice can be matched to this field. The shared pointer holds its own reference beside the
    // one the parent takes.
    textEdit_ = shared(edit);
    parent->addView(edit);  // takes the creation reference
    frame->setFocusView(edit);
    setDirty();
}

void RuskDialog::looseFocus()
{
    closeTextEdit(true);
}

void RuskDialog::closeTextEdit(bool takeText)
{
    if (!textEdit_)
        return;
    // textEdit_ is emptied and the listener removed before looseFocus, so a callback caused by the
    // commit finds no open field and cannot run this twice. The local pointer keeps the edit alive
    // until the end.
    auto edit = std::move(textEdit_);
    textEdit_ = nullptr;
    edit->unregisterTextEditListener(this);
    if (takeText && edit->isEditing())
        edit->looseFocus();  // commits what was typed into the field's text
    if (takeText) {
        std::string typed = edit->getText();
        // A long text that starts with a control character lost its first byte to a stray key.
        if (typed.size() > 20 && !beginsPrintable(typed))
            typed.erase(0, 1);
        // Only a changed text that begins printably is stored, inside a beginEdit and endEdit
        // pair; otherwise inputText_ stays as it was.
        if (typed != inputText_ && beginsPrintable(typed)) {
            beginEdit();
            inputText_ = typed;
            setDirty();
            endEdit();
        }
    }
    // The field goes once the event that ended it is done with it.
    removeFromParentAfterEvent(edit.get());
    setDirty();
}

bool RuskDialog::removed(CView* parent)
{
    // Done before the base class handles the removal. The typed text is dropped, so taking the
    // dialog away does not start an edit.
    closeTextEdit(false);
    return VellControl::removed(parent);
}

void RuskDialog::onTextEditPlatformControlLostFocus(CTextEdit* textEdit)
{
    // Ignores a notice from a field other than the one now open.
    if (textEdit == textEdit_.get())
        closeTextEdit(true);
}
