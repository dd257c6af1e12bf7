#pragma once

#include "source/GUI/NorvaSubController.h"

#include <memory>

class ImageView;
class MultiLineTextEdit;
class PresetPackAuthoringContext;

namespace vgui {
class CMultiLineTextLabel;
class CScrollView;
class CTextButton;
class CTextEdit;
}  // namespace vgui

// The pack authoring dialog ("PresetPackAuthoringDialog"): the pack's name, author, address,
// description and artwork, the install text with the non-portable file names, and the build with
// its log. The pack being authored lives in the edit controller, so that the dialog shows it again
// when it reopens; "CLOSE", "CANCEL" and "DONE" discard it and close the dialog.
class PresetPackAuthoringController : public NorvaSubController
{
public:
    PresetPackAuthoringController(vgui::IController* parent, INorvaController* controller,
                                  const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~PresetPackAuthoringController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    // A file dropped on the artwork view becomes the artwork when it reads as a picture.
    vgui::DragOperation onDragEnter(vgui::CView* view, vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::CView* view, vgui::DragEventData data) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;

    PresetPackAuthoringContext* getContext() const { return context_.get(); }
    vgui::CTextButton* getOKButton() const { return okButton_; }
    vgui::CTextButton* getCancelButton() const { return cancelButton_; }
    vgui::CTextEdit* getNameField() const { return nameField_; }
    vgui::CTextEdit* getAuthorField() const { return authorField_; }
    vgui::CMultiLineTextLabel* getLogLabel() const { return logLabel_; }
    ImageView* getArtworkView() const { return artworkView_; }
    vgui::CControl* getArtworkButton() const { return artworkButton_; }

    // The folder of the location being packed.
    std::string packFolder() const;

private:
    void open();
    void showContext();
    void showLog();
    void showSaveDialog(vgui::CFrame* frame);
    void chooseArtwork(vgui::CFrame* frame);
    void close();
    std::shared_ptr<PresetPackAuthoringContext>* heldContext() const;
    const std::string& location() const;

    std::shared_ptr<PresetPackAuthoringContext> context_;
    vgui::CView* root_ = nullptr;
    vgui::CTextEdit* nameField_ = nullptr;
    vgui::CTextEdit* authorField_ = nullptr;
    vgui::CTextEdit* urlField_ = nullptr;
    MultiLineTextEdit* descriptionField_ = nullptr;
    ImageView* artworkView_ = nullptr;
    vgui::CControl* artworkButton_ = nullptr;
    vgui::CControl* authorLockedButton_ = nullptr;
    vgui::CControl* initOscsButton_ = nullptr;
    vgui::CTextButton* okButton_ = nullptr;
    vgui::CTextButton* cancelButton_ = nullptr;
    vgui::CScrollView* logArea_ = nullptr;
    vgui::CMultiLineTextLabel* logLabel_ = nullptr;
};
