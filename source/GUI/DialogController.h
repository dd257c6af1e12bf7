#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/IDialogNotifier.h"
#include "source/GUI/NorvaSubController.h"

#include <functional>

class NorvaController;
class RuskDialog;

// Shows the controller's in-editor dialogs one at a time: the "Dialog" template's panel as the
// frame's modal view. Queued requests are taken one per animation tick while no dialog shows;
// the pressed button and the typed text go to the request's callback. While its editor is open
// it is one of the controller's dialog presenters.
class DialogController : public NorvaSubController, public IDialogPresenter
{
public:
    // A message without buttons: it replaces a dialog that is showing.
    static constexpr int32_t kStyleReplacing = 6;
    static constexpr uint32_t kDismissDelayMs = 10;

    using FrameSource = std::function<vgui::CFrame*()>;

    DialogController(vgui::IController* parent, INorvaController* controller,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop,
                     FrameSource frame);
    ~DialogController() override;

    // IDialogPresenter. A request arriving while a dialog shows waits in the controller's queue
    // for its turn, unless its style replaces the one showing.
    void showDialog(DialogRequest request) override;
    bool isShowingDialog() const override;

    void animate() override;
    void onAnimationTick() override { animate(); }
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    // Ends the modal view of the dialog showing; the panel stays in its container.
    void dismissCurrentDialog();

    // The editor closes: no more dialogs here, and the panel's views go (they hold this page).
    void editorClosing();

    RuskDialog* getDialogView() const { return dialogView_; }
    vgui::CView* getDialogContainer() const { return dialogContainer_.get(); }

private:
    bool dialogAttached() const;

    FrameSource frame_;
    vgui::IRunLoopService* runLoop_;
    NorvaController* presenterHost_ = nullptr;
    vgui::SharedPointer<vgui::CView> dialogContainer_;
    RuskDialog* dialogView_ = nullptr;
    bool modalOpen_ = false;
    vgui::ModalViewSessionID modalId_ = 0;
};
