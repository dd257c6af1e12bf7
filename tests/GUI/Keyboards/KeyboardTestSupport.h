// What the keyboard suites share: the product editor whose pages run on a test's run loop (the
// frame harness's clock), and plain values set on and read from a controller.
#pragma once

#include "sdk/gui/runloop/IRunLoopService.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "tests/support/LoopPageEditor.h"

#include <gtest/gtest.h>

using KeyboardTestEditor = LoopPageEditor;

// A controller's value set or read as a plain value (the value the parameter shows).
struct PlainValues
{
    NorvaController& controller;

    void set(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = controller.getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        controller.setParamNormalized(id, parameter->toNormalized(plain));
    }
    double get(vst3::ParamID id)
    {
        vst3::Parameter* parameter = controller.getParameterObject(id);
        return parameter->toPlain(parameter->getNormalized());
    }
};
