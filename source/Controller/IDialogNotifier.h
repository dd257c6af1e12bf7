// The controller's in-editor dialogs and alerts, and what an open editor offers to show them.
#pragma once

#include "source/Core/Messages/DialogRequest.h"

#include <cstdint>
#include <string>

class VstMessage;

// An open editor's dialog page.
class IDialogPresenter
{
public:
    virtual void showDialog(DialogRequest request) = 0;
    virtual bool isShowingDialog() const = 0;

protected:
    ~IDialogPresenter() = default;
};

// An editor the controller made, as the controller reaches it while the editor lives.
class IControllerEditor
{
public:
    // Builds the editor's window content again (after the presets folder moved).
    virtual void reopen() = 0;
    // Puts a content file into oscillator osc's page of the open editor, for type 0 (wavetable)
    // or 5 (noise); false when no such page is open.
    virtual bool notifyOscController(const std::string& path, int32_t osc, int32_t type) = 0;
    // Empties the wavetable editor's formula text (a preset was loaded).
    virtual void notifyWTEditorController() = 0;
    // Hands a processor message to every page the editor has open.
    virtual void notifyPages(const VstMessage& message) = 0;

protected:
    ~IControllerEditor() = default;
};

class IDialogNotifier
{
public:
    // Shows a dialog at once in every open editor (null texts read as empty); without an open
    // editor nothing is shown.
    virtual void showDialogRequest(int32_t style, const char* title, const char* message, const char* text,
                                   const DialogRequest::Callback& callback) = 0;
    virtual void showDialogRequest(DialogRequest request) = 0;
    // A plain message filled printf-style (at most 4,095 characters); the title "Alert" when
    // null. Text from outside goes in as an argument of "%s", never as the format.
    virtual void alert(const char* title, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual bool isDialogShowing() const = 0;

protected:
    ~IDialogNotifier() = default;
};
