/*
 * Shows one dialog at a time as a modal view of the editor's frame and reports the button pressed.
 * A request enters through showDialog, directly or from the controller's queue by way of animate;
 * the panel is built once from its template, and verifyView catches the dialog view inside it. A
 * press arrives in valueChanged, which schedules the dismissal and then runs the request's
 * callback. modalOpen_ and modalId_ tie the start of a session to its end.
 */
#include "source/GUI/DialogController.h"

#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/Views/RuskDialog.h"

using namespace vgui;

namespace {

constexpr const char* kDialogTemplate = "Dialog";

}  // namespace

DialogController::DialogController(IController* parent, INorvaController* controller,
                                   const UIDescription* description, IRunLoopService* runLoop,
                                   FrameSource frame)
    : NorvaSubController(parent, controller, description, runLoop), frame_(std::move(frame)),
      runLoop_(runLoop), presenterHost_(dynamic_cast<NorvaController*>(controller))
{
    // With another kind of controller presenterHost_ is null, and requests come only through the
    // queue or a direct call.
    if (presenterHost_)
        presenterHost_->addDialogPresenter(this);
}

DialogController::~DialogController()
{
    if (presenterHost_)
        presenterHost_->removeDialogPresenter(this);
    dismissCurrentDialog();
}

bool DialogController::dialogAttached() const
{
    return dialogContainer_ && dialogContainer_->isAttached();
}

bool DialogController::isShowingDialog() const
{
    return dialogAttached();
}

void DialogController::animate()
{
    // Nothing is popped while a dialog is up, so waiting requests stay in the queue.
    if (dialogAttached() || !controller_)
        return;
    DialogRequest request;
    if (controller_->getControllerContext().dialogQueue.tryPop(request))
        showDialog(std::move(request));
}

void DialogController::showDialog(DialogRequest request)
{
    if (dialogAttached()) {
        if (request.style != kStyleReplacing) {
            // Its turn comes when the dialog showing has gone.
            if (controller_)
                controller_->getControllerContext().dialogQueue.push(std::move(request));
            return;
        }
        dismissCurrentDialog();
    }
    const auto* description = getDescription();
    if (!dialogContainer_ && description) {
        // createView runs verifyView on the views it makes, which sets dialogView_; the container
        // is then reused for later requests.
        if (auto* view = description->createView(kDialogTemplate, this))
            dialogContainer_ = owned(view);
    }
    CFrame* frame = frame_ ? frame_() : nullptr;
    if (!dialogContainer_ || !dialogView_ || !frame)
        return;
    dialogView_->configure(frame, request);
    dialogContainer_->remember();  // the frame's reference while the session runs
    const auto id = frame->beginModalViewSession(dialogContainer_.get());
    modalOpen_ = id.has_value();
    modalId_ = id.value_or(0);
    if (!modalOpen_) {
        // No session took the reference added above, so it is given back here.
        dialogContainer_->forget();
        return;
    }
    // The field takes the keyboard once the panel is in the frame.
    if (dialogView_->hasTextField())
        dialogView_->takeFocus();
}

CView* DialogController::verifyView(CView* view, const UIAttributes& attributes,
                                    const UIDescription* description)
{
    if (auto* dialog = dynamic_cast<RuskDialog*>(view)) {
        if (dialog->getListener() != this)
            dialog->setListener(this);
        registerView(view, dialogView_);
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void DialogController::valueChanged(CControl* control)
{
    // A zero value is no press and goes to the base class alone.
    if (control != dialogView_ || !dialogView_ || control->getValue() == 0.f) {
        NorvaSubController::valueChanged(control);
        return;
    }
    dialogView_->looseFocus();
    if (dialogAttached()) {
        // Later, so the panel is not taken away while it still handles the press.
        auto self = vst3::IPtr<DialogController>::share(this);
        if (!runLoop_ || !Call::later(
                             runLoop_, [self] { self->dismissCurrentDialog(); }, kDismissDelayMs))
            dismissCurrentDialog();
    }
    const float value = control->getValue();
    DialogButton button;
    if (value == RuskDialog::kFirstButtonValue)
        button = DialogButton::kOK;
    else if (value == RuskDialog::kSecondButtonValue)
        button = DialogButton::kCancel;
    else
        return;
    // The panel is normally still attached here, as its dismissal waits 10 ms; an ordinary request
    // made by the callback therefore joins the queue and shows at a later tick.
    if (const auto callback = dialogView_->getCallback())
        callback(button, dialogView_->getInputText());
    NorvaSubController::valueChanged(control);
}

void DialogController::editorClosing()
{
    if (presenterHost_)
        presenterHost_->removeDialogPresenter(this);
    // Cleared so that the destructor does not remove this presenter a second time.
    presenterHost_ = nullptr;
    dismissCurrentDialog();
    dialogContainer_ = nullptr;
}

void DialogController::dismissCurrentDialog()
{
    // Without an open session there is nothing to end, so a repeated call changes nothing.
    if (dialogContainer_ && modalOpen_) {
        auto* frame = dialogContainer_->getFrame();
        // If the frame does not accept the end of the session, the panel is taken out by hand, but
        // only while it is still a direct child of the frame.
        if (frame && !frame->endModalViewSession(modalId_) && dialogContainer_->getParentView() == frame)
            frame->removeView(dialogContainer_.get());
    }
    modalOpen_ = false;
    modalId_ = 0;
}
