// An in-editor dialog the processor asks the controller to show: title, message and style.
#pragma once

#include <cstdint>
#include <string>

struct DialogRequest
{
    enum Style : int32_t
    {
        kAlert = 0,
    };
    std::string title;
    std::string message;
    int32_t style = kAlert;
};
