#pragma once

#include "sdk/gui/frame/FrameInterfaces.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/NorvaSubController.h"

// The undo and redo buttons: each is shown only while there is a step to undo or redo, a press
// performs it, their context menu clears the history, and Ctrl+Z / Ctrl+Y work from anywhere in
// the editor.
class UndoController : public NorvaSubController, public vgui::IKeyboardHook, public UndoManager::Observer
{
public:
    static constexpr int32_t kUndoTag = 465000018;
    static constexpr int32_t kRedoTag = 465000019;

    UndoController(vgui::IController* parent, INorvaController* controller,
                   const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~UndoController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event, vgui::CFrame* frame) override;
    void undoStateChanged() override;

    vgui::CControl* getUndoButton() const { return undoButton_; }
    vgui::CControl* getRedoButton() const { return redoButton_; }

private:
    void showButtons();

    vgui::CControl* undoButton_ = nullptr;
    vgui::CControl* redoButton_ = nullptr;
};
