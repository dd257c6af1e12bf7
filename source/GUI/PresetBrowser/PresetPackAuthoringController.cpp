/*
 * Connects the views of the authoring dialog with a context that the edit controller keeps.
 * verifyView() collects the views as they are created and joins the held context or makes one.
 * Edits go through valueChanged() into the context, whose messages return through update() and
 * redraw the views. The OK button asks for an output file and starts the build, and later shows
 * the pack; close() discards the context, empties the held slot and takes the dialog out of the
 * window.
 */
#include "source/GUI/PresetBrowser/PresetPackAuthoringController.h"

#include "platform/KnownFolders.h"
#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CMultiLineTextLabel.h"
#include "sdk/gui/controls/CTextButton.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "source/GUI/PresetBrowser/MultiLineTextEdit.h"
#include "source/GUI/Views/FileDropTarget.h"
#include "source/GUI/Views/VellControlBase.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/frame/CNewFileSelector.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PresetBrowser/PresetPackAuthoringContext.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/ImageView.h"

#include <algorithm>

using namespace vgui;

namespace {

constexpr const char* kNoLogText = "Log messages here";

}  // namespace

PresetPackAuthoringController::PresetPackAuthoringController(IController* parent,
                                                             INorvaController* controller,
                                                             const UIDescription* description,
                                                             IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{}

PresetPackAuthoringController::~PresetPackAuthoringController()
{
    // The edit controller may keep the context after this dialog's views are gone; without this it
    // would go on notifying a destroyed object.
    if (context_)
        context_->removeDependent(this);
}

std::shared_ptr<PresetPackAuthoringContext>* PresetPackAuthoringController::heldContext() const
{
    // Returns the address of the slot, not a copy of the pointer, so that open() can fill it and
    // close() can empty it. Null without a controller.
    return norva_ ? &norva_->presetPackAuthoringContext() : nullptr;
}

const std::string& PresetPackAuthoringController::location() const
{
    // Static, so that the returned reference stays valid after the call.
    static const std::string none;
    return norva_ ? norva_->getPresetBrowserState().locationFilter : none;
}

std::string PresetPackAuthoringController::packFolder() const
{
    return PresetPackAuthoringContext::packFolder(location());
}

CView* PresetPackAuthoringController::verifyView(CView* view, const UIAttributes& attributes,
                                                 const UIDescription* description)
{
    // This runs for each view, and only the first call finds no context. It has to come before the
    // views are filled below.
    if (!context_)
        open();
    const std::string* label = attributes.getAttributeValue("uidesc-label");
    if (label) {
        const std::string& name = *label;
        // The labels are tested one after another, and a view without a label skips them all. The
        // drop target is made only after registerView() succeeded, because it is given
        // artworkView_.
        if (name == "PresetPackAuthoringDialog")
            registerView(view, root_);
        else if (name == "Name")
            registerView(view, nameField_);
        else if (name == "Author")
            registerView(view, authorField_);
        else if (name == "URL")
            registerView(view, urlField_);
        else if (name == "Description")
            registerView(view, descriptionField_);
        else if (name == "Bitmap" && registerView(view, artworkView_))
            artworkView_->setDropTarget(makeOwned<FileDropTarget>(artworkView_, this));
        else if (name == "BitmapEditButton")
            registerView(view, artworkButton_);
        else if (name == "AuthorLocked")
            registerView(view, authorLockedButton_);
        else if (name == "InitDisabledOscs")
            registerView(view, initOscsButton_);
        else if (name == "OK")
            registerView(view, okButton_);
        else if (name == "Cancel")
            registerView(view, cancelButton_);
    }
    // The log's views are found without a label: a view is tried as the log text first and,
    // failing that, as the scroll area around it.
    if (!registerView(view, logLabel_))
        registerView(view, logArea_);
    if (auto* control = dynamic_cast<CControl*>(view))
        if (!control->getListener())
            control->setListener(this);
    CView* verified = NorvaSubController::verifyView(view, attributes, description);
    // Views arrive one at a time, so the fields are filled again after each one; showContext()
    // skips those still null.
    if (context_)
        showContext();
    return verified;
}

void PresetPackAuthoringController::open()
{
    // A context already held is joined with its texts, log and running build, which is how a
    // reopened dialog continues. Without a controller there is no slot and this object alone owns
    // the new context.
    std::shared_ptr<PresetPackAuthoringContext>* held = heldContext();
    if (held && !*held)
        *held = PresetPackAuthoringContext::make(location());
    auto context = held ? *held : PresetPackAuthoringContext::make(location());
    // Leaves the former context before joining the next, so that one controller does not listen to
    // two.
    if (context_)
        context_->removeDependent(this);
    context_ = std::move(context);
    context_->addDependent(this);
}

void PresetPackAuthoringController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    // Messages from objects other than the context belong to the base class, whose message numbers
    // may mean something else.
    if (!context_ || changedUnknown != context_->unknownCast()) {
        NorvaSubController::update(changedUnknown, message);
        return;
    }
    switch (message) {
    case PresetPackAuthoringContext::kFieldsChanged:
        showContext();
        break;
    case PresetPackAuthoringContext::kLogGrew:
        showLog();
        break;
    case PresetPackAuthoringContext::kDiscarded:
        // Only detaches here; context_ stays set until close() or the destructor lets it go.
        context_->removeDependent(this);
        break;
    default:
        break;
    }
}

void PresetPackAuthoringController::showContext()
{
    // The caller has to make sure that context_ is set.
    const PresetPackAuthoringContext& context = *context_;
    const bool ready = context.getState() == PresetPackAuthoringContext::kReady;
    const std::pair<CTextEdit*, const std::string*> fields[] = {{authorField_, &context.getAuthor()},
                                                                {nameField_, &context.getName()},
                                                                {urlField_, &context.getURL()}};
    for (const auto& [field, text] : fields)
        if (field) {
            // A field being edited keeps its text, or a message arriving meanwhile would overwrite
            // what the user is typing.
            if (!field->isEditing())
                field->setText(*text);
            // The build works on a copy of the fields, so they take the mouse only before it
            // starts.
            field->setMouseEnabled(ready);
        }
    if (descriptionField_) {
        if (!descriptionField_->isEditing())
            descriptionField_->setText(context.getDescription());
        descriptionField_->setMouseEnabled(ready);
    }
    if (authorLockedButton_)
        authorLockedButton_->setValue(context.isAuthorLocked() ? 1.f : 0.f);
    if (initOscsButton_)
        initOscsButton_->setValue(context.getInitDisabledOscs() ? 1.f : 0.f);
    // Setting the background only when the bitmap differs saves a repaint of the artwork at each
    // message.
    if (artworkView_ && context.getArtwork() && artworkView_->getBackground() != context.getArtwork()) {
        artworkView_->setBackground(context.getArtwork());
        artworkView_->invalid();
    }
    if (okButton_) {
        okButton_->setTitle(context.getState() == PresetPackAuthoringContext::kFinished ? "SHOW PACK"
                                                                                        : "CREATE PACK");
        // Shown before the build to start it and afterwards only if there is a pack to show. It is
        // hidden during the build and after one that failed or was cancelled, since packPath_ is
        // empty then.
        okButton_->setVisible(ready || !context.getPackPath().empty());
    }
    if (cancelButton_)
        cancelButton_->setTitle(context.getState() == PresetPackAuthoringContext::kBuilding   ? "CANCEL"
                                : context.getState() == PresetPackAuthoringContext::kFinished ? "DONE"
                                                                                              : "CLOSE");
    showLog();
}

void PresetPackAuthoringController::showLog()
{
    if (!logLabel_ || !context_)
        return;
    // The text is set first, because the scroll offset below is taken from the container's height.
    logLabel_->setText(context_->getLog().empty() ? kNoLogText : context_->getLog());
    if (logArea_)
        logArea_->setScrollOffset(CPoint(0., logArea_->getContainerSize().getHeight()));
}

void PresetPackAuthoringController::valueChanged(CControl* control)
{
    if (context_) {
        // Author and name both appear in the install line, so a change of either stores both and
        // makes the log anew. Both fields must exist.
        if ((control == authorField_ || control == nameField_) && authorField_ && nameField_) {
            context_->setAuthor(authorField_->getText());
            context_->setName(nameField_->getText());
            context_->computeInstallText(packFolder());
        } else if (control == urlField_ && urlField_) {
            context_->setURL(urlField_->getText());
        } else if (control == descriptionField_ && descriptionField_) {
            context_->setDescription(descriptionField_->getText());
        } else if (control == authorLockedButton_) {
            context_->setAuthorLocked(control->getValue() != 0.f);
        } else if (control == initOscsButton_) {
            context_->setInitDisabledOscs(!context_->getInitDisabledOscs());
        } else if (control->getValue() == control->getMin()) {
            // The buttons act on release.
            if (control == artworkButton_) {
                chooseArtwork(control->getFrame());
            } else if (control == okButton_) {
                // Past kReady the button no longer builds: it shows the finished pack's file.
                if (context_->getState() != PresetPackAuthoringContext::kReady) {
                    showInFileBrowser(context_->getPackPath());
                } else if (nameField_ && nameField_->getText().empty()) {
                    // A pack needs a name and an author. An empty field gets the focus instead of
                    // the save dialog opening, the name being checked first.
                    if (CFrame* frame = nameField_->getFrame())
                        frame->setFocusView(nameField_);
                } else if (authorField_ && authorField_->getText().empty()) {
                    if (CFrame* frame = authorField_->getFrame())
                        frame->setFocusView(authorField_);
                } else {
                    showSaveDialog(control->getFrame());
                }
            } else if (control == cancelButton_) {
                close();
                // Returns without calling the base class, because close() may have removed the
                // control together with the dialog.
                return;
            }
        }
    }
    NorvaSubController::valueChanged(control);
}

DragOperation PresetPackAuthoringController::onDragEnter(CView* view, DragEventData data)
{
    return onDragMove(view, data);
}

DragOperation PresetPackAuthoringController::onDragMove(CView* view, DragEventData data)
{
    // Offers a copy only when the drag carries files. Whether the file is a picture is found out
    // at the drop.
    if (view && view == artworkView_)
        return context_ && !getDropFilePaths(data.drag).empty() ? DragOperation::Copy : DragOperation::None;
    return NorvaSubController::onDragMove(view, data);
}

bool PresetPackAuthoringController::onDrop(CView* view, DragEventData data)
{
    if (!view || view != artworkView_)
        return NorvaSubController::onDrop(view, data);
    const auto paths = getDropFilePaths(data.drag);
    // Only the first of several dropped files is used. One that does not load as a picture refuses
    // the drop and leaves the artwork as it was.
    if (!context_ || paths.empty() || !context_->loadArtwork(paths.front()))
        return false;
    // Called directly, because loadArtwork() sends no message when the path is the same as before.
    showContext();
    return true;
}

void PresetPackAuthoringController::chooseArtwork(CFrame* frame)
{
    if (!frame)
        return;
    auto selector = owned(CNewFileSelector::create(frame, CNewFileSelector::kSelectFile));
    if (!selector)
        return;
    selector->setTitle("Choose Preset Pack Artwork");
    selector->addFileExtension(CFileExtension("JPEG", "jpeg"));
    selector->addFileExtension(CFileExtension("jpeg", "jpg"));
    selector->addFileExtension(CFileExtension("PNG", "png"));
    // The selector may answer after the dialog closed and its context went; the weak pointer then
    // makes the answer do nothing.
    std::weak_ptr<PresetPackAuthoringContext> weak = context_;
    runFileSelector(selector, frame, [weak](CNewFileSelector* chosen) {
        const auto context = weak.lock();
        // No selected file means that the user cancelled.
        if (context && chosen->getNumSelectedFiles() > 0)
            context->loadArtwork(chosen->getSelectedFile(0));
    });
}

void PresetPackAuthoringController::showSaveDialog(CFrame* frame)
{
    if (!frame || !nameField_)
        return;
    auto selector = owned(CNewFileSelector::create(frame, CNewFileSelector::kSelectSaveFile));
    if (!selector)
        return;
    selector->setTitle("Save Preset Pack");
    const CFileExtension pack("Norva Preset Pack", "NorvaPack");
    selector->addFileExtension(pack);
    selector->setDefaultExtension(pack);
    selector->setDefaultSaveName(nameField_->getText());
    std::string desktop;
    // When the desktop folder cannot be found, the selector keeps its own starting folder.
    if (platform::knownFolderPath(platform::KnownFolder::Desktop, desktop))
        selector->setInitialDirectory(desktop);
    std::weak_ptr<PresetPackAuthoringContext> weak = context_;
    // Taken before the selector runs, so that a change of the location filter while it is open
    // does not change what is packed.
    const std::string folder = packFolder();
    runFileSelector(selector, frame, [weak, folder](CNewFileSelector* chosen) {
        const auto context = weak.lock();
        if (!context || chosen->getNumSelectedFiles() == 0)
            return;
        // The author is stored once a file is chosen, and the next context made by make() starts
        // with it.
        Prefs::instance().setStringPref(Prefs::Text::DefaultAuthor, context->getAuthor());
        context->startBuild(folder, chosen->getSelectedFile(0));
    });
}

void PresetPackAuthoringController::close()
{
    // Holds the context until this object has detached and the slot is empty, so that it is not
    // destroyed halfway through these steps.
    auto keep = context_;
    if (context_) {
        context_->discard();
        // context_ is still needed here, so it is cleared only after the detaching, which does not
        // rely on the kDiscarded message having arrived.
        context_->removeDependent(this);
        context_ = nullptr;
    }
    if (std::shared_ptr<PresetPackAuthoringContext>* held = heldContext())
        held->reset();
    keep.reset();
    // The dialog is the view on top of the editor's window that holds the page's views.
    CView* root = root_ ? root_ : cancelButton_;
    // Climbs until the parent is the frame: from the cancel button through its containers to the
    // dialog view, which is what has to be removed. Without a frame it stops at the topmost view.
    while (root && root->getParentView() && root->getParentView() != root->getFrame())
        root = root->getParentView();
    if (!root)
        return;
    auto* parent = root->getParentView() ? root->getParentView()->asViewContainer() : nullptr;
    if (!parent)
        return;
    CFrame* frame = root->getFrame();
    // The click that closes the dialog may still be passing through these views, so the removal
    // waits for its end. The shared pointers keep parent and view alive until then.
    if (frame && frame->inEventProcessing())
        frame->doAfterEventProcessing(
            [parent = shared(parent), view = shared(root)] { parent->removeView(view.get()); });
    else
        parent->removeView(root);
}
