// An alert interface that keeps what it is asked to show, for the first-generation importers' tests.
#pragma once

#include "source/Controller/IDialogNotifier.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace legacytest {

class RecordingNotifier : public IDialogNotifier
{
public:
    void showDialogRequest(int32_t, const char*, const char*, const char*,
                           const DialogRequest::Callback&) override
    {}
    void showDialogRequest(DialogRequest) override {}
    void alert(const char* title, const char* format, ...) override
    {
        char text[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        alerts.emplace_back(title ? title : "", text);
    }
    bool isDialogShowing() const override { return false; }

    std::vector<std::pair<std::string, std::string>> alerts;
};

}  // namespace legacytest
