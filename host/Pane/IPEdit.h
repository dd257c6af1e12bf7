// The edit box a Pane window opens over a text control to edit its text in place: Enter keeps
// the text, Escape cancels, leaving the box keeps it too.
#pragma once

#include "host/ui/Controls.h"

namespace Pane {

class Control;

class IPEdit : public CEdit
{
public:
    explicit IPEdit(Control* owner) : owner_(owner) {}

    // Opens the box over the control's edit rectangle (moved by the scroll offset, grown by a
    // pixel) with its font, text limit and text, and gives it the focus; false when it cannot.
    bool Create(CPoint scrollOffset, bool selectAll);
    Control* Owner() const { return owner_; }
    void ForgetOwner() { owner_ = nullptr; }
    bool IsCancelled() const { return cancelled_ != 0; }
    bool IsFinished() const { return finished_; }

    // Enter (13) and Escape (27) close the box; Escape also cancels. True when consumed.
    bool PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The box lost the focus: the text goes to the control (or the control hears of the cancel)
    // and the box closes.
    void Finish();

private:
    Control* owner_ = nullptr;
    int cancelled_ = 0;
    bool finished_ = false;
};

}  // namespace Pane
