// An open editor's dialog page as the controller sees it: every request it is given is kept, so
// that a test reads what was shown and answers a question through its callback.
#pragma once

#include "source/Controller/IDialogNotifier.h"

#include <utility>
#include <vector>

class RecordingPresenter : public IDialogPresenter
{
public:
    void showDialog(DialogRequest request) override { shown.push_back(std::move(request)); }
    bool isShowingDialog() const override { return showing; }

    std::vector<DialogRequest> shown;
    bool showing = false;
};
