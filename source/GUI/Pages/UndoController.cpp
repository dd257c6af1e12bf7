/*
 * Ties two tagged buttons, a menu entry and two key combinations to one undo manager. Commands go
 * to the manager, and showButtons reads its position and size back to set the buttons' visibility,
 * both when a button is registered and when the manager reports a change. Without a manager the
 * commands do nothing.
 */
#include "source/GUI/Pages/UndoController.h"

#include "source/Core/Prefs.h"
#include "source/GUI/Views/VellOptionMenu.h"

using namespace vgui;

namespace {

// The context menu's style: several entries may carry a check mark.
constexpr int32_t kContextMenuStyle = 1024;

}  // namespace

UndoController::UndoController(IController* parent, INorvaController* controller,
                               const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{
    if (undo_)
        undo_->addObserver(this);
}

UndoController::~UndoController()
{
    // Pairs with addObserver in the constructor, so the manager does not notify a destroyed
    // controller.
    if (undo_)
        undo_->removeObserver(this);
}

CView* UndoController::verifyView(CView* view, const UIAttributes& attributes,
                                  const UIDescription* description)
{
    if (auto* control = dynamic_cast<CControl*>(view)) {
        const int32_t tag = control->getTag();
        if (tag == kUndoTag || tag == kRedoTag) {
            registerView(control, tag == kUndoTag ? undoButton_ : redoButton_);
            control->setListener(this);
            // Runs as each button arrives, when the other may not exist yet.
            showButtons();
        }
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void UndoController::showButtons()
{
    if (!undo_)
        return;
    // With 3 steps, position 0 shows redo alone, position 1 shows both buttons and position 3
    // shows undo alone.
    if (undoButton_)
        undoButton_->setVisible(undo_->position() != 0);
    if (redoButton_)
        redoButton_->setVisible(undo_->position() < undo_->size());
}

void UndoController::undoStateChanged()
{
    showButtons();
}

void UndoController::valueChanged(CControl* control)
{
    if (!undo_ || control->getValue() <= 0.f)
        return;
    if (control == undoButton_)
        undo_->undo();
    else if (control == redoButton_)
        undo_->redo();
}

COptionMenu* UndoController::createContextMenu(CView*, const CPoint&, const CButtonState&)
{
    auto* menu = new VellOptionMenu(kContextMenuStyle);
    // The entry captures the manager rather than this controller, so it does not need the page
    // when chosen.
    UndoManager* undo = undo_;
    auto* clear = new LambdaMenuItem("Clear Undo History", [undo] {
        if (undo)
            undo->clear();
    });
    clear->setEnabled(undo && undo->size() > 0);
    menu->addEntry(clear);
    return menu;
}

void UndoController::onKeyboardEvent(KeyboardEvent& event, CFrame*)
{
    if (!undo_ || event.type != EventType::KeyDown || !event.modifiers.is(ModifierKey::Control))
        return;
    if (event.character == U'z' && Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts)) {
        undo_->undo();
        event.consumed = true;
    } else if (event.character == U'y') {
        undo_->redo();
        event.consumed = true;
    }
}
