// An in-editor dialog: title, message, style, the text it asks for and what runs when it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The button that closed a dialog.
enum class DialogButton : int32_t
{
    kOK = 0,
    kCancel = 1,
};

struct DialogRequest
{
    enum Style : int32_t
    {
        kAlert = 0,     // a plain message
        kQuestion = 1,  // answered with OK or Cancel
        // Asks for a text (inputText is the proposal): OK confirms it, any other way out cancels.
        kTextEntry = 7,
        // A required folder is missing: covers the whole editor with one "Locate" button.
        kLocateFolder = 8,
        // Asks for a text with "OK" and "Cancel".
        kTextPrompt = 9,
        // An update is available: "Download" or "Cancel".
        kUpdateNotice = 10,
    };

    using Callback = std::function<void(DialogButton, const std::string&)>;

    std::string title;
    std::string message;
    int32_t style = kAlert;
    std::string inputText;
    // May be empty; run by the presenter when the dialog closes.
    Callback callback;
};
